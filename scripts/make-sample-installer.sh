#!/bin/sh
# Makes the sample installer: the installer executable with the sample
# product's resource package appended by the package tool.
#
#   scripts/make-sample-installer.sh BIN_DIR OUT [--leave-out FEATURE]
#                                    [--data FILE] [--add NAME=FILE]...
#                                    [--stream NAME=FOLDER]...
#
# BIN_DIR holds the built "setup" and "respack". With --leave-out the
# package lacks that feature's entry (a damaged package, for tests). With
# --data the definition is FILE instead of the sample's; each --add stores
# one more entry (a translation, for instance); each --stream packs a folder
# as one more compressed entry (a license agreement, for instance).
set -eu

if [ $# -lt 2 ]; then
  echo "usage: $0 BIN_DIR OUT [--leave-out FEATURE] [--data FILE] [--add NAME=FILE]... [--stream NAME=FOLDER]..." >&2
  exit 2
fi
bin=$1
out=$2
shift 2
sample=$(cd "$(dirname "$0")/../samples/fieldapp" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

leave_out=
data=$sample/data.xml
: > "$work/extra"
: > "$work/streams"
while [ $# -ge 2 ]; do
  case $1 in
    --leave-out) leave_out=$2 ;;
    --data) data=$2 ;;
    --add) printf '%s\n' "$2" >> "$work/extra" ;;
    --stream) printf '%s\n' "$2" >> "$work/streams" ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift 2
done

set -- --lzma "Data=$data" --stored "InstallerInfo=$sample/installer_info.xml"
while IFS= read -r entry; do
  set -- "$@" --stored "$entry"
done < "$work/extra"
for folder in "$sample"/features/*/; do
  feature=$(basename "$folder")
  [ "$feature" = "$leave_out" ] && continue
  "$bin/respack" stream "$work/$feature.stream" "$folder" --feature "Feature/$feature" \
    --sections "$data" >/dev/null
  set -- "$@" --lzma "Feature/$feature=$work/$feature.stream"
done
count=0
while IFS= read -r entry; do
  count=$((count + 1))
  "$bin/respack" stream "$work/entry$count.stream" "${entry#*=}" >/dev/null
  set -- "$@" --lzma "${entry%%=*}=$work/entry$count.stream"
done < "$work/streams"
# A package left without a feature's entry is packed as the piece it is.
[ -n "$leave_out" ] && set -- --partial "$@"
"$bin/respack" create "$work/package" "$@" >/dev/null

cat "$bin/setup" "$work/package" > "$out"
chmod +x "$out"
