#!/usr/bin/env bash
# Installs what is missing, builds Ambrel and runs every test: the unit and
# headless GL tests (plain and under the sanitizers), the end-to-end tests of
# the Linux program under Xvfb, and the Windows build under Wine.
# Works with or without a display: the end-to-end stages start their own
# X servers and stop them afterwards.
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh run test || exit 1

jobs="$(nproc)"
passed=0
failed=0
stagesFailed=()
log="$(mktemp -d)"
trap 'rm -rf "$log"' EXIT

# Adds the counts of a ctest run ("..., F tests failed out of T") or of a
# script closing with "N passed, N failed".
count() {
  local out="$1" line p f t
  line="$(grep -E 'tests failed out of [0-9]+' "$out" | tail -1)"
  if [ -n "$line" ]; then
    f="$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")"
    t="$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")"
    passed=$((passed + t - f)); failed=$((failed + f))
    return
  fi
  line="$(grep -E '^([A-Za-z-]+: )?[0-9]+ passed, [0-9]+ failed' "$out" | tail -1)"
  if [ -n "$line" ]; then
    p="$(sed -E 's/^([A-Za-z-]+: )?([0-9]+) passed, ([0-9]+) failed.*/\2/' <<<"$line")"
    f="$(sed -E 's/^([A-Za-z-]+: )?([0-9]+) passed, ([0-9]+) failed.*/\3/' <<<"$line")"
    passed=$((passed + p)); failed=$((failed + f))
  fi
}

stage() {
  local name="$1"; shift
  echo "=== $name"
  local out="$log/$name.txt"
  "$@" 2>&1 | tee "$out"
  local rc=${PIPESTATUS[0]}
  count "$out"
  if [ "$rc" -ne 0 ]; then
    stagesFailed+=("$name")
    echo "=== $name FAILED (exit $rc)"
  fi
}

build() {
  cmake --preset "$1" >/dev/null && cmake --build --preset "$1" -j "$jobs"
}

stage build build default
stage unit ctest --preset default -j "$jobs"
stage build-sanitize build sanitize
stage unit-sanitize ctest --preset sanitize -j "$jobs"
stage e2e bash tests/e2e/run.sh build/default
stage wine bash tests/wine/run.sh

echo
if [ ${#stagesFailed[@]} -ne 0 ]; then
  echo "failed stages: ${stagesFailed[*]}"
fi
echo "all: $passed passed, $failed failed"
[ ${#stagesFailed[@]} -eq 0 ]
