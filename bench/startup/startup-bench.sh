#!/usr/bin/env bash
# Cold start: time from exec to the first painted window, the app against a
# bare Qt Widgets window, run alternately under one Xvfb server.
#
# Usage: bench/startup/startup-bench.sh [ROUNDS]      (default 15, at least 10)
#        BUILD_DIR=... picks the build folder         (default ./build)
#        ONBOARDING=1 times the very first start (the onboarding) instead
#        AGAINST=... times the app of another build folder in the bare
#        window's place (a change against the app without it)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-"$root/build"}
rounds=${1:-15}
[ "$rounds" -ge 10 ] || rounds=10

cmake --build "$build" --target velumo startup_bare_window startup_seed_home >/dev/null

home=$(mktemp -d)
trap 'rm -rf "$home"; [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true' EXIT
# A settings folder that has seen the onboarding, so both runs paint one
# ordinary first window; no network, no camera.
if [ "${ONBOARDING:-0}" != 1 ]; then
  mkdir -p "$home/config"
  "$build/bench/startup_seed_home" "$home/config/preferences.db"
fi
display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1280x1400x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
export DISPLAY=$display QT_QPA_PLATFORM=xcb VELUMO_HOME=$home VELUMO_CAMERA=none
export VELUMO_EXIT_AFTER_FIRST_PAINT=1 QTWEBENGINE_DISABLE_SANDBOX=1

time_one() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}

# One unmeasured run of each warms the page cache.
floor=("$build/bench/startup_bare_window")
floor_name="bare Qt Widgets window:"
against="bare"
if [ -n "${AGAINST:-}" ]; then
  cmake --build "$AGAINST" --target velumo >/dev/null
  floor=("$AGAINST/velumo")
  floor_name="velumo of AGAINST:     "
  against="AGAINST"
fi
time_one "${floor[@]}" >/dev/null
time_one "$build/velumo" >/dev/null

bare=() app=()
for _ in $(seq "$rounds"); do
  bare+=("$(time_one "${floor[@]}")")
  app+=("$(time_one "$build/velumo")")
done

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : int((a[NR/2]+a[NR/2+1])/2)}'; }
mb=$(median "${bare[@]}")
ma=$(median "${app[@]}")
printf 'rounds: %d each, alternating\n' "$rounds"
awk -v b="$mb" -v a="$ma" -v name="$floor_name" -v against="$against" 'BEGIN {
  printf "%s median %6.1f ms\n", name, b / 1000
  printf "velumo first window:    median %6.1f ms\n", a / 1000
  printf "ratio app / %s:%s %.2f\n", against, (against == "bare" ? "      " : "   "), a / b
}'
