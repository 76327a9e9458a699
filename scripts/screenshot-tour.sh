#!/bin/sh
# Builds the app and walks its main screens on a fresh data folder, writing
# one PNG per screen, as a phone and as a tablet, with the synthetic camera
# and no window system needed.
#
# Usage: scripts/screenshot-tour.sh [OUTPUT_DIR]     (default: ./screenshots)
#        BUILD_DIR=... picks the build folder         (default: ./build)
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-"$root/screenshots"}
build=${BUILD_DIR:-"$root/build"}

mkdir -p "$out"
out=$(cd "$out" && pwd)

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target velumo

QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} VELUMO_CAMERA=synthetic \
    "$build/velumo" --screenshot-tour "$out"

echo "Screenshots written to $out"
