#!/usr/bin/env bash
# Builds the installer, makes the sample installer (the installer with the
# sample field application's package appended by the package tool), runs it
# on a fresh simulated device (the wizard in an X window when DISPLAY is set,
# unattended otherwise) and shows what it installed.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target setup respack

demo=build/demo
device=$demo/device
rm -rf "$demo"
# A device comes with its start menu.
mkdir -p "$device/Windows/Start Menu/Programs"
device=$(cd "$device" && pwd)
scripts/make-sample-installer.sh build/bin "$device/fieldnotes-setup.exe"
echo "== Sample installer: $device/fieldnotes-setup.exe"

status=0
# With a display the wizard shows on the simulated device's screen in an X
# window; DEMO_SILENT=1 (or no display) runs the installation unattended.
# Standard output carries the status lines; the log goes to its file.
if [ -n "${DISPLAY:-}" ] && [ "${DEMO_SILENT:-0}" != 1 ]; then
  echo "== setup (the wizard, in an X window; DEMO_SILENT=1 runs it unattended)"
  (cd "$device" && DEVICE_ROOT="$device" ./fieldnotes-setup.exe 2>/dev/null) || status=$?
else
  echo "== setup silent_mode"
  (cd "$device" && DEVICE_ROOT="$device" ./fieldnotes-setup.exe silent_mode 2>/dev/null) || status=$?
fi
echo
echo "== Exit code: $status"

echo "== Files on the device"
(cd "$device" && find . -path ./.device -prune -o -path ./Temp -prune -o -type f -print | sed 's|^\./||' | sort)

echo "== Registry of the device"
for file in "$device"/.device/*.reg; do
  [ -e "$file" ] && cat "$file"
done

echo "== Tail of the log"
log=$(ls -t "$device"/Temp/*.log.txt 2>/dev/null | head -n 1 || true)
if [ -n "$log" ]; then tail -n 25 "$log" | sed 's/^\xEF\xBB\xBF//' | tr -d '\r'; echo; fi
exit "$status"
