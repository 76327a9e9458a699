#!/usr/bin/env bash
# Checks that every source of the app, its tests, benchmarks, fuzz entry
# points and helper programs reads as the tree's .clang-format lays it out, and lists each file
# a reformat would change.
#
#   check-format.sh <clang-format> <tree>
#
# One clang-format per batch of files, four batches at a time: the whole
# tree takes a few seconds.
#
# The tree is laid out by clang-format 14: another version lays some
# constructs out differently and would fail files nobody touched. Without a
# clang-format 14 the check says so and ends with status 77, which ctest
# shows as skipped.
set -uo pipefail

if [ $# -ne 2 ]; then
  echo "usage: check-format.sh <clang-format> <tree>" >&2
  exit 2
fi
format=$1
tree=$2
cd "$tree" || exit 2
readonly kLayoutVersion=14
if ! command -v "$format" >/dev/null 2>&1; then
  echo "SKIPPED: no clang-format $kLayoutVersion was found (install clang-format-$kLayoutVersion, or configure with -DVELUMO_CLANG_FORMAT=<path to it>)"
  exit 77
fi
version=$("$format" --version 2>&1)
if ! [[ $version =~ version\ $kLayoutVersion\. ]]; then
  echo "SKIPPED: the tree is laid out by clang-format $kLayoutVersion, and $format is another version ($version); install clang-format-$kLayoutVersion, or configure with -DVELUMO_CLANG_FORMAT=<path to it>"
  exit 77
fi
# Without the style file clang-format would quietly use its own defaults.
if [ ! -f .clang-format ]; then
  echo "$tree has no .clang-format" >&2
  exit 2
fi

folders=()
for folder in platform core components tracing ai_drawing shell tests bench fuzz scripts; do
  [ -d "$folder" ] && folders+=("$folder")
done
files=$(find "${folders[@]}" main.cpp -type f \( -name '*.cpp' -o -name '*.h' \) 2>/dev/null | LC_ALL=C sort)
if [ -z "$files" ]; then
  echo "no sources under $tree" >&2
  exit 2
fi
count=$(printf '%s\n' "$files" | wc -l)

report=$(printf '%s\n' "$files" | tr '\n' '\0' \
  | xargs -0 -P 4 -n 40 "$format" --style=file --dry-run --Werror 2>&1)
status=$?
changed=$(printf '%s\n' "$report" \
  | sed -n 's/^\(.*\):[0-9][0-9]*:[0-9][0-9]*: error: code should be clang-formatted.*/\1/p' | LC_ALL=C sort -u)

if [ -n "$changed" ]; then
  printf '%s\n' "$changed"
  echo "$(printf '%s\n' "$changed" | wc -l) of $count files would change; reformat them with:"
  echo "  $format -i <file>...   ($version)"
  exit 1
fi
if [ $status -ne 0 ]; then
  # clang-format failed in a way that names no file: say what it said.
  printf '%s\n' "$report" >&2
  exit 1
fi
echo "All $count files are formatted"
