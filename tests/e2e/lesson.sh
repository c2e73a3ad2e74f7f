#!/usr/bin/env bash
# The whole lesson in the real program: keys 1 to 9 and then 0 as real X
# key events, and a screenshot of each end pose compared with its
# reference picture (tests/reference/pose<key>.png; pose0.png is the flat
# sheet of the start screen, which 0 returns to).
#
#   tests/e2e/lesson.sh [--references DIR] LAUNCHER [ARGUMENTS...]
#
# The launcher runs the program in the foreground (build/default/ambrel).
# Runs on the current DISPLAY, which should be a 24-bit screen with room
# for a 640 x 480 window (run.sh gives it a 1024x768 Xvfb); with no DISPLAY
# it starts such an Xvfb of its own. The program runs with vblank_mode=0,
# unpaced, so each step takes a second or two; a pose counts as ended once
# two screenshots a quarter of a second apart are the same.
#
# A screenshot matches when at most 16 pixels differ by more than 3% of
# full colour. The pictures come from the headless backend, whose depth
# buffer has the 16 bits the program asks for, as the window's has; the
# window's end poses differ from them in 0 or 1 pixels. A deeper depth
# buffer (Xvfb with Mesa gives 32 if let) makes outlines lying 0.03 in
# front of their paper win or lose against it on other pixels: 29 to 327
# pixels in most end poses. Prints "PASS lesson" or
# "FAIL lesson: why"; the exit code says the same. Screenshots, and a
# difference picture for each pose that does not match, go to $E2E_SHOTS
# (a temporary folder if unset).
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
. "$here/lib.sh"

references="$root/tests/reference"
if [ "${1:-}" = "--references" ]; then
  references="$(cd "${2:-}" 2>/dev/null && pwd)" || { echo "FAIL lesson: no folder ${2:-}"; exit 1; }
  shift 2
fi
if [ $# -lt 1 ]; then
  echo "usage: $0 [--references DIR] LAUNCHER [ARGUMENTS...]" >&2
  exit 2
fi
launcher=("$@")

poseTolerance=16
colourFuzz=3%

work="$(mktemp -d)"
shots="${E2E_SHOTS:-$work}"
mkdir -p "$shots"
ownDisplay=""
trap 'appStop; [ -z "$ownDisplay" ] || displayStop; rm -rf "$work"' EXIT
if [ -z "${DISPLAY:-}" ]; then
  displayStart 1024x768 || { echo "FAIL lesson: could not start Xvfb"; exit 1; }
  ownDisplay=yes
fi

# Screenshots of the client area, one every quarter of a second, until two
# in a row are the same: the running step has ended. Leaves NAME.png.
settledShot() {
  local name="$1" tries=0 changed
  shotClient "$name" || return 1
  while :; do
    sleep 0.25
    shotClient "$name-next" || return 1
    changed="$(compare -metric AE "$shots/$name.png" "$shots/$name-next.png" null: 2>&1)"
    mv "$shots/$name-next.png" "$shots/$name.png"
    [ "$changed" != 0 ] || return 0
    tries=$((tries + 1))
    [ $tries -lt 120 ] || { reason="$name: the picture still changes after 30 s"; return 1; }
  done
}

# Shot NAME against reference picture REFERENCE; on a mismatch the
# differing pixels are marked in NAME-diff.png.
matchesReference() {
  local name="$1" reference="$references/$2.png" result count
  [ -f "$reference" ] || { reason="no reference picture $reference"; return 1; }
  result="$(compare -metric AE -fuzz "$colourFuzz" "$shots/$name.png" "$reference" "$shots/$name-diff.png" 2>&1)"
  count="$(awk 'NR == 1 && $1 ~ /^[0-9.e+]+$/ { print int($1) }' <<<"$result")"
  [ -n "$count" ] || { reason="$name: cannot compare with $reference: $result"; return 1; }
  if [ "$count" -gt "$poseTolerance" ]; then
    reason="$name.png and $2.png differ in $count pixels (at most $poseTolerance may); see $shots/$name-diff.png"
    return 1
  fi
  rm -f "$shots/$name-diff.png"
}

failures=()
started=$SECONDS
appStart env vblank_mode=0 "${launcher[@]}"
if ! answerStart "${noKey:-Escape}" || ! waitForMainWindow; then
  echo "FAIL lesson: $reason"
  exit 1
fi
settledShot lesson-start && matchesReference lesson-start pose0 || failures+=("start screen: $reason")
for key in 1 2 3 4 5 6 7 8 9 0; do
  expectRunning || { failures+=("key $key: $reason"); break; }
  holdKey "$key"
  settledShot "lesson-key$key" && matchesReference "lesson-key$key" "pose$key" || failures+=("key $key: $reason")
done
holdKey Escape
expectExit 0 || failures+=("Esc: $reason")

if [ ${#failures[@]} -eq 0 ]; then
  echo "PASS lesson (start screen, 1 to 9 and 0 match their pictures; $((SECONDS - started)) s)"
  exit 0
fi
echo "FAIL lesson: ${#failures[@]} of 12 checks failed"
printf '    %s\n' "${failures[@]}"
if [ -s "$work/app.err" ]; then
  sed 's/^/    program: /' "$work/app.err" | tail -n 5
fi
exit 1
