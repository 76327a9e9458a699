#!/usr/bin/env bash
# Builds Velumo with its tests and runs every test once (tests/run-ctest.sh
# says which few screen tests get more tries). Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
BUILD_DIR="${VELUMO_BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)"
export QT_QPA_PLATFORM=offscreen
export QTWEBENGINE_DISABLE_SANDBOX=1
export VELUMO_CAMERA=synthetic
exec ./tests/run-ctest.sh "$BUILD_DIR"
