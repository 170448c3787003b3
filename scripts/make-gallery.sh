#!/usr/bin/env bash
# Makes the screenshot gallery: every page of the wizard and its common
# dialogs at the four screen types, as PNG files and a README that shows
# them in a table.
#
#   scripts/make-gallery.sh [BIN_DIR [OUT_DIR]]
#
# BIN_DIR holds the built "setup", "respack" and "uishot" (build/bin by
# default); OUT_DIR receives <page>-<WxH>.png and README.md (docs/gallery by
# default). The pages are those of the sample installer run on a fresh
# simulated device for each screen, its screen played by a script on the
# headless presenter; a bulletin server on 127.0.0.1 offers a newer version
# for the prerequisites' update rows and the new-version page. The
# installation page half-way through a download and the small dialogs come
# from uishot's demos.
# ImageMagick makes the pictures small: 8-bit palettes, best compression.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:-$root/build/bin}" && pwd)
out=${2:-$root/docs/gallery}
for tool in setup respack uishot; do
  if [ ! -x "$bin/$tool" ]; then
    echo "make-gallery: $bin/$tool is missing; build all targets first" >&2
    exit 2
  fi
done
for tool in convert identify python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "make-gallery: $tool is needed (scripts/install-deps.sh installs it)" >&2
    exit 2
  fi
done
mkdir -p "$out"
out=$(cd "$out" && pwd)

screens=(240x320 320x240 480x640 640x480)

# The rows of the gallery: name, title, what the picture shows. A page
# that is not finished yet says so in its note.
rows=(
  "prerequisites|Prerequisites|The checks of the installer's data, the device and the update server"
  "new-version|New version|A newer version on the update server, offered for download"
  "welcome|Welcome|A new installation"
  "maintenance|Maintenance|The program is installed: change it or remove it"
  "license|License|The agreement, to be accepted before going on"
  "destination|Destination|The storage to install to, with the space it offers"
  "features|Feature selection|The program's features, ticked to install"
  "custom|Custom page|A page of the product's own: a job folder with its browse button and the units"
  "installation|Installation|The installation under way"
  "installation-download|Installation, downloading|The page on its own, half-way through a download of a feature"
  "end|End|Installation completed, with the program to launch"
  "exit-question|Leaving the wizard|The question asked when the user cancels"
  "about|About|The installer's About box"
  "release-notes|Release notes|The new version's release notes"
  "details|Details|The details of a broken installation"
  "file-exists|File exists|A file on the device that the installation would replace"
  "locked-files|Files in use|Running programs that hold files the installation needs"
)

work=$(mktemp -d)
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The packages: the sample, and the sample with an agreement. The sample's
# jobs are grown to a few megabytes here, declared as such, so that the
# installation's picture shows the bar where the copy is.
scripts=$root/scripts
heavy=$work/heavy
mkdir -p "$heavy/scripts" "$heavy/samples"
cp "$scripts/make-sample-installer.sh" "$heavy/scripts/"
cp -r "$root/samples/fieldapp" "$heavy/samples/"
jobs=$heavy/samples/fieldapp/features/Jobs
for i in $(seq 0 23); do
  seq 1 6000 | awk '{ printf "point %d,4731.%03d,1021.5,NE\n", $1, ($1 * 7) % 1000 }' > "$jobs/jobs/survey$i.csv"
done
size=$(find "$jobs" -type f -printf '%s\n' | awk '{ total += $1 } END { print total }')
sed -i "s#\(<Feature Name=\"Jobs\" [^>]*ReqSpace=\"\)[0-9]*\"#\1$size\"#" "$heavy/samples/fieldapp/data.xml"
"$heavy/scripts/make-sample-installer.sh" "$bin" "$work/fieldnotes-setup.exe"
mkdir -p "$work/eula"
printf '\xEF\xBB\xBFFIELD NOTES LICENSE AGREEMENT\r\n\r\nThe licensee may install Field Notes on the devices of its own field crews and make one copy for backup.\r\n\r\nThe program comes as it is, without any warranty. The licensor is not liable for lost survey data.\r\n' \
  > "$work/eula/license.txt"
eula_feature='  <Feature Name="ExtraData" Prompt="" FullInst="Yes" ReqSpace="0" Digest="" Timestamp="0" Version="" Desc="" Presel="Not preselected" Mode="Not visible" LocaleId="0">\n   <SubFeatures>\n    <Feature Name="EULA" Prompt="" FullInst="Yes" ReqSpace="0" Digest="" Timestamp="0" Version="" Desc="" Presel="Not preselected" Mode="Collapsed" LocaleId="0">\n     <SubFeatures>\n      <Feature Name="EULA_1033" Prompt="License agreement" FullInst="Yes" ReqSpace="0" Digest="" Timestamp="0" Version="1" Desc="" Presel="Required" Mode="Not visible" LocaleId="1033"><SubFeatures/></Feature>\n     </SubFeatures>\n    </Feature>\n   </SubFeatures>\n  </Feature>\n </Features>'
sed "s#^ </Features>#$eula_feature#" "$root/samples/fieldapp/data.xml" > "$work/eula-data.xml"
"$scripts/make-sample-installer.sh" "$bin" "$work/fieldnotes-eula-setup.exe" --data "$work/eula-data.xml" \
  --stream "ExtraData/EULA/EULA_1033=$work/eula"

# The sample with a page of its own after the welcome page: a text, a
# folder for the jobs, the units as two radios and a check box.
cat > "$work/custom-pages.xml" <<'EOF'
 <InstallerVariables>
  <InstallerVariable name="JOBDIR" persistent="yes">
   <Definition platform="All">\My Documents\Jobs</Definition>
  </InstallerVariable>
  <InstallerVariable name="UNITS" persistent="yes">
   <Definition platform="All">unitsMetric.radio</Definition>
  </InstallerVariable>
 </InstallerVariables>
 <CustomPages>
  <CustomPage Name="Survey" Title="Survey settings" TargetPlatMask="All" SupportedModes="255">
   <LinearLayout Id="root" IsVertical="yes"><Components>
    <TextView Id="intro" MarginTop="2" MarginLeft="2" MarginRight="2" Text="Where the survey jobs are kept"/>
    <EditBox Id="jobdir" MarginTop="2" MarginLeft="2" MarginRight="2" Text="Job folder" Variable="JOBDIR" IsAPath="yes"/>
    <LinearLayout Id="units" IsVertical="no"><Components>
     <RadioButton Id="unitsMetric" Text="Metric" Variable="UNITS"/>
     <RadioButton Id="unitsImperial" Text="Imperial" Variable="UNITS"/>
    </Components></LinearLayout>
   </Components></LinearLayout>
  </CustomPage>
 </CustomPages>
 <CustomPagesSequence>[Welcome page]Survey;</CustomPagesSequence>
EOF
sed -e '/^ <CustomPages\/>/{r '"$work/custom-pages.xml"'
d}' "$root/samples/fieldapp/data.xml" > "$work/custom-data.xml"
"$scripts/make-sample-installer.sh" "$bin" "$work/fieldnotes-custom-setup.exe" --data "$work/custom-data.xml"

# The update server's bulletin: version 2.0.0 with release notes.
mkdir -p "$work/served"
cat > "$work/served/bulletin.xml" <<'EOF'
<?xml version="1.0" encoding="utf-8"?>
<Bulletin>
 <Installer InstallerVersion="5.1"/>
 <Version Ver="2.0.0" RevNum="2.0.0"/>
 <Version Ver="2.0.0">
  <ReleaseNotes>Version 2.0 adds photo notes and faster sync.</ReleaseNotes>
  <FullInstaller prog-platform-mask="Wm6" inst-platform="Controller" inst-type="Full" url="fieldnotes-2.exe" size="1000" digest="0123456789ABCDEF0123456789ABCDEF01234567"/>
 </Version>
</Bulletin>
EOF
coproc SERVER { exec python3 "$root/tests/data/http_test_server.py" --root "$work/served"; }
server_pid=$SERVER_PID
read -r port <&"${SERVER[0]}"
bulletin_url=http://127.0.0.1:$port/files/bulletin.xml

# A simulated device with the screen, its start menu and the installers;
# its storage has 1.5 GB free, so that the pages show the same figures on
# every machine.
new_device() {
  local device=$1 screen=$2
  rm -rf "$device"
  mkdir -p "$device/Windows/Start Menu/Programs" "$device/.device"
  local width=${screen%x*} height=${screen#*x} dpi=96
  if [ "$((width < height ? width : height))" -ge 480 ]; then dpi=192; fi
  printf '[Screen]\nWidth=%s\nHeight=%s\nDpi=%s\n[Storage]\nFreeBytes=1610612736\n' "$width" "$height" "$dpi" \
    > "$device/.device/device.ini"
  cp "$work"/fieldnotes-*setup.exe "$device/"
}

# Runs an installer on the device with a script whose "SHOTS/" are written
# to the run's shot folder; the run's status does not matter (a script may
# leave), the shots do.
run_wizard() {
  local device=$1 installer=$2 script=$3
  shift 3
  rm -rf "$work/shots"
  mkdir -p "$work/shots"
  (cd "$device" && DEVICE_ROOT="$device" ZET_WIZARD_SCRIPT="${script//SHOTS\//$work/shots/}" \
    "./$installer" "$@" > "$work/run.out" 2>&1) || true
}

# Keeps a shot of the last run as the page's picture.
keep() {
  local shot=$1 page=$2 screen=$3
  if [ ! -s "$work/shots/$shot.png" ]; then
    echo "make-gallery: no picture of $page at $screen; the run said:" >&2
    cat "$work/run.out" >&2
    exit 1
  fi
  mv "$work/shots/$shot.png" "$work/$page-$screen.png"
}

# The shots of the wizard; the waits let the page's own work (the checks,
# the space of the storage) end before the picture.
leave='key ESCAPE; wait 300; key SPACE'
for screen in "${screens[@]}"; do
  echo "== $screen"
  device=$work/device-$screen

  new_device "$device" "$screen"
  run_wizard "$device" fieldnotes-setup.exe \
    "wait 300; key RETURN; wait 300; shot SHOTS/welcome.png; key RETURN; wait 300; shot SHOTS/destination.png;
     key RETURN; wait 300; shot SHOTS/features.png; hold 50; key RETURN; held; shot SHOTS/installation.png;
     release; ended; shot SHOTS/end.png; key RETURN"
  for page in welcome destination features installation end; do keep "$page" "$page" "$screen"; done

  run_wizard "$device" fieldnotes-setup.exe "wait 300; key RETURN; wait 300; shot SHOTS/maintenance.png; $leave"
  keep maintenance maintenance "$screen"

  new_device "$device" "$screen"
  run_wizard "$device" fieldnotes-eula-setup.exe \
    "wait 300; key RETURN; wait 300; key RETURN; wait 300; shot SHOTS/license.png; key ESCAPE; wait 300;
     shot SHOTS/exit-question.png; key SPACE"
  keep license license "$screen"
  keep exit-question exit-question "$screen"

  new_device "$device" "$screen"
  run_wizard "$device" fieldnotes-custom-setup.exe \
    "wait 300; key RETURN; wait 300; key RETURN; wait 300; shot SHOTS/custom.png; $leave"
  keep custom custom "$screen"

  new_device "$device" "$screen"
  run_wizard "$device" fieldnotes-setup.exe \
    "wait 2500; shot SHOTS/prerequisites.png; key RETURN; wait 300; shot SHOTS/new-version.png; $leave" \
    override_live_update_url "$bulletin_url"
  keep prerequisites prerequisites "$screen"
  keep new-version new-version "$screen"
  rm -rf "$device"

  for demo in installation-download about release-notes details file-exists locked-files; do
    name=wizard-$demo
    if [ "$demo" = installation-download ]; then name=installation; fi
    if ! "$bin/uishot" --screen "$screen" --demo "$name" --png "$work/$demo-$screen.png" > "$work/run.out" 2>&1; then
      echo "make-gallery: uishot could not show $name at $screen:" >&2
      cat "$work/run.out" >&2
      exit 1
    fi
  done
done

# Small files: a palette of the picture's own colours when it has no more
# than 256 (no change at all), else the 256 nearest without dithering.
for file in "$work"/*-*x*.png; do
  target=$out/$(basename "$file")
  if [ "$(identify -format %k "$file")" -le 256 ]; then
    convert "$file" -strip -define png:compression-level=9 "PNG8:$target"
  else
    convert "$file" -strip +dither -colors 256 -define png:compression-level=9 "PNG8:$target"
  fi
done

# The table: one row a page, one column a screen type. VGA pictures are
# shown at half their size, the size the device's twice-as-fine screen
# shows them at; each links to its full picture.
{
  echo "# Screenshot gallery"
  echo
  echo "Every page of the wizard and its common dialogs on the four screen types, made by"
  echo "\`scripts/make-gallery.sh\` from the sample installer (samples/fieldapp) on a simulated device."
  echo "The user selection page has no dialog of its own, so it has no picture."
  echo
  printf '| Page |'
  for screen in "${screens[@]}"; do printf ' %s |' "$screen"; done
  printf '\n|---|'
  for screen in "${screens[@]}"; do printf -- '---|'; done
  printf '\n'
  for row in "${rows[@]}"; do
    IFS='|' read -r page title what <<< "$row"
    printf '| **%s**<br>%s |' "$title" "$what"
    for screen in "${screens[@]}"; do
      file=$page-$screen.png
      if [ -e "$out/$file" ]; then
        width=${screen%x*}
        if [ "$width" -ge 480 ] || [ "${screen#*x}" -ge 480 ]; then width=$((width / 2)); fi
        printf ' [<img src="%s" width="%s" alt="%s at %s">](%s) |' "$file" "$width" "$title" "$screen" "$file"
      else
        printf ' |'
      fi
    done
    printf '\n'
  done
} > "$out/README.md"
echo "== Gallery written to $out"
