#!/usr/bin/env bash
# Runs the gallery script into a temporary folder and checks that it made a
# picture of every page at every screen type, each a PNG of the screen's
# size, and a README whose table shows them all.
#
#   tests/gallery/gallery_test.sh BIN_DIR
set -euo pipefail

bin=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

"$root/scripts/make-gallery.sh" "$bin" "$out/gallery" > "$out/log" 2>&1 || {
  echo "make-gallery failed:"
  cat "$out/log"
  exit 1
}

pages="prerequisites new-version welcome maintenance license destination features custom installation end
       installation-download exit-question about release-notes details file-exists locked-files"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
readme=$out/gallery/README.md
[ -s "$readme" ] || fail "README.md is missing"
for page in $pages; do
  for screen in 240x320 320x240 480x640 640x480; do
    file=$page-$screen.png
    if [ ! -s "$out/gallery/$file" ]; then
      fail "$file is missing"
      continue
    fi
    size=$(identify -format '%wx%h' "$out/gallery/$file" 2>/dev/null || echo "not a picture")
    [ "$size" = "$screen" ] || fail "$file is $size"
    grep -q "(${file})" "$readme" || fail "README.md does not show $file"
  done
done
# Every picture the table links to exists.
for link in $(grep -o '([a-z-]*-[0-9]*x[0-9]*\.png)' "$readme" | tr -d '()'); do
  [ -e "$out/gallery/$link" ] || fail "README.md links to $link, which is missing"
done
if [ "$failures" -ne 0 ]; then
  echo "$failures failures; the script said:"
  cat "$out/log"
  exit 1
fi
echo "gallery: all pictures made"
