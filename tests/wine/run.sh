#!/usr/bin/env bash
# The Windows build, run under Wine and driven by real X key and mouse
# events, as a user would meet it: the end-to-end cases of tests/e2e/cases.sh
# that suit both builds, on ambrel.exe through tests/wine/launch.sh, and
# those of tests/wine/cases.sh, which also read what user32 says about its
# boxes and windows (ambrel-probe.exe).
#
#   tests/wine/run.sh                    build with the mingw preset, then
#                                        ctest --preset wine
#   tests/wine/run.sh BUILD_DIR          ctest -L wine in that MinGW build
#   tests/wine/run.sh BUILD_DIR CASE...  run these cases on the ambrel.exe
#                                        built there
#   tests/wine/run.sh --make-prefix DIR | --remove-prefix DIR
#                                        the Wine prefix that CTest's wine.*
#                                        tests share (fixture wine-prefix)
#
# CTest runs each case as test wine.CASE (label wine), one of them again with
#   ctest --preset wine -R wine.lesson
# How to add a case: tests/e2e/run.sh.
#
# Needs wine64, Xvfb, xdotool and ImageMagick (scripts/packages-test.txt).
# The cases run in the prefix WINEPREFIX names, which must be one that
# --make-prefix made; without it, in a fresh one in a temporary folder
# (about 11 s), removed at the end. Each case has its own X server; it
# needs no DISPLAY and reads no standard input. One line per case, then "N
# passed, N failed"; exit 1 if any case failed. Screenshots stay in
# BUILD_DIR/wine-shots/CASE for looking at.
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
here="$root/tests/wine"
# Sourced, not run: a file that went missing is a failure, not a skip.
need() {
  . "$1" || { echo "FAIL setup: cannot read $1"; exit 1; }
}
need "$here/wine-env.sh"

case "${1:-}" in
  --make-prefix)
    wineTools || exit 1
    rm -rf "${2:?a folder}"
    winePrefixCreate "$2" || { echo "wineboot could not make a prefix in $2"; exit 1; }
    echo "Wine prefix ready: $2"
    exit 0 ;;
  --remove-prefix)
    wineTools || exit 1
    WINEPREFIX="${2:?a folder}" "$wineserverProgram" -k 2>/dev/null
    rm -rf "$2"
    exit 0 ;;
esac

if [ $# -eq 0 ]; then
  cd "$root" && cmake --preset mingw >/dev/null && cmake --build --preset mingw || exit 1
  exec ctest --preset wine
fi
build="$(cd "$1" 2>/dev/null && pwd)" || { echo "FAIL setup: no build folder $1"; echo "0 passed, 1 failed"; exit 1; }
shift
if [ $# -eq 0 ]; then
  exec ctest --test-dir "$build" -L '^wine$' --output-on-failure
fi

need "$root/tests/e2e/lib.sh"
need "$root/tests/e2e/cases.sh"
need "$here/cases.sh"

exe="$build/ambrel.exe"
probeExe="$build/tests/wine/ambrel-probe.exe"
missing=""
wineTools 2>/dev/null || missing="$missing wine64"
for tool in Xvfb openbox xdotool xwininfo xprop import convert compare timeout flock; do
  command -v "$tool" >/dev/null || missing="$missing $tool"
done
for file in "$exe" "$probeExe"; do
  [ -f "$file" ] || missing="$missing $file"
done
if [ -n "$missing" ]; then
  echo "FAIL setup: missing$missing"
  echo "0 passed, $# failed"
  exit 1
fi

ownPrefix=""
if [ -z "${WINEPREFIX:-}" ]; then
  ownPrefix="$(mktemp -d)"
  trap 'WINEPREFIX="$ownPrefix" "$wineserverProgram" -k 2>/dev/null; rm -rf "$ownPrefix"' EXIT
  winePrefixCreate "$ownPrefix" || { echo "FAIL setup: wineboot could not make a prefix"; echo "0 passed, $# failed"; exit 1; }
elif [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "FAIL setup: $WINEPREFIX is not a Wine prefix (tests/wine/run.sh --make-prefix makes one)"
  echo "0 passed, $# failed"
  exit 1
fi
export WINEPREFIX WINEARCH=win64 WINEDEBUG=-all

# A user's remembered settings never reach a case: none are left in the
# prefix's %APPDATA%.
rm -rf "$WINEPREFIX"/drive_c/users/*/AppData/Roaming/Ambrel
launcher=(bash "$here/launch.sh" "$exe")
shotsRoot="$build/wine-shots"
runCases "$@"
