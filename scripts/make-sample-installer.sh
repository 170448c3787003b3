#!/bin/sh
# Makes the sample installer: the installer executable with the sample
# product's resource package appended by the package tool.
#
#   scripts/make-sample-installer.sh BIN_DIR OUT [--leave-out FEATURE]
#
# BIN_DIR holds the built "setup" and "respack". With --leave-out the
# package lacks that feature's entry (a damaged package, for tests).
set -eu

if [ $# -lt 2 ]; then
  echo "usage: $0 BIN_DIR OUT [--leave-out FEATURE]" >&2
  exit 2
fi
bin=$1
out=$2
leave_out=
if [ $# -ge 4 ] && [ "$3" = "--leave-out" ]; then leave_out=$4; fi

sample=$(cd "$(dirname "$0")/../samples/fieldapp" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

set -- --lzma "Data=$sample/data.xml" --stored "InstallerInfo=$sample/installer_info.xml"
for folder in "$sample"/features/*/; do
  feature=$(basename "$folder")
  [ "$feature" = "$leave_out" ] && continue
  "$bin/respack" stream "$work/$feature.stream" "$folder" --feature "Feature/$feature" \
    --sections "$sample/data.xml" >/dev/null
  set -- "$@" --lzma "Feature/$feature=$work/$feature.stream"
done
"$bin/respack" create "$work/package" "$@" >/dev/null

cat "$bin/setup" "$work/package" > "$out"
chmod +x "$out"
