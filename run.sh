#!/usr/bin/env bash
# Builds Velumo (Release) and starts it. Arguments are passed to the app,
# e.g. ./run.sh --device tablet
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
BUILD_DIR="${VELUMO_BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" --target velumo -j "$(nproc)"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: starting under Xvfb." >&2
  exec xvfb-run -a -s "-screen 0 1280x1400x24" "$BUILD_DIR/velumo" "$@"
fi
exec "$BUILD_DIR/velumo" "$@"
