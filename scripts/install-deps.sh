#!/usr/bin/env bash
# Installs from Debian's packages everything the installer, its tests and
# its sample need. A fresh machine has only the compiler, CMake and GoogleTest.
set -euo pipefail

packages=(
  cmake ninja-build pkg-config g++ libgtest-dev libgmock-dev
  libboost-dev libboost-filesystem-dev libboost-system-dev libboost-thread-dev libboost-regex-dev
  liblua5.3-dev lua5.3 liblzma-dev zlib1g-dev libjpeg-dev libcurl4-openssl-dev
  xz-utils 7zip libxml2-utils python3 python3-pefile python3-fonttools mingw-w64 osslsigncode openssl
  libcairo2-dev libpango1.0-dev libfontconfig-dev libfreetype-dev libx11-dev libpng-dev fonts-dejavu-core
  xvfb xauth xdotool x11-apps imagemagick
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
