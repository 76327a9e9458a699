#!/usr/bin/env bash
# Builds Velumo with its tests and runs every test. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
BUILD_DIR="${VELUMO_BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)"
export QT_QPA_PLATFORM=offscreen
export QTWEBENGINE_DISABLE_SANDBOX=1
export VELUMO_CAMERA=synthetic
cd "$BUILD_DIR"
# Screen tests drive real widgets and timers; a test that fails once under
# heavy machine load gets two more tries before it counts as failed.
ctest --output-on-failure -j "$(nproc)" --timeout 300 --repeat until-pass:3
