#!/usr/bin/env bash
# Runs every test once in a build folder (run-ctest.sh <build folder>).
#
# A failure counts. Only the screen tests listed in retried-screen-tests.txt
# (their timing depends on a process outside the test's clocks) get two more
# tries when they fail; a crash, kill, recorder or store test that fails one
# time in three has a race, and a retry would hide it. Every retried test is
# named at the end, followed by the closing summary of the whole run.
# Exits non-zero when any test failed for good.
set -uo pipefail

BUILD_DIR="${1:?usage: run-ctest.sh <build folder>}"
CTEST="${CTEST:-ctest}"
RETRY_LIST="${VELUMO_RETRY_LIST:-$(cd "$(dirname "$0")" && pwd)/retried-screen-tests.txt}"
JOBS="${VELUMO_TEST_JOBS:-$(nproc)}"
MAX_TRIES=3
CTEST_ARGS=(--output-on-failure --timeout 300)

cd "$BUILD_DIR" || exit 1
FAILED_LOG=Testing/Temporary/LastTestsFailed.log
RUN_LOG="$(mktemp)"
trap 'rm -f "$RUN_LOG"' EXIT

# The tests that failed in the ctest run just made, one "number:name" a line.
failed_in_last_run() {
  [ -f "$FAILED_LOG" ] && cat "$FAILED_LOG"
  return 0
}

# The list's regular expressions, without comments and blank lines.
retry_patterns() {
  [ -f "$RETRY_LIST" ] && sed -e 's/#.*//' -e 's/[[:space:]]*$//' -e '/^$/d' "$RETRY_LIST"
  return 0
}

is_retried() {
  local patterns
  patterns="$(retry_patterns)"
  [ -n "$patterns" ] && printf '%s\n' "$1" | grep -Exq -e "$patterns"
}

# A test name as a regular expression that matches it alone.
exact_regex() {
  printf '^%s$' "$(printf '%s' "$1" | sed 's/[][(){}.*+?^$|\\]/\\&/g')"
}

rm -f "$FAILED_LOG"
"$CTEST" "${CTEST_ARGS[@]}" -j "$JOBS" 2>&1 | tee "$RUN_LOG"
first_status=${PIPESTATUS[0]}
total="$(sed -n 's/.*tests failed out of \([0-9][0-9]*\).*/\1/p' "$RUN_LOG" | tail -n 1)"

declare -A number_of
final_failures=()
retried=()
while IFS= read -r entry; do
  name="${entry#*:}"
  number_of["$name"]="${entry%%:*}"
  if is_retried "$name"; then
    retried+=("$name")
  else
    final_failures+=("$name")
  fi
done < <(failed_in_last_run)

if [ "${#retried[@]}" -eq 0 ]; then
  # Nothing retried: ctest's own closing summary above is the run's.
  exit "$first_status"
fi

declare -A outcome
pending=("${retried[@]}")
for ((try = 2; try <= MAX_TRIES && ${#pending[@]} > 0; ++try)); do
  regex=""
  for name in "${pending[@]}"; do
    regex="${regex:+$regex|}$(exact_regex "$name")"
  done
  echo
  echo "Try $try of $MAX_TRIES for ${#pending[@]} failed screen test(s):"
  rm -f "$FAILED_LOG"
  "$CTEST" "${CTEST_ARGS[@]}" -j "$JOBS" -R "$regex" 2>&1
  still=()
  while IFS= read -r entry; do
    still+=("${entry#*:}")
  done < <(failed_in_last_run)
  for name in "${pending[@]}"; do
    if ! printf '%s\n' "${still[@]}" | grep -Fxq -- "$name"; then
      outcome["$name"]="passed on try $try"
    fi
  done
  pending=()
  for name in "${still[@]}"; do
    [ -n "$name" ] && pending+=("$name")
  done
done
for name in "${pending[@]}"; do
  outcome["$name"]="failed all $MAX_TRIES tries"
  final_failures+=("$name")
done

echo
echo "Retried screen tests (listed in $(basename "$RETRY_LIST")):"
for name in "${retried[@]}"; do
  echo "    $name: ${outcome[$name]}"
done

# The closing summary of the whole run, in ctest's own words.
total="${total:-0}"
failed_count=${#final_failures[@]}
passed=$((total - failed_count))
percent=0
if [ "$total" -gt 0 ]; then
  percent=$(((passed * 100 + total / 2) / total))
  [ "$failed_count" -gt 0 ] && [ "$percent" -gt 99 ] && percent=99
fi
echo
echo "$percent% tests passed, $failed_count tests failed out of $total"
if [ "$failed_count" -gt 0 ]; then
  echo
  echo "The following tests FAILED:"
  for name in "${final_failures[@]}"; do
    printf '\t%3s - %s (Failed)\n' "${number_of[$name]:-?}" "$name"
  done
  echo "Errors while running CTest"
  exit 1
fi
exit 0
