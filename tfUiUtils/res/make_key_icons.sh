#!/bin/sh
# Draws the dialog base's soft-key icons (flat glyphs, one family of
# colours with the message box's icons) for the key sizes of the screen
# types: 20 pixels for the small keys of QVGA screens (ids 110xx), 36 for
# the large keys of the others (130xx, and 110xx+1 for IC screens).
# Drawn large and scaled down so that the edges are smooth.
set -e
cd "$(dirname "$0")"
green="#2E8B57"; red="#D2392E"; blue="#2F6FBF"; grey="#4A5566"
draw() {  # glyph-file small-id large-id ic-id
  convert "$1" -filter Lanczos -resize 20x20 -strip "$2.png"
  convert "$1" -filter Lanczos -resize 36x36 -strip "$3.png"
  convert "$1" -filter Lanczos -resize 36x36 -strip "$4.png"
}
glyph() {  # name colour draw-commands
  convert -size 256x256 xc:none -fill none -stroke "$2" -strokewidth 30 -draw "stroke-linecap round stroke-linejoin round $3" "/tmp/key_$1.png"
}
glyph ok "$green" "polyline 40,136 104,200 216,64"
glyph close "$grey" "line 56,56 200,200 line 200,56 56,200"
glyph cancel "$red" "line 56,56 200,200 line 200,56 56,200"
glyph back "$blue" "line 212,128 52,128 polyline 124,56 52,128 124,200"
glyph next "$blue" "line 44,128 204,128 polyline 132,56 204,128 132,200"
convert -size 256x256 xc:none -fill "$grey" -draw "circle 48,128 48,150 circle 128,128 128,150 circle 208,128 208,150" /tmp/key_menu.png
draw /tmp/key_ok.png 11006 13007 11007
draw /tmp/key_close.png 11002 13003 11003
draw /tmp/key_cancel.png 11004 13005 11005
draw /tmp/key_back.png 11010 13011 11011
draw /tmp/key_next.png 11012 13012 11013
draw /tmp/key_menu.png 13742 13743 13744
rm -f /tmp/key_*.png
