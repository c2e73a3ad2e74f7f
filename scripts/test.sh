#!/usr/bin/env bash
# Installs what is missing, builds Ambrel and runs every test, as a sequence
# of CMake presets: the default build and its tests (unit, headless GL and
# the end-to-end cases of the real program under Xvfb), the sanitizer build
# and its tests, the Windows build (mingw) and its cases under Wine, then
# the web build and its cases in headless Chromium.
# Each test stage ends with CTest's own summary; the last line adds them up
# as "all: N passed, N failed" (a stage that fails before its tests counts
# as one failure). Works with or without a display and without standard
# input: every end-to-end case starts its own X server and stops it.
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh run test || exit 1

# CMake's and CTest's own variables choose how many jobs run at once.
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
testJobs="${CTEST_PARALLEL_LEVEL:-$jobs}"
passed=0
failed=0
skipped=0
stagesFailed=()
stageTimes=()
log="$(mktemp -d)"
trap 'rm -rf "$log"' EXIT

# Adds the counts of CTest's summary ("..., F tests failed out of T", then
# the tests that did not run, which CTest counts among the passed).
count() {
  local out="$1" rc="$2" line f t s
  line="$(grep -E 'tests failed out of [0-9]+' "$out" | tail -1)"
  if [ -n "$line" ]; then
    f="$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")"
    t="$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")"
    s="$(grep -cE '^[[:space:]]+[0-9]+ - .*\((Skipped|Disabled)\)$' "$out")"
    passed=$((passed + t - f - s)); failed=$((failed + f)); skipped=$((skipped + s))
  elif [ "$rc" -ne 0 ]; then
    failed=$((failed + 1))
  fi
}

stage() {
  local name="$1"; shift
  echo "=== $name"
  local out="$log/$name.txt" started=$SECONDS
  "$@" </dev/null 2>&1 | tee "$out"
  local rc=${PIPESTATUS[0]}
  stageTimes+=("$name $((SECONDS - started)) s")
  count "$out" "$rc"
  if [ "$rc" -ne 0 ]; then
    stagesFailed+=("$name")
    echo "=== $name FAILED (exit $rc)"
  fi
}

build() {
  cmake --preset "$1" >/dev/null && cmake --build --preset "$1" -j "$jobs"
}

stage build build default
stage test ctest --preset default -j "$testJobs"
stage build-sanitize build sanitize
stage test-sanitize ctest --preset sanitize -j "$testJobs"
stage fuzz bash tests/fuzz/run.sh
stage build-mingw build mingw
stage wine ctest --preset wine
stage build-web build web
stage web ctest --preset web

echo
# How long each stage took, to see which grows on a smaller machine.
(IFS=,; echo "stage times: ${stageTimes[*]}" | sed 's/,/, /g')
if [ ${#stagesFailed[@]} -ne 0 ]; then
  echo "failed stages: ${stagesFailed[*]}"
fi
[ "$skipped" -eq 0 ] || echo "skipped: $skipped (listed by their stage)"
echo "all: $passed passed, $failed failed"
[ ${#stagesFailed[@]} -eq 0 ]
