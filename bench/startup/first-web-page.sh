#!/usr/bin/env bash
# The app's window through the first web page of a session, under Xvfb with
# a window manager (openbox): opens Settings -> Privacy Policy the way a user
# does and records, from the click on for a few seconds, the window's X id,
# the window manager's client windows and active window, and how dark the
# window's area is on screen (window_watch.c). Prints the ids seen, how long
# the window was not the active one, and the darkest frame; then ends the app
# as a quit does (SIGTERM) and prints its exit status.
#
# Usage: bench/startup/first-web-page.sh        (BUILD_DIR=... picks the build,
#        SHOT=FILE keeps a picture of the screen at the end)
# Needs: Xvfb, openbox, xdotool, xprop, xwininfo (x11-utils), a C compiler
# and Xlib's headers (window_watch.c).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-"$root/build"}
seconds=${SECONDS_WATCHED:-6}

cmake --build "$build" --target velumo velumo_webengine startup_seed_home >/dev/null

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cc -O2 -o "$work/window_watch" "$root/bench/startup/window_watch.c" -lX11
mkdir -p "$work/home/config" "$work/site"
"$build/bench/startup_seed_home" "$work/home/config/preferences.db"
printf '<html><head><title>Privacy</title></head><body style="background:#fff">Privacy</body></html>' >"$work/site/privacy.html"
port=$((20000 + RANDOM % 20000))
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work/site" >/dev/null 2>&1 &
pids+=($!)

display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1366x1000x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 0.5

VELUMO_HOME="$work/home" VELUMO_CAMERA=none QTWEBENGINE_DISABLE_SANDBOX=1 \
  VELUMO_PRIVACY_URL="http://127.0.0.1:$port/privacy.html" "$build/velumo" --device phone >"$work/app.log" 2>&1 &
app=$!
pids+=($app)

# The app's window: the viewable top-level named Velumo of the phone's size.
app_window() {
  for w in $(xdotool search --name '^Velumo$' 2>/dev/null); do
    xwininfo -id "$w" 2>/dev/null | grep -q 'Map State: IsViewable' \
      && xwininfo -id "$w" | grep -q 'Width: 390' && { printf '0x%x\n' "$w"; return; }
  done
  true
}
window=""
for _ in $(seq 100); do window=$(app_window); [ -n "$window" ] && break; sleep 0.1; done
[ -n "$window" ] || { echo "no window"; cat "$work/app.log"; exit 1; }
sleep 1

# Settings tab, then the Privacy Policy row (phone layout, window points).
xdotool mousemove --window "$window" 238 775 click 1
sleep 1.5
echo "window before the page: $window, active: $(xprop -root _NET_ACTIVE_WINDOW | awk '{print $NF}')"
xdotool mousemove --window "$window" 142 432 click 1
"$work/window_watch" "$window" "$seconds"000
echo "window after the page:  $(app_window)"
# SHOT=FILE keeps a picture of the screen at the end.
[ -z "${SHOT:-}" ] || import -window root "$SHOT"
# The app then ends as a quit does, with the page open.
kill -TERM "$app" 2>/dev/null || true
status=0
wait "$app" || status=$?
echo "app ended with status $status"
