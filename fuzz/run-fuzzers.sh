#!/usr/bin/env bash
# Builds the libFuzzer programs with clang in a build folder of their own and
# runs one target for a while, one core, growing its corpus in a scratch
# folder (seed inputs stay in fuzz/corpus/<target>/; copy a new finding there
# by hand together with its fix).
#
#   fuzz/run-fuzzers.sh <target> [seconds]    e.g. fuzz/run-fuzzers.sh gif 600
#   fuzz/run-fuzzers.sh list
#
# VELUMO_FUZZ_KEEP_GOING=1 runs in fork mode and goes on past time-outs and
# memory overruns (each is still written to the findings folder); a crash
# always stops the run.
#
# Targets: property_list image gif catalogue_page remote_config text_to_image
set -euo pipefail
cd "$(dirname "$0")/.."

TARGETS="property_list image gif catalogue_page remote_config text_to_image"
TARGET="${1:-}"
SECONDS_TO_RUN="${2:-60}"
BUILD_DIR="${VELUMO_FUZZ_BUILD_DIR:-build-fuzz}"

if [ -z "$TARGET" ] || [ "$TARGET" = "list" ]; then
  echo "targets: $TARGETS"
  exit 0
fi
case " $TARGETS " in
  *" $TARGET "*) ;;
  *) echo "unknown target: $TARGET (targets: $TARGETS)" >&2; exit 2 ;;
esac

# clang and its libFuzzer runtime; not part of the ordinary build's packages.
if ! command -v clang++ >/dev/null || ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get install -y --no-install-recommends clang libclang-rt-dev
fi

if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVELUMO_FUZZ=ON -DVELUMO_BUILD_BENCH=OFF
fi
cmake --build "$BUILD_DIR" -j "${VELUMO_FUZZ_JOBS:-4}" --target "fuzz_$TARGET"

WORK="$BUILD_DIR/fuzz-work/$TARGET"
mkdir -p "$WORK/corpus" "$WORK/findings"
export QT_QPA_PLATFORM=offscreen
# Leaks of Qt's process-wide objects (plugin loaders, the application) are
# not findings.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
# A picture's seeds are small, but a mutated PNG needs room for chunks and
# rows of its own: past libFuzzer's default cap (the largest seed, at least
# 4 KB).
LIMITS=()
if [ "$TARGET" = "image" ]; then
  LIMITS=(-max_len=262144)
fi
KEEP_GOING=()
if [ "${VELUMO_FUZZ_KEEP_GOING:-0}" = "1" ]; then
  KEEP_GOING=(-fork=1 -ignore_timeouts=1 -ignore_ooms=1)
fi
"$BUILD_DIR/fuzz/fuzz_$TARGET" "${KEEP_GOING[@]}" "${LIMITS[@]}" \
  -max_total_time="$SECONDS_TO_RUN" -rss_limit_mb=2048 -timeout=10 \
  -artifact_prefix="$WORK/findings/" -print_final_stats=1 \
  "$WORK/corpus" "fuzz/corpus/$TARGET"
