#!/usr/bin/env bash
# The format check run on a small tree with the app's .clang-format: it must
# fail naming exactly the file a reformat would change, and pass once that
# file is reformatted.
#
#   check-format-catches.sh <clang-format> <app tree>
set -euo pipefail
format=$1
app=$2
here=$(cd "$(dirname "$0")" && pwd)
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

cp "$app/.clang-format" "$tree/"
mkdir -p "$tree/platform/base" "$tree/shell"
cat > "$tree/platform/base/Formatted.cpp" <<'CODE'
int answer()
{
    return 42;
}
CODE
cat > "$tree/shell/Misformatted.h" <<'CODE'
#pragma once
inline int  half(int value) {   return value/2; }
CODE

if out=$(bash "$here/check-format.sh" "$format" "$tree" 2>&1); then
  echo "the check passed a file that is not formatted:"
  echo "$out"
  exit 1
fi
expected=$(printf 'shell/Misformatted.h\n1 of 2 files would change; reformat them with:')
case "$out" in
  "$expected"*) ;;
  *)
    echo "the check did not name exactly shell/Misformatted.h; it said:"
    echo "$out"
    exit 1
    ;;
esac

"$format" -i --style=file "$tree/shell/Misformatted.h"
if ! out=$(bash "$here/check-format.sh" "$format" "$tree" 2>&1); then
  echo "the check failed a formatted tree:"
  echo "$out"
  exit 1
fi
echo "The check names each file a reformat would change"
