#!/usr/bin/env bash
# Runs a Windows program under Wine as a check runs the Linux program: in the
# foreground, on the current DISPLAY, with the program's own exit code, and
# with every Wine process of the prefix gone when it returns (so the caller
# may stop its X server right after).
#
#   tests/wine/launch.sh path/to/ambrel.exe [arguments...]
#
# WINEPREFIX, if set, must be a prefix made by winePrefixCreate
# (tests/wine/wine-env.sh; CTest's wine.prefix makes the one the wine.* tests
# share, tests/wine/run.sh one for a run by hand). If it is not set, a fresh
# prefix is made in a temporary folder (about 11 s) and deleted afterwards.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/wine-env.sh"
wineTools || exit 127

ownPrefix=""
if [ -z "${WINEPREFIX:-}" ]; then
  ownPrefix="$(mktemp -d)"
  winePrefixCreate "$ownPrefix" || { echo "launch.sh: could not make a Wine prefix" >&2; exit 127; }
fi
export WINEARCH=win64 WINEDEBUG="${WINEDEBUG:--all}"
# One program of this launcher per prefix at a time: a run whose caller was
# killed may still be shutting down, and its window must not meet the next.
exec 8>"$WINEPREFIX/.launch.lock"
flock -w 30 8 || echo "launch.sh: a previous run still holds $WINEPREFIX" >&2

# A timeout's TERM reaches the program, not only this script.
"$wine64Program" "$@" </dev/null 8>&- &
program=$!
trap 'kill -TERM $program 2>/dev/null' TERM INT HUP
# A caller that is killed (timeout -s KILL) cannot pass that on: do not
# leave the program running on its display.
parent=$PPID
(while kill -0 "$parent" 2>/dev/null && kill -0 "$program" 2>/dev/null; do sleep 0.5; done
 kill -KILL "$program" 2>/dev/null) &
watcher=$!
wait $program
rc=$?
# wait returns early when a trapped signal arrives; then wait for the end.
if kill -0 $program 2>/dev/null; then
  wait $program
  rc=$?
fi
kill "$watcher" 2>/dev/null
wineSettle 20
[ -z "$ownPrefix" ] || rm -rf "$ownPrefix"
exit $rc
