#!/usr/bin/env bash
# Builds the fuzz target in a clang build of its own (preset "fuzz") and runs
# it in parallel workers for a bounded time:
#
#   bash tests/fuzz/run.sh [BUILD_DIR]
#
# AMBREL_FUZZ_WORKERS (default one a core, at most 8) processes each fuzz for
# AMBREL_FUZZ_MINUTES (default 5) minutes, so the inputs tried grow with the
# cores while the stage takes the same time on a machine of two cores as on
# one of fifteen. A worker passes when it found no fault and kept up at least
# AMBREL_FUZZ_MIN_RATE inputs a minute (default 600, a fifth of what one
# worker does on a busy machine): a worker that stalls fails. Setting
# AMBREL_FUZZ_RUNS instead runs that many inputs in all, split over the
# workers, each stopped after AMBREL_FUZZ_SECONDS (default 1800) at the
# latest, and a worker fails that did not finish its share.
# The workers start from tests/fuzz/corpus; what they add stays
# in a temporary folder unless AMBREL_FUZZ_KEEP=1 merges it into the corpus.
# A crashing or invariant-breaking input is written to tests/fuzz/crashes/;
# rerun one with  BUILD_DIR/tests/fuzz/window_fuzzer tests/fuzz/crashes/FILE
# Closes with "fuzz: N passed, M failed" (M = workers that found a fault,
# stalled or did not finish their runs).
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/fuzz}"
runs="${AMBREL_FUZZ_RUNS:-}"
# One worker a core, up to 8 (each takes about 50 inputs a second and
# 650 MB).
cores="$(nproc)"
workers="${AMBREL_FUZZ_WORKERS:-$((cores < 8 ? cores : 8))}"
minutes="${AMBREL_FUZZ_MINUTES:-5}"
minRate="${AMBREL_FUZZ_MIN_RATE:-600}"
for setting in AMBREL_FUZZ_WORKERS:"$workers" AMBREL_FUZZ_MINUTES:"$minutes" AMBREL_FUZZ_MIN_RATE:"$minRate" \
    ${runs:+AMBREL_FUZZ_RUNS:"$runs"}; do
  if ! [[ "${setting#*:}" =~ ^[1-9][0-9]*$ ]]; then
    echo "tests/fuzz/run.sh: ${setting%%:*} must be a whole number above 0, not \"${setting#*:}\"" >&2
    exit 2
  fi
done
if [ -n "$runs" ]; then
  seconds="${AMBREL_FUZZ_SECONDS:-1800}"
  each=$(( (runs + workers - 1) / workers ))
  limit=(-runs="$each")
  want="$each"
  mode="$runs inputs in all"
else
  seconds=$((minutes * 60))
  limit=()
  want=$((minutes * minRate))
  mode="$minutes minutes a worker"
fi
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

pids=()
for ((i = 1; i <= workers; i++)); do
  mkdir -p "$work/corpus$i"
  "$fuzzer" "${limit[@]}" -max_total_time="$seconds" -max_len=256 -seed="$i" -print_final_stats=1 \
    -artifact_prefix="$crashes/" "$work/corpus$i" "$corpus" >"$work/log$i" 2>&1 &
  pids+=($!)
done

done_runs=0
failed=0
for ((i = 1; i <= workers; i++)); do
  wait "${pids[$((i - 1))]}"
  rc=$?
  n="$(sed -nE 's/^Done ([0-9]+) runs.*/\1/p' "$work/log$i" | tail -1)"
  if [ "$rc" -ne 0 ] || [ -z "$n" ] || [ "$n" -lt "$want" ]; then
    failed=$((failed + 1))
    echo "worker $i: exit $rc after ${n:-an unknown number of} inputs of the $want it had to reach; its log:"
    grep -vE '^#[0-9]+' "$work/log$i" | tail -40
  fi
  done_runs=$((done_runs + ${n:-0}))
done

# The coverage of everything the workers kept, together with the corpus.
mkdir -p "$work/all"
"$fuzzer" -merge=1 -max_len=256 "$work/all" "$corpus" "$work"/corpus* >"$work/merge" 2>&1
cov="$(sed -nE 's/.*MERGE-OUTER: ([0-9]+) new files with ([0-9]+) new features added; ([0-9]+) new coverage edges.*/\3 edges, \2 features/p' "$work/merge" | tail -1)"
units="$(ls "$work/all" | wc -l)"
echo "fuzz: $done_runs inputs in $workers workers ($mode); coverage of the merged corpus: ${cov:-unknown}, $units inputs"

if [ "${AMBREL_FUZZ_KEEP:-0}" = 1 ]; then
  "$fuzzer" -merge=1 -max_len=256 "$corpus" "$work/all" >/dev/null 2>&1
  echo "fuzz: corpus now $(ls "$corpus" | wc -l) inputs"
fi

echo "fuzz: $((workers - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
