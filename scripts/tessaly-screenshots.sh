#!/usr/bin/env bash
# tessaly-screenshots.sh: the pictures of both windows in docs/, after reading the demo world's
# healthy card (E:) and worn card (F:), and with the details view open. Needs the tessaly program of
# build/linux and Tessaly.exe of build/windows64 (LINUX_BUILD and WINDOWS_BUILD name others).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
linux=${LINUX_BUILD:-$root/build/linux}
windows=${WINDOWS_BUILD:-$root/build/windows64}
docs=$root/docs

# qt_shot DRIVE_INDEX OUT.png [OPTION...]; QT_SHOT_SCREEN sets the screen (default 1280x1024x24).
qt_shot() {
  local drive=$1 picture=$2 folder
  shift 2
  folder=$(mktemp -d)
  # A folder of its own, so that ui.ini does not land beside the build's binaries.
  cp -L "$linux/bin/tessaly" "$linux/bin/libcarvisk.so" "$linux/bin/config" "$linux/bin/world.json" "$folder/"
  # Sanitized builds: the same third-party leak suppressions as the tests.
  CARVISK_SIM="$folder/world.json" QT_QPA_PLATFORM=xcb \
    LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp" \
    xvfb-run -a -s "-screen 0 ${QT_SHOT_SCREEN:-1280x1024x24}" timeout 60 "$folder/tessaly" --screenshot "$docs/$picture" --drive "$drive" "$@"
  rm -rf "$folder"
  echo "picture: $docs/$picture"
}

qt_shot 0 tessaly.png
qt_shot 1 tessaly-worn.png
# The details view beside the worn card's kept readings (demo/history).
QT_SHOT_SCREEN=1600x1000x24 qt_shot 1 tessaly-details.png --details --history "$root/demo/history"
# A 1024 x 600 netbook screen: the compact layout.
QT_SHOT_SCREEN=1024x600x24 qt_shot 1 tessaly-small-screen.png
if [ -f "$windows/bin/Tessaly.exe" ]; then
  TESSALY_SHOT_ARGS="--drive 0" "$root/scripts/tessaly-win32-screenshot.sh" "$windows" "$docs/tessaly-win32.png"
  TESSALY_SHOT_ARGS="--drive 1" "$root/scripts/tessaly-win32-screenshot.sh" "$windows" "$docs/tessaly-win32-worn.png"
  TESSALY_SHOT_ARGS="--drive 1 --details --history Z:${root//\//\\}\\demo\\history" TESSALY_SHOT_SCREEN=1600x1000x24 \
    "$root/scripts/tessaly-win32-screenshot.sh" "$windows" "$docs/tessaly-win32-details.png"
  TESSALY_SHOT_ARGS="--drive 1" TESSALY_SHOT_SCREEN=1024x600x24 \
    "$root/scripts/tessaly-win32-screenshot.sh" "$windows" "$docs/tessaly-win32-small-screen.png"
else
  echo "no $windows/bin/Tessaly.exe: the Windows pictures are left as they are" >&2
fi
