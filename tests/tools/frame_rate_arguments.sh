#!/usr/bin/env bash
# ambrel_sdl_frame_rate and its one argument, the run length in seconds:
# each bad argument is refused before any window is made, with exit code 2
# and one line on standard error that names it; a good one runs (on SDL's
# off-screen video driver) and prints its figures.
#
#   tests/tools/frame_rate_arguments.sh PATH_TO_ambrel_sdl_frame_rate
set -uo pipefail
program="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0

fail() {
  echo "FAIL $1"
  failed=$((failed + 1))
}

# argument   what is wrong with it
badCases="
abc         not a number
inf         infinite
-inf        infinite
nan         not a number
0           not above 0
-1          not above 0
1e999       out of range
3601        longer than an hour
2s          trailing text
0x          trailing text
"
while read -r argument _; do
  [ -n "$argument" ] || continue
  timeout 10 "$program" "$argument" >"$work/out" 2>"$work/err"
  rc=$?
  [ "$rc" -eq 2 ] || { fail "\"$argument\": exit code $rc, expected 2"; continue; }
  [ "$(wc -l <"$work/err")" -eq 1 ] || { fail "\"$argument\": $(wc -l <"$work/err") lines on standard error"; continue; }
  grep -qF "\"$argument\"" "$work/err" || fail "\"$argument\": not named in: $(cat "$work/err")"
  [ ! -s "$work/out" ] || fail "\"$argument\": printed figures"
done <<<"$badCases"

# An empty argument, and two arguments.
timeout 10 "$program" "" >"$work/out" 2>"$work/err"
rc=$?
{ [ "$rc" -eq 2 ] && [ "$(wc -l <"$work/err")" -eq 1 ]; } || fail "\"\": exit code $rc, $(wc -l <"$work/err") lines"
timeout 10 "$program" 1 2 >"$work/out" 2>"$work/err"
rc=$?
{ [ "$rc" -eq 2 ] && [ "$(wc -l <"$work/err")" -eq 1 ]; } || fail "1 2: exit code $rc, $(wc -l <"$work/err") lines"

# In a sanitizer build leaks are not looked for in this one run: SDL unloads
# libEGL (and Mesa's EGL library with it) when its video quits, so what that
# library held is reported with no module to suppress it by. The SDL backend
# tests check the same code for leaks with the library kept loaded.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
  SDL_VIDEODRIVER=offscreen vblank_mode=0 timeout 20 "$program" 0.2 >"$work/out" 2>"$work/err"
rc=$?
[ "$rc" -eq 0 ] || fail "0.2: exit code $rc: $(cat "$work/err")"
grep -q "frames per second" "$work/out" || fail "0.2: no frame rate printed"

[ "$failed" -eq 0 ] && echo "PASS frame rate arguments"
[ "$failed" -eq 0 ]
