#!/bin/sh
# Draws the message box's four icons (flat, one family of colours) at the
# two sizes the screens need: 32 pixels for 96-dpi screens, 64 for 192 dpi.
# Drawn large and scaled down so that the edges are smooth.
set -e
cd "$(dirname "$0")"
font=DejaVu-Sans-Bold
draw() {  # name shape colour glyph glyph-size glyph-offset
  convert -size 256x256 xc:none -fill "$3" -draw "$2" \
    -fill white -font $font -pointsize "$5" -gravity center -annotate "+0+$6" "$4" "/tmp/icon_$1.png"
  for size in 32 64; do
    convert "/tmp/icon_$1.png" -filter Lanczos -resize "${size}x${size}" -strip "icon_$1_$size.png"
  done
  rm -f "/tmp/icon_$1.png"
}
draw stop "circle 128,128 128,8" "#D2392E" "✕" 150 0
draw information "circle 128,128 128,8" "#2F6FBF" "i" 170 4
draw question "circle 128,128 128,8" "#2F6FBF" "?" 170 4
draw exclamation "roundrectangle 16,16 240,240 40,40" "#E39A12" "!" 180 4
