#!/usr/bin/env bash
# tessaly-win32-screenshot.sh [BUILD_DIR] [OUT.png]: shows the Windows Tessaly of a Windows build
# (default build/windows64) under Wine on a private Xvfb screen, reads the demo world's first drive,
# and saves the screen around the window as a PNG picture (default docs/tessaly-win32.png).
# Wine draws the window frame itself (no window manager runs on the Xvfb screen).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/windows64}
out=${2:-$root/docs/tessaly-win32.png}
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
  (cd "$bin" && exec "$loader" ./Tessaly.exe --read-at-start) &
  program=$!
  # Start-up, detection and the reading take a few seconds under Wine.
  sleep "${TESSALY_SHOT_WAIT:-15}"
  import -window root "$out.screen.png"
  kill "$program" 2>/dev/null || true
  wait "$program" 2>/dev/null || true
  exit 0
fi
TESSALY_SHOT_INNER=1 xvfb-run -a -s "-screen 0 1024x800x24" "$0" "$build" "$out"
# The window is centred on the 1024 x 800 screen: keep it with a small margin.
convert "$out.screen.png" -trim +repage -bordercolor black -border 8 "$out"
rm -f "$out.screen.png" "$bin/ui.ini"
echo "picture: $out"
