#!/bin/sh
# Draws the status marks of the prerequisites page's rows (flat, the colours
# of the toolkit's message-box icons) at 16 pixels for 96-dpi screens and 32
# for 192 dpi. Drawn large and scaled down so that the edges are smooth.
set -e
cd "$(dirname "$0")"
font=DejaVu-Sans-Bold
draw() {  # name shape colour glyph glyph-size glyph-offset
  convert -size 256x256 xc:none -fill "$3" -draw "$2" \
    -fill white -font $font -pointsize "$5" -gravity center -annotate "+0+$6" "$4" "/tmp/row_$1.png"
  for size in 16 32; do
    convert "/tmp/row_$1.png" -filter Lanczos -resize "${size}x${size}" -strip "row_$1_$size.png"
  done
  rm -f "/tmp/row_$1.png"
}
draw ok "circle 128,128 128,8" "#2E9D4A" "✓" 170 0
draw error "circle 128,128 128,8" "#D2392E" "✕" 150 0
draw warning "roundrectangle 16,16 240,240 40,40" "#E39A12" "!" 180 4
