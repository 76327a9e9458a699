#!/usr/bin/env bash
# Installs the Debian packages Velumo needs to build, run and test.
# Does nothing when every package is already present.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config ninja-build
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite qt6-multimedia-dev
  qt6-base-private-dev
  qt6-svg-dev qt6-webengine-dev libqt6opengl6-dev libgl-dev
  qt6-qpa-plugins qt6-image-formats-plugins libqt6svg6
  nlohmann-json3-dev libicu-dev libsqlite3-dev libsimdjson-dev libpng-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libx264-dev
  libyuv-dev libcurl4-openssl-dev zlib1g-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  fonts-inter fonts-dancingscript fonts-lobster fonts-urw-base35
  fonts-aenigma fonts-blankenburg
  xvfb xauth x11-utils imagemagick python3
  clang-format
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
