#!/usr/bin/env bash
# Draws the window's pictures (ImageMagick): three image buttons in their three states, the logo and
# the background. The PNGs are committed; run this again only to change the artwork.
set -euo pipefail
cd "$(dirname "$0")"
font=DejaVu-Sans-Bold

# button NAME TEXT FILL BORDER TEXTCOLOUR OFFSET
button() {
  convert -size 180x52 xc:none \
    -fill "#00000030" -draw "roundrectangle 3,5 178,51 12,12" \
    -fill "$3" -stroke "$4" -strokewidth 2 -draw "roundrectangle $((1 + $6)),$((1 + $6)) $((175 + $6)),$((47 + $6)) 12,12" \
    -stroke none -fill "$5" -font "$font" -pointsize 17 -gravity center -annotate "+$6+$(( $6 - 2 ))" "$2" \
    -strip "$1.png"
}
for kind in GetInfo:"Get Info" Save:"Save Report" Detect:"Detect"; do
  name=${kind%%:*}; text=${kind#*:}
  button "Png${name}On"   "$text" "#1d4f91" "#0f2f5c" "#ffffff" 0
  button "Png${name}HL"   "$text" "#2f6fc4" "#133d75" "#ffffff" 0
  button "Png${name}Down" "$text" "#123866" "#0a2342" "#d8e6ff" 2
done

# Logo: a card outline with the program's name.
convert -size 260x60 xc:none \
  -fill "#1d4f91" -draw "path 'M 6,6 L 34,6 L 44,16 L 44,54 L 6,54 Z'" \
  -fill "#ffffff" -draw "rectangle 12,12 16,22" -draw "rectangle 20,12 24,22" -draw "rectangle 28,12 32,22" \
  -fill "#1d4f91" -font "$font" -pointsize 30 -annotate +56+42 "Tessaly" \
  -fill "#5b6b80" -font DejaVu-Sans -pointsize 11 -annotate +58+56 "SD card health" \
  -strip Logo.png

# Background: a light panel with a darker header band.
convert -size 680x708 gradient:"#f7f9fc"-"#e9eef5" \
  -fill "#dfe7f2" -draw "rectangle 0,0 680,150" \
  -fill "#c4d2e6" -draw "rectangle 0,150 680,151" \
  -strip Background.png
