#!/usr/bin/env bash
# The catalogue cache with a catalogue that is small on the wire and large in
# memory (4 pages of 16 MB per collection, 4,200 drawings each holding a field
# of 800 nulls) beside an ordinary catalogue, both served on 127.0.0.1 and
# read by the app itself:
#   first launch: the app refreshes the catalogue; its peak memory, and the
#                 size of preferences.db once it has quit;
#   later launch: the app rebuilds the catalogue from that cache; time from
#                 exec to the first painted window (alternating runs, median)
#                 and peak memory once every cached category is shown.
#
# Usage: bench/catalogue_cache/catalogue-cache-bench.sh [ROUNDS]   (default 9)
#        BUILD_DIR=... picks the build folder                      (default ./build)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BUILD_DIR:-"$root/build"}
rounds=${1:-9}

cmake --build "$build" --target velumo startup_seed_home >/dev/null

work=$(mktemp -d)
cleanup() {
  [ -n "${server_pid:-}" ] && kill "$server_pid" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

python3 "$here/serve_catalogue.py" >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 100); do [ -s "$work/server.log" ] && break; sleep 0.1; done
port=$(head -1 "$work/server.log")

display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1280x1400x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
export DISPLAY=$display QT_QPA_PLATFORM=xcb VELUMO_CAMERA=none QTWEBENGINE_DISABLE_SANDBOX=1
export VELUMO_CLOUD_BASE_URL="http://127.0.0.1:$port" VELUMO_CLOUD_API_KEY=bench

peak_kb() { awk '/VmHWM/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }

# Runs the app until it has been quiet for `settle` seconds on the server's
# side (and at least `least` seconds), then asks it to quit; prints its peak
# memory in kB.
run_until_quiet() {
  local home=$1 project=$2 least=$3 settle=$4
  local before pid peak=0 quiet=0 lines last start
  before=$(wc -l <"$work/server.log")
  VELUMO_HOME=$home VELUMO_CLOUD_PROJECT_ID=$project "$build/velumo" >"$home/console.log" 2>&1 &
  pid=$!
  start=$(date +%s)
  last=$before
  while kill -0 "$pid" 2>/dev/null; do
    sleep 0.2
    p=$(peak_kb "$pid"); [ "${p:-0}" -gt "$peak" ] && peak=$p
    lines=$(wc -l <"$work/server.log")
    if [ "$lines" -ne "$last" ]; then last=$lines; quiet=0; else quiet=$((quiet + 1)); fi
    if [ $(($(date +%s) - start)) -ge "$least" ] && [ "$quiet" -ge $((settle * 5)) ]; then break; fi
    if [ $(($(date +%s) - start)) -ge 240 ]; then break; fi
  done
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "$peak"
}

first_frame_us() {
  local home=$1 project=$2 start end
  start=$(date +%s%N)
  VELUMO_HOME=$home VELUMO_CLOUD_PROJECT_ID=$project VELUMO_EXIT_AFTER_FIRST_PAINT=1 "$build/velumo" >/dev/null 2>&1 || true
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}

declare -A first_peak stored later_peak
for project in ordinary nulls; do
  home="$work/$project"
  mkdir -p "$home/config"
  "$build/bench/startup_seed_home" "$home/config/preferences.db"
  # A big page takes a while to decode on a busy machine: the server has to
  # be silent for a good while before the refresh counts as over.
  first_peak[$project]=$(run_until_quiet "$home" "$project" 20 15)
  stored[$project]=$(du -cb "$home/config"/preferences.db* | tail -1 | cut -f1)
  grep -E "failed|Catalogue|User defaults" "$home/console.log" | sed "s/^/  [$project] /" | head -12 || true
done

# Later launches: the refresh date is 15 days ahead, so the app rebuilds from
# the cache. One unmeasured run of each warms the page cache.
first_frame_us "$work/ordinary" ordinary >/dev/null
first_frame_us "$work/nulls" nulls >/dev/null
ordinary_runs=() nulls_runs=()
for _ in $(seq "$rounds"); do
  ordinary_runs+=("$(first_frame_us "$work/ordinary" ordinary)")
  nulls_runs+=("$(first_frame_us "$work/nulls" nulls)")
done
requests_before=$(grep -c served "$work/server.log" || true)
for project in ordinary nulls; do
  later_peak[$project]=$(run_until_quiet "$work/$project" "$project" 8 3)
done
requests_after=$(grep -c served "$work/server.log" || true)

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : int((a[NR/2]+a[NR/2+1])/2)}'; }
mo=$(median "${ordinary_runs[@]}")
mn=$(median "${nulls_runs[@]}")
printf 'first launch peak:      ordinary %7.1f MB   null-heavy %7.1f MB   ratio %.2f\n' \
  "$(echo "${first_peak[ordinary]} / 1024" | bc -l)" "$(echo "${first_peak[nulls]} / 1024" | bc -l)" \
  "$(echo "${first_peak[nulls]} / ${first_peak[ordinary]}" | bc -l)"
printf 'stored preferences.db:  ordinary %7.2f MB   null-heavy %7.2f MB\n' \
  "$(echo "${stored[ordinary]} / 1048576" | bc -l)" "$(echo "${stored[nulls]} / 1048576" | bc -l)"
printf 'later launch, first frame (median of %d): ordinary %6.1f ms   null-heavy %6.1f ms   ratio %.2f\n' \
  "$rounds" "$(echo "$mo / 1000" | bc -l)" "$(echo "$mn / 1000" | bc -l)" "$(echo "$mn / $mo" | bc -l)"
printf 'later launch peak:      ordinary %7.1f MB   null-heavy %7.1f MB   ratio %.2f\n' \
  "$(echo "${later_peak[ordinary]} / 1024" | bc -l)" "$(echo "${later_peak[nulls]} / 1024" | bc -l)" \
  "$(echo "${later_peak[nulls]} / ${later_peak[ordinary]}" | bc -l)"
echo "catalogue pages asked for by the later launches: $((requests_after - requests_before)) (0: both rebuilt from the cache)"
