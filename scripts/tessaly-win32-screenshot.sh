#!/usr/bin/env bash
# tessaly-win32-screenshot.sh [BUILD_DIR] [OUT.png]: shows the Windows Tessaly of a Windows build
# (default build/windows64) under Wine on a private Xvfb screen, reads the demo world's selected
# drive, and saves the screen around the window as a PNG picture (default docs/tessaly-win32.png).
# TESSALY_SHOT_ARGS adds options: --drive=N reads the drive at menu index N, --details then opens
# the details view beside the window (a larger screen holds both).
# Wine draws the window frame itself (no window manager runs on the Xvfb screen).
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
  # Not managed by a window manager: Wine draws the caption and frame.
  "$loader" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  "$loader" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
  rm -f "$bin/ui.ini"
  # shellcheck disable=SC2086 # the options are words of their own
  (cd "$bin" && exec "$loader" ./Tessaly.exe --read-at-start ${TESSALY_SHOT_ARGS:-}) &
  program=$!
  # Start-up, detection and the reading take a few seconds under Wine.
  sleep "${TESSALY_SHOT_WAIT:-15}"
  import -window root "$out.screen.png"
  kill "$program" 2>/dev/null || true
  wait "$program" 2>/dev/null || true
  exit 0
fi
screen=1024x800x24
case "${TESSALY_SHOT_ARGS:-}" in *--details*) screen=1400x1000x24 ;; esac
TESSALY_SHOT_INNER=1 xvfb-run -a -s "-screen 0 $screen" "$0" "$build" "$out"
# The window is centred on the screen: keep what shows with a small margin.
convert "$out.screen.png" -trim +repage -bordercolor black -border 8 "$out"
rm -f "$out.screen.png" "$bin/ui.ini"
echo "picture: $out"
