#!/usr/bin/env bash
# The real program under its own X servers, driven by real X key events:
# every case of check.sh, each on the screen size and window manager it
# asks for, then the lesson of lesson.sh (case name "lesson").
#
#   tests/e2e/run.sh [--launcher "COMMAND"] [BUILD_DIR] [CASE...]
#
# BUILD_DIR defaults to build/default and the launcher to BUILD_DIR/ambrel;
# a launcher for another build (say, the Windows one under Wine) is a
# command that runs that program in the foreground and ends with its exit
# code. Needs Xvfb, openbox, xdotool, xwininfo/xprop (x11-utils) and
# ImageMagick; needs no DISPLAY and reads no standard input. Starts what it
# needs on free display numbers and stops it at the end. One line per case,
# then "N passed, N failed"; exits 1 if any case failed. Screenshots stay in
# BUILD_DIR/e2e-shots for looking at.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
. "$here/lib.sh"

launcherText=""
if [ "${1:-}" = "--launcher" ]; then
  launcherText="${2:-}"
  shift 2
fi
build="${1:-$root/build/default}"
[ $# -gt 0 ] && shift
build="$(cd "$build" 2>/dev/null && pwd)" || { echo "FAIL setup: no build folder"; echo "0 passed, 1 failed"; exit 1; }
if [ -n "$launcherText" ]; then
  read -r -a launcher <<<"$launcherText"
else
  launcher=("$build/ambrel")
fi

missing=""
for tool in Xvfb openbox xdotool xwininfo xprop import convert compare timeout; do
  command -v "$tool" >/dev/null || missing="$missing $tool"
done
[ -n "$launcherText" ] || [ -x "${launcher[0]}" ] || missing="$missing ${launcher[0]}"
if [ -n "$missing" ]; then
  echo "FAIL setup: missing$missing"
  echo "0 passed, 1 failed"
  exit 1
fi

export E2E_SHOTS="$build/e2e-shots"
rm -rf "$E2E_SHOTS" && mkdir -p "$E2E_SHOTS"
unset DISPLAY
trap 'displayStop' EXIT

# Make the X server and window manager a case asks for, reusing what runs.
environmentFor() {
  local screen="$1" manager="$2"
  if [ "$screen" = none ]; then
    displayStop
    return 0
  fi
  if [ "$xvfbScreen" != "$screen" ]; then
    displayStop
    displayStart "$screen" || return 1
  fi
  if [ "$manager" = openbox ] && [ -z "$openboxPid" ]; then
    windowManagerStart || return 1
  elif [ "$manager" = none ] && [ -n "$openboxPid" ]; then
    windowManagerStop
  fi
}

passed=0
failed=0
while read -r name screen manager builds; do
  if [ $# -gt 0 ] && ! printf '%s\n' "$@" | grep -qx -- "$name"; then
    continue
  fi
  # A launcher may run a program that is not of this system (Wine).
  if [ "$builds" = native ] && [ -n "$launcherText" ]; then
    continue
  fi
  if ! environmentFor "$screen" "$manager"; then
    echo "FAIL $name: could not start Xvfb $screen with window manager $manager"
    failed=$((failed + 1))
    continue
  fi
  if "$here/check.sh" "$name" "${launcher[@]}" </dev/null; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
done < <("$here/check.sh" --list)

# The whole lesson against the reference pictures, for this system's own
# build (the Windows build has its lesson in tests/wine).
if [ -z "$launcherText" ] && { [ $# -eq 0 ] || printf '%s\n' "$@" | grep -qx lesson; }; then
  if ! environmentFor 1024x768 none; then
    echo "FAIL lesson: could not start Xvfb 1024x768 with window manager none"
    failed=$((failed + 1))
  elif "$here/lesson.sh" "${launcher[@]}" </dev/null; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
