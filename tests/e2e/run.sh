#!/usr/bin/env bash
# The real Linux program under its own X servers, driven by real X key
# events: the cases of tests/e2e/cases.sh.
#
#   tests/e2e/run.sh BUILD_DIR CASE...   run these cases on BUILD_DIR/ambrel
#   tests/e2e/run.sh [BUILD_DIR]         every case registered with CTest in
#                                        BUILD_DIR (build/default unless told):
#                                        ctest -L e2e there
#
# CTest runs each case as test e2e.CASE (label e2e): one of them again with
#   ctest --preset default -R e2e.lesson
#
# Adding a case:
#   1. a function case_NAME in a case file: tests/e2e/cases.sh (for both
#      builds), tests/e2e/faults.sh (the program under faults) or
#      tests/wine/cases.sh (what only the Windows build shows through
#      user32); a new case file goes into the list of files sourced below
#      (or by tests/wine/run.sh) and into ambrelCaseFiles in
#      tests/e2e/cases.cmake. The function first asks for its X server:
#      useDisplay 1024x768 [openbox|none] [Xvfb options...], or none at all
#      for a run without a display; starts the program with appStart
#      "${launcher[@]}" (or
#      appStart env VAR=... "${launcher[@]}"), whose standard error is then
#      in $work/app.err; and returns non-zero with $reason set when a check
#      fails (the vocabulary is in tests/e2e/lib.sh);
#   2. one line ambrel_e2e_case(NAME LINUX WINDOWS) in tests/e2e/cases.cmake,
#      naming the builds it suits (LINUX, WINDOWS or both). The next build
#      configures again and registers it; configuring stops if a case
#      function has no such line, or a line no function.
#
# Each case has its own Xvfb (on a free display number) and, if it asks,
# openbox; nothing is left running after it. Needs Xvfb, openbox, xdotool,
# xwininfo/xprop (x11-utils) and ImageMagick; needs no DISPLAY and reads no
# standard input. One line per case, then "N passed, N failed"; exits 1 if
# any case failed. Screenshots stay in BUILD_DIR/e2e-shots/CASE for
# looking at.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
# Sourced, not run: a file that went missing is a failure, not a skip.
for file in "$here/lib.sh" "$here/cases.sh" "$here/faults.sh"; do
  . "$file" || { echo "FAIL setup: cannot read $file"; exit 1; }
done

build="${1:-$root/build/default}"
[ $# -gt 0 ] && shift
build="$(cd "$build" 2>/dev/null && pwd)" || { echo "FAIL setup: no build folder ${build}"; echo "0 passed, 1 failed"; exit 1; }
if [ $# -eq 0 ]; then
  exec ctest --test-dir "$build" -L '^e2e$' --output-on-failure
fi

launcher=("$build/ambrel")
missing=""
for tool in Xvfb openbox xdotool xwininfo xprop import convert compare timeout; do
  command -v "$tool" >/dev/null || missing="$missing $tool"
done
[ -x "${launcher[0]}" ] || missing="$missing ${launcher[0]}"
if [ -n "$missing" ]; then
  echo "FAIL setup: missing$missing"
  echo "0 passed, $# failed"
  exit 1
fi

shotsRoot="$build/e2e-shots"
# A user's remembered settings never reach a case: the run has a config
# folder of its own, empty.
configHome="$(mktemp -d)"
trap 'rm -rf "$configHome"' EXIT
export XDG_CONFIG_HOME="$configHome"
runCases "$@"
