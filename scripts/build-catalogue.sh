#!/usr/bin/env bash
# Rebuilds the catalogue bundled with the app (resources/catalogue/) from
# Debian's public-domain clip art. Only needed when the drawings change; the
# app build itself uses the committed pictures.
#
# Needs: openclipart-svg, librsvg2-bin (rsvg-convert), imagemagick, pngquant,
# optipng, python3. Install them with:
#   apt-get install openclipart-svg librsvg2-bin imagemagick pngquant optipng python3
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"

for tool in rsvg-convert convert identify pngquant optipng python3; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "build-catalogue: '$tool' is missing (see the packages listed in this script)" >&2
    exit 1
  fi
done
if [ ! -d "${OPENCLIPART_DIR:-/usr/share/openclipart/svg}" ]; then
  echo "build-catalogue: the openclipart-svg package is not installed" >&2
  exit 1
fi

out="$root/resources/catalogue"
python3 "$here/build-catalogue.py" "$out"
du -sh "$out"
