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
xvfb-run -a -s "-screen 0 1024x768x24" timeout 60 "$out/tessaly" --screenshot "$out/tessaly.png" 2> "$out/stderr.txt" ||
  { cat "$out/stderr.txt" >&2; exit 1; }
# The picture must be what the X server shows, not the window rendering itself.
if ! grep -q "window picture taken from the screen" "$out/stderr.txt"; then
  cat "$out/stderr.txt" >&2
  exit 1
fi
size=$(identify -format "%wx%h" "$out/tessaly.png")
if [ "$size" != "680x708" ]; then
  echo "screenshot is $size, expected 680x708" >&2
  exit 1
fi
# The flash type's value ("BiCS4 TLC") starts at x = 284 on the first row (y = 165).
darkest=$(convert "$out/tessaly.png" -crop 120x22+284+166 +repage -colorspace Gray -format "%[fx:minima]" info:)
if awk "BEGIN { exit !($darkest > 0.4) }"; then
  echo "no text where the first value belongs (darkest grey $darkest)" >&2
  exit 1
fi
# And no text where row 3's empty value (Maker Information) belongs.
lightest=$(convert "$out/tessaly.png" -crop 120x22+284+219 +repage -colorspace Gray -format "%[fx:minima]" info:)
if awk "BEGIN { exit !($lightest < 0.8) }"; then
  echo "unexpected marks in an empty value (darkest grey $lightest)" >&2
  exit 1
fi
echo "tessaly under Xvfb: $out/tessaly.png ($size)"
