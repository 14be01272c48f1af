#!/usr/bin/env bash
# tessaly-win32-screenshot.sh [BUILD_DIR] [OUT.png]: shows the Windows Tessaly of a Windows build
# (default build/windows64) under Wine on a private Xvfb screen, reads the demo world's selected
# drive, and has the program save what the screen shows of its window as a PNG picture (default
# docs/tessaly-win32.png), with the same --screenshot option as the Qt view.
# TESSALY_SHOT_ARGS adds options: --drive N reads the drive at menu index N, --details pictures the
# details view instead (a larger screen holds it). TESSALY_SHOT_SCREEN sets the screen's size
# (WIDTHxHEIGHTxDEPTH), e.g. 1024x600x24 for the compact layout.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Absolute paths: the program runs from its own folder and Wine needs an absolute prefix.
build=$(cd "${1:-$root/build/windows64}" && pwd)
out=${2:-$root/docs/tessaly-win32.png}
out=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")
bin="$build/bin"
[ -f "$bin/Tessaly.exe" ] || { echo "no $bin/Tessaly.exe: build the Tessaly target first" >&2; exit 1; }
loader=/usr/lib/wine/wine64
[ -x "$loader" ] || loader=wine64

export WINEPREFIX="$build/wineprefix-screenshot"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export CARVISK_SIM="$bin/world.json"
if [ "${TESSALY_SHOT_INNER:-}" = 1 ]; then
  # Inside Xvfb.
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    WINEARCH=win64 "$loader" wineboot --init >/dev/null 2>&1 || true
  fi
  rm -f "$bin/ui.ini"
  # Wine's own drive Z: is the root of this file system.
  status=0
  # shellcheck disable=SC2086 # the options are words of their own
  (cd "$bin" && exec timeout 120 "$loader" ./Tessaly.exe --screenshot "Z:${out//\//\\}" ${TESSALY_SHOT_ARGS:-}) ||
    status=$?
  # The prefix's server would outlive this screen and hand its size to the next run.
  wineserver -k >/dev/null 2>&1 || true
  exit "$status"
fi
screen=1024x800x24
case "${TESSALY_SHOT_ARGS:-}" in *--details*) screen=1400x1000x24 ;; esac
screen=${TESSALY_SHOT_SCREEN:-$screen}
rm -f "$out"
status=0
TESSALY_SHOT_INNER=1 xvfb-run -a -s "-screen 0 $screen" "$0" "$build" "$out" || status=$?
rm -f "$bin/ui.ini"
[ "$status" -eq 0 ] && [ -s "$out" ] || { echo "no picture: Tessaly.exe exited $status" >&2; exit 1; }
echo "picture: $out"
