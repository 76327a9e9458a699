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
)
# The tree is laid out by clang-format 14 (the CodeIsFormatted test); a
# release without it gets no other version, and the test says it skipped.
LAYOUT_FORMAT=clang-format-14

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
has_layout_format() {
  dpkg-query -W -f='${Status}' "$LAYOUT_FORMAT" 2>/dev/null | grep -q "install ok installed"
}
if ! has_layout_format && apt-cache show "$LAYOUT_FORMAT" >/dev/null 2>&1; then
  missing+=("$LAYOUT_FORMAT")
fi

if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  # A fresh machine knows its release's packages only after the update.
  if ! has_layout_format && [[ " ${missing[*]} " != *" $LAYOUT_FORMAT "* ]] \
    && apt-cache show "$LAYOUT_FORMAT" >/dev/null 2>&1; then
    missing+=("$LAYOUT_FORMAT")
  fi
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
