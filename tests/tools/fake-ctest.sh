#!/usr/bin/env bash
# Stands in for ctest when the test runner itself is tested. The tests are
# listed in $FAKE_CTEST_TESTS, "name failures" a line: a test fails its first
# <failures> runs and passes after. Every run is appended to
# $FAKE_CTEST_STATE/runs. Understands -R <regex>; other options are ignored.
set -uo pipefail
regex=""
while [ $# -gt 0 ]; do
  case "$1" in
    -R) regex="$2"; shift 2 ;;
    -j|--timeout) shift 2 ;;
    *) shift ;;
  esac
done

mkdir -p Testing/Temporary
failed_log=Testing/Temporary/LastTestsFailed.log
: > "$FAKE_CTEST_STATE/this-run-failed"
number=0 total=0 failed=0
while read -r name failures; do
  number=$((number + 1))
  if [ -n "$regex" ] && ! printf '%s\n' "$name" | grep -Eq -e "$regex"; then
    continue
  fi
  total=$((total + 1))
  echo "$name" >> "$FAKE_CTEST_STATE/runs"
  runs=$(grep -Fxc -- "$name" "$FAKE_CTEST_STATE/runs")
  if [ "$runs" -le "$failures" ]; then
    echo "Test #$number: $name ...***Failed"
    echo "$number:$name" >> "$FAKE_CTEST_STATE/this-run-failed"
    failed=$((failed + 1))
  else
    echo "Test #$number: $name ...   Passed"
  fi
done < "$FAKE_CTEST_TESTS"

echo
echo "$(((total - failed) * 100 / total))% tests passed, $failed tests failed out of $total"
if [ "$failed" -gt 0 ]; then
  cp "$FAKE_CTEST_STATE/this-run-failed" "$failed_log"
  exit 8
fi
exit 0
