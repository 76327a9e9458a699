#!/usr/bin/env bash
# Checks the test runner (run-ctest.sh <runner> <fake ctest>): every test runs
# once, only the listed screen tests are tried again, each retried test is
# named, the run ends with the closing summary, and the exit status tells.
set -uo pipefail
RUNNER="$1"
export CTEST="$2"
problems=0

# scenario <name> <expected exit> <expected runs: "name count" ...> -- <tests: "name failures" ...>
# with the expected last lines of the output in $EXPECTED_END.
scenario() {
  local title="$1" expected_exit="$2"
  shift 2
  local -a runs=()
  while [ "$1" != "--" ]; do runs+=("$1"); shift; done
  shift
  local work
  work="$(mktemp -d)"
  printf '%s\n' "$@" > "$work/tests"
  printf 'Screen\\..*   # the only retried ones\n\n# comment\n' > "$work/retried"
  mkdir "$work/build" "$work/state"
  : > "$work/state/runs"
  FAKE_CTEST_TESTS="$work/tests" FAKE_CTEST_STATE="$work/state" VELUMO_RETRY_LIST="$work/retried" \
    VELUMO_TEST_JOBS=2 "$RUNNER" "$work/build" > "$work/out" 2>&1
  local status=$?
  if [ "$status" -ne "$expected_exit" ]; then
    echo "$title: exit status $status, expected $expected_exit"; problems=1
  fi
  local entry name count actual
  for entry in "${runs[@]}"; do
    name="${entry% *}" count="${entry##* }"
    actual=$(grep -Fxc -- "$name" "$work/state/runs")
    if [ "$actual" -ne "$count" ]; then
      echo "$title: $name ran $actual times, expected $count"; problems=1
    fi
  done
  local lines
  lines=$(printf '%s\n' "$EXPECTED_END" | wc -l)
  if [ "$(tail -n "$lines" "$work/out")" != "$EXPECTED_END" ]; then
    echo "$title: the output ends"; tail -n "$lines" "$work/out" | sed 's/^/  | /'
    echo "  expected"; printf '%s\n' "$EXPECTED_END" | sed 's/^/  | /'
    problems=1
  fi
  rm -rf "$work"
}

EXPECTED_END="Retried screen tests (listed in retried):
    Screen.Flaky: passed on try 2
    Screen.Broken: failed all 3 tries

50% tests passed, 2 tests failed out of 4

The following tests FAILED:
	  2 - Store.Race (Failed)
	  4 - Screen.Broken (Failed)
Errors while running CTest"
scenario "A race in a store test counts, a broken screen test fails three times" 1 \
  "Screen.Flaky 2" "Store.Race 1" "Store.Fine 1" "Screen.Broken 3" -- \
  "Screen.Flaky 1" "Store.Race 1" "Store.Fine 0" "Screen.Broken 5"

EXPECTED_END="Retried screen tests (listed in retried):
    Screen.Flaky: passed on try 3

100% tests passed, 0 tests failed out of 3"
scenario "A screen test that passes on its last try" 0 \
  "Screen.Flaky 3" "Store.Fine 1" "Crash.Kill 1" -- \
  "Screen.Flaky 2" "Store.Fine 0" "Crash.Kill 0"

EXPECTED_END="
100% tests passed, 0 tests failed out of 2"
scenario "Nothing fails: one run, ctest's own summary" 0 \
  "Screen.Fine 1" "Store.Fine 1" -- "Screen.Fine 0" "Store.Fine 0"

EXPECTED_END="
50% tests passed, 1 tests failed out of 2"
scenario "A crash test that fails once is not tried again" 8 \
  "Crash.Race 1" "Screen.Fine 1" -- "Crash.Race 1" "Screen.Fine 0"

exit "$problems"
