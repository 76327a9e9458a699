#!/usr/bin/env bash
# The app's window under a real window manager (openbox on Xvfb) on one X
# screen split into two monitors of different heights: the window is moved
# across (as a drag does), made full screen and back, maximised and back, and
# the app is ended by the window manager's close and by SIGTERM. Prints the
# window's frame (position and size, and the monitor it is on) each time it
# changes, how often it changed after each step, the processor time the app
# used in 6 s at rest after the move, and how long each ending took.
#
# Usage: bench/window/two-monitors.sh     (BUILD_DIR=... picks the build,
#        DEVICE=phone|tablet, ORDER=tall-first|short-first|single, DISPLAY_NUMBER=N,
#        MOVES=N moves back and forth, SHOTS=DIR keeps a picture after each step)
# Needs: Xvfb, openbox, xdotool, wmctrl, xrandr, xwininfo (x11-utils).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-"$root/build"}
device=${DEVICE:-tablet}
order=${ORDER:-tall-first}
moves=${MOVES:-1}
shots=${SHOTS:-}
display=":${DISPLAY_NUMBER:-$((90 + RANDOM % 100))}"

[ -x "$build/velumo" ] && [ -x "$build/bench/startup_seed_home" ] \
  || cmake --build "$build" --target velumo startup_seed_home >/dev/null

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Monitors: a 1920x1080 one and a 1366x768 one side by side, top-aligned
# (ORDER=single: the 1366x768 one alone, no moves across).
screen=3286x1080
if [ "$order" = single ]; then
  screen=1366x768 first="" second="" tall_x=0 short_x=0 moves=0
elif [ "$order" = tall-first ]; then
  first="1920/508x1080/286+0+0" second="1366/361x768/203+1920+0"
  tall_x=0 short_x=1920
else
  first="1366/361x768/203+0+0" second="1920/508x1080/286+1366+0"
  tall_x=1366 short_x=0
fi
Xvfb "$display" -screen 0 "${screen}x24" -nolisten tcp -noreset >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
if [ -n "$first" ]; then
  xrandr --setmonitor FIRST "$first" screen >/dev/null
  xrandr --setmonitor SECOND "$second" none >/dev/null
fi
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 0.5

mkdir -p "$work/home/config"
"$build/bench/startup_seed_home" "$work/home/config/preferences.db"

monitor_of() { # x of a frame's left edge -> the monitor its centre is on
  local centre=$(($1 + $2 / 2))
  if [ "$order" = single ]; then
    echo single
  elif [ "$order" = tall-first ]; then
    [ "$centre" -lt 1920 ] && echo tall || echo short
  else
    [ "$centre" -lt 1366 ] && echo short || echo tall
  fi
}

# The client window's geometry as "x y width height" (root coordinates).
geometry() {
  xwininfo -id "$1" 2>/dev/null | awk '
    /Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}'
}

start_app() {
  VELUMO_HOME="$work/home" VELUMO_CAMERA=none "$build/velumo" --device "$device" >>"$work/app.log" 2>&1 &
  app=$!
  pids+=($app)
  window=""
  for _ in $(seq 100); do
    for w in $(xdotool search --name '^Velumo$' 2>/dev/null); do
      xwininfo -id "$w" 2>/dev/null | grep -q 'Map State: IsViewable' && window=$w
    done
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "no window"; cat "$work/app.log"; exit 1; }
  sleep 1
}

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }

# Samples the window every 50 ms for $1 seconds; prints each change and the
# number of changes.
watch_window() {
  local label=$1 seconds=$2 last="" changes=-1 t0 now
  t0=$(date +%s%N)
  while :; do
    now=$(date +%s%N)
    [ $(((now - t0) / 1000000)) -ge $((seconds * 1000)) ] && break
    local g
    g=$(geometry "$window")
    if [ "$g" != "$last" ]; then
      changes=$((changes + 1))
      read -r x y w h <<<"$g"
      printf '  %6d ms  %s,%s %sx%s on %s\n' $(((now - t0) / 1000000)) "$x" "$y" "$w" "$h" \
        "$(monitor_of "${x:-0}" "${w:-0}")"
      last=$g
    fi
    sleep 0.05
  done
  echo "  $label: $changes change(s) after the first sample"
  [ -z "$shots" ] || import -window root "$shots/$device-$order-$label.png"
}

# How long the app takes to end after $1 (a command); killed after 10 s.
time_to_exit() {
  local t0 t1 killer status=0
  t0=$(date +%s%N)
  eval "$1"
  (sleep 10 && kill -9 "$app" 2>/dev/null && echo "  still running after 10 s; killed") &
  killer=$!
  wait "$app" 2>/dev/null || status=$?
  t1=$(date +%s%N)
  kill "$killer" 2>/dev/null || true
  wait "$killer" 2>/dev/null || true
  echo "  ended after $(((t1 - t0) / 1000000)) ms with status $status"
}

[ -z "$shots" ] || mkdir -p "$shots"
echo "device $device, monitors $order (tall at x=$tall_x, short at x=$short_x)"
start_app
echo "opened:"
watch_window opened 1
for i in $(seq 1 "$moves"); do
  echo "moved onto the other monitor ($i):"
  xdotool windowmove "$window" $((short_x + 300)) 0
  watch_window "moved-short-$i" 3
  if [ "$i" = 1 ]; then
    before=$(cpu_ticks "$app")
    sleep 6
    after=$(cpu_ticks "$app")
    echo "  processor time in 6 s at rest: $(((after - before) * 1000 / $(getconf CLK_TCK))) ms"
  fi
  echo "moved back ($i):"
  xdotool windowmove "$window" $((tall_x + 300)) 0
  watch_window "moved-tall-$i" 3
done

# Full screen and maximised on the shorter monitor, where the window is
# shorter than the device.
echo "moved onto the shorter monitor:"
xdotool windowmove "$window" $((short_x + 300)) 0
watch_window moved-short 3
for state in fullscreen maximized_vert,maximized_horz; do
  echo "made $state:"
  wmctrl -i -r "$window" -b "add,$state"
  watch_window "${state%%,*}" 2
  echo "back from $state:"
  wmctrl -i -r "$window" -b "remove,$state"
  watch_window "${state%%,*}-back" 2
done

before=$(cpu_ticks "$app")
sleep 6
after=$(cpu_ticks "$app")
echo "processor time in 6 s at rest at the end: $(((after - before) * 1000 / $(getconf CLK_TCK))) ms"

echo "closed by the window manager:"
time_to_exit 'wmctrl -i -c "$window"'

start_app
echo "SIGTERM right after a move onto the other monitor:"
xdotool windowmove "$window" $((short_x + 300)) 0
time_to_exit 'kill -TERM "$app"'
