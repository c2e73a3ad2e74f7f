#!/usr/bin/env bash
# Builds the fuzz target in a clang build of its own (preset "fuzz") and runs
# it for a bounded number of inputs, in parallel workers:
#
#   bash tests/fuzz/run.sh [BUILD_DIR]
#
# AMBREL_FUZZ_RUNS (default 100000) inputs in all, over AMBREL_FUZZ_WORKERS
# (default one a core, at most 8) processes, each stopped after AMBREL_FUZZ_SECONDS (default 1800)
# at the latest. The workers start from tests/fuzz/corpus; what they add stays
# in a temporary folder unless AMBREL_FUZZ_KEEP=1 merges it into the corpus.
# A crashing or invariant-breaking input is written to tests/fuzz/crashes/;
# rerun one with  BUILD_DIR/tests/fuzz/window_fuzzer tests/fuzz/crashes/FILE
# Closes with "fuzz: N passed, M failed" (M = workers that found a fault or
# did not finish their runs).
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/fuzz}"
runs="${AMBREL_FUZZ_RUNS:-100000}"
# One worker a core, up to 8 (each takes about 50 inputs a second and
# 650 MB); the time limit leaves room for a machine of two cores.
cores="$(nproc)"
workers="${AMBREL_FUZZ_WORKERS:-$((cores < 8 ? cores : 8))}"
seconds="${AMBREL_FUZZ_SECONDS:-1800}"
corpus="$root/tests/fuzz/corpus"
crashes="$root/tests/fuzz/crashes"

cmake --preset fuzz -B "$build" >/dev/null || exit 1
cmake --build "$build" --target window_fuzzer || exit 1
fuzzer="$build/tests/fuzz/window_fuzzer"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$crashes"
# Mesa's software renderer on the fuzzer's one program thread: no worker
# threads to start for every new context. Library leaks as in the sanitizer
# tests.
export LP_NUM_THREADS=0
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

each=$(( (runs + workers - 1) / workers ))
pids=()
for ((i = 1; i <= workers; i++)); do
  mkdir -p "$work/corpus$i"
  "$fuzzer" -runs="$each" -max_total_time="$seconds" -max_len=256 -seed="$i" -print_final_stats=1 \
    -artifact_prefix="$crashes/" "$work/corpus$i" "$corpus" >"$work/log$i" 2>&1 &
  pids+=($!)
done

done_runs=0
failed=0
for ((i = 1; i <= workers; i++)); do
  wait "${pids[$((i - 1))]}"
  rc=$?
  n="$(sed -nE 's/^Done ([0-9]+) runs.*/\1/p' "$work/log$i" | tail -1)"
  if [ "$rc" -ne 0 ] || [ -z "$n" ] || [ "$n" -lt "$each" ]; then
    failed=$((failed + 1))
    echo "worker $i: exit $rc after ${n:-an unknown number of} of $each inputs; its log:"
    grep -vE '^#[0-9]+' "$work/log$i" | tail -40
  fi
  done_runs=$((done_runs + ${n:-0}))
done

# The coverage of everything the workers kept, together with the corpus.
mkdir -p "$work/all"
"$fuzzer" -merge=1 -max_len=256 "$work/all" "$corpus" "$work"/corpus* >"$work/merge" 2>&1
cov="$(sed -nE 's/.*MERGE-OUTER: ([0-9]+) new files with ([0-9]+) new features added; ([0-9]+) new coverage edges.*/\3 edges, \2 features/p' "$work/merge" | tail -1)"
units="$(ls "$work/all" | wc -l)"
echo "fuzz: $done_runs inputs in $workers workers; coverage of the merged corpus: ${cov:-unknown}, $units inputs"

if [ "${AMBREL_FUZZ_KEEP:-0}" = 1 ]; then
  "$fuzzer" -merge=1 -max_len=256 "$corpus" "$work/all" >/dev/null 2>&1
  echo "fuzz: corpus now $(ls "$corpus" | wc -l) inputs"
fi

echo "fuzz: $((workers - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
