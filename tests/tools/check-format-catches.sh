#!/usr/bin/env bash
# The format check run on a small tree with the app's .clang-format: it must
# fail naming exactly the file a reformat would change, and pass once that
# file is reformatted. Without a clang-format of the tree's version, or with
# another version that would fail every file, it must say that it skipped
# and end with status 77, not fail nor pass.
#
#   check-format-catches.sh <clang-format> <app tree>
set -euo pipefail
format=$1
app=$2
here=$(cd "$(dirname "$0")" && pwd)
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

cp "$app/.clang-format" "$tree/"
mkdir -p "$tree/platform/base" "$tree/shell" "$tree/scripts"
cat > "$tree/platform/base/Formatted.cpp" <<'CODE'
int answer()
{
    return 42;
}
CODE
# Helper programs are laid out as the app is.
cp "$tree/platform/base/Formatted.cpp" "$tree/scripts/make-answer.cpp"
cat > "$tree/shell/Misformatted.h" <<'CODE'
#pragma once
inline int  half(int value) {   return value/2; }
CODE

# Another version: a clang-format that would change every file it is given.
other="$tree/clang-format-19"
cat > "$other" <<'FAKE'
#!/usr/bin/env bash
if [ "${1:-}" = --version ]; then
  echo "Debian clang-format version 19.1.7 (3+b1)"
  exit 0
fi
for file in "$@"; do
  case "$file" in -*) ;; *) echo "$file:1:1: error: code should be clang-formatted [-Wclang-format-violations]" ;; esac
done
exit 1
FAKE
chmod +x "$other"
for candidate in "$other" "$tree/no-clang-format"; do
  status=0
  out=$(bash "$here/check-format.sh" "$candidate" "$tree" 2>&1) || status=$?
  if [ $status -ne 77 ] || [[ $out != SKIPPED:* ]]; then
    echo "with $candidate the check did not say that it skipped (status $status):"
    echo "$out"
    exit 1
  fi
done
rm "$other"

if ! "$format" --version 2>/dev/null | grep -q 'version 14\.'; then
  echo "SKIPPED: the rest needs clang-format 14, and $format is not it"
  exit 77
fi

if out=$(bash "$here/check-format.sh" "$format" "$tree" 2>&1); then
  echo "the check passed a file that is not formatted:"
  echo "$out"
  exit 1
fi
expected=$(printf 'shell/Misformatted.h\n1 of 3 files would change; reformat them with:')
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
