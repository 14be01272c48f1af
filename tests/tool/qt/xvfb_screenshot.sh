#!/usr/bin/env bash
# Starts tessaly under Xvfb on the demo world, lets it read the selected card, and checks the picture
# the X server shows of its window: the window's size, and dark text where the first value belongs.
# Usage: xvfb_screenshot.sh BIN_FOLDER OUT_FOLDER
set -euo pipefail
bin=$1
out=$2
rm -rf "$out"
mkdir -p "$out"
# A folder of its own, so that ui.ini and the picture do not land beside the build's binaries.
cp "$bin/tessaly" "$bin/libcarvisk.so" "$bin/config" "$bin/world.json" "$out/"
export CARVISK_SIM="$out/world.json"
unset QT_QPA_PLATFORM
# shot SCREEN SIZE ROW1_Y ROW3_Y: the picture on an Xvfb screen of that size, which must be SIZE,
# with dark text where the first value belongs and none in row 3's empty value (Maker Information).
shot() {
  local screen=$1 expected=$2 row1=$3 row3=$4 picture="$out/tessaly-$1.png"
  xvfb-run -a -s "-screen 0 ${screen}x24" timeout 60 "$out/tessaly" --screenshot "$picture" 2> "$out/stderr.txt" ||
    { cat "$out/stderr.txt" >&2; exit 1; }
  # The picture must be what the X server shows, not the window rendering itself.
  if ! grep -q "window picture taken from the screen" "$out/stderr.txt"; then
    cat "$out/stderr.txt" >&2
    exit 1
  fi
  local size
  size=$(identify -format "%wx%h" "$picture")
  if [ "$size" != "$expected" ]; then
    echo "screenshot on $screen is $size, expected $expected" >&2
    exit 1
  fi
  # The flash type's value ("BiCS4 TLC") starts at x = 284.
  local darkest lightest
  darkest=$(convert "$picture" -crop "120x18+284+$((row1 + 1))" +repage -colorspace Gray -format "%[fx:minima]" info:)
  if awk "BEGIN { exit !($darkest > 0.4) }"; then
    echo "$screen: no text where the first value belongs (darkest grey $darkest)" >&2
    exit 1
  fi
  lightest=$(convert "$picture" -crop "120x18+284+$((row3 + 1))" +repage -colorspace Gray -format "%[fx:minima]" info:)
  if awk "BEGIN { exit !($lightest < 0.8) }"; then
    echo "$screen: unexpected marks in an empty value (darkest grey $lightest)" >&2
    exit 1
  fi
  echo "tessaly under Xvfb $screen: $picture ($size)"
}
# The window as designed, and on a 1024 x 600 netbook screen the compact layout (rows 19 apart).
shot 1024x768 680x708 165 218
shot 1024x600 680x528 160 198
