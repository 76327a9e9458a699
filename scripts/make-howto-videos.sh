#!/usr/bin/env bash
# Renders the how-to clips into resources/videos/ (LearnHowToDoDraw_iPhone.mp4,
# LearnHowToDoDraw_iPad.mp4). The clips are committed; run this only to change
# them. Needs the Qt 6 development files and the ffmpeg command-line tool
# (apt-get install ffmpeg); neither the build nor the app needs ffmpeg itself.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(dirname "$here")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

command -v ffmpeg >/dev/null || { echo "ffmpeg is not installed (apt-get install ffmpeg)" >&2; exit 1; }

# shellcheck disable=SC2046
g++ -std=c++20 -O2 -fPIC -o "$work/make-howto-videos" "$here/make-howto-videos.cpp" \
    $(pkg-config --cflags --libs Qt6Gui)

QT_QPA_PLATFORM=offscreen "$work/make-howto-videos" "$repo/resources/videos"
ls -l "$repo/resources/videos"
