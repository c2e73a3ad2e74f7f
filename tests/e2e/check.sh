#!/usr/bin/env bash
# One end-to-end case: run the program through a launcher on the current
# DISPLAY, drive it with real X key events and check what appears on the
# screen and how it ends.
#
#   tests/e2e/check.sh CASE LAUNCHER [ARGUMENTS...]
#   tests/e2e/check.sh --list        the cases: name, screen, window manager,
#                                    and the builds they suit ("native": only
#                                    a program of this system's own, run
#                                    directly, such as the SDL2 build)
#
# The launcher is a command that runs the program in the foreground and
# ends with its exit code: the Linux build itself (build/default/ambrel),
# or a wrapper that runs the Windows build under Wine. The caller provides
# an X server of the screen size the case asks for, and openbox where it
# asks for one (run.sh does both). Prints "PASS CASE" or "FAIL CASE: why";
# the exit code says the same. Screenshots go to $E2E_SHOTS (a temporary
# folder if unset).
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/lib.sh"

# Native only, beside no-display: the Windows build under Wine has no
# frame pacing (unpaced on Xvfb, a held arrow turns the view far more than
# here: turn-and-reset), no signals (signals), windows that no window
# manager handles (minimize-restore, resize), and on a 640x480 screen a
# framed window that Windows cuts down to the screen's height (fullscreen;
# tests/wine/run.sh checks F1 there on its own terms).
# name              screen    window manager  builds
caseTable="
window              1024x768  none            any
turn-and-reset      1024x768  none            native
digits              1024x768  none            any
refused-yes         1024x768  none            any
refused-no          1024x768  none            any
esc                 1024x768  none            any
alt-f4              1024x768  none            any
signals             1024x768  none            native
close-box           1024x768  openbox         any
minimize-restore    1024x768  openbox         native
resize              1024x768  openbox         native
fullscreen          640x480   openbox         native
start-fullscreen    640x480   openbox         any
no-display          none      none            native
"

# Boxes "x0,y0 x1,y1" in the 640 x 480 client area: the four help lines,
# the prompt, the inside of the flat sheet and the space the sheet turns in.
helpBox="24,18 480,126"
promptBox="168,434 470,474"
sheetInside="212,190 428,406"
sheetSpace="150,140 490,430"

# --- Checks shared by the cases ------------------------------------------------------

# The scene of the flat sheet with no turn: blue help lines, the red
# prompt, the white sheet, black around them.
seesFlatSheet() {
  local shot="$1" blue red white corner
  blue="$(countColour "$shot" "$helpBox" 0000FF)"
  [ "$blue" -gt 2000 ] || { reason="$shot: $blue blue help-line pixels"; return 1; }
  red="$(countColour "$shot" "$promptBox" FF0000)"
  [ "$red" -gt 800 ] || { reason="$shot: $red red prompt pixels"; return 1; }
  white="$(countColour "$shot" "$sheetInside" FFFFFF)"
  [ "$white" -eq $((216 * 216)) ] || { reason="$shot: the sheet has $white white pixels of $((216 * 216))"; return 1; }
  for corner in "600 300" "320 150" "100 300"; do
    # shellcheck disable=SC2086
    [ "$(pixelAt "$shot" $corner)" = 000000 ] || { reason="$shot: not black at $corner"; return 1; }
  done
}

differs() {
  local count
  count="$(differingPixels "$1" "$2" "${4:-}")"
  [ "$count" -gt "$3" ] || { reason="$1 and $2 differ in $count pixels (${4:-everywhere}), expected more than $3"; return 1; }
}

same() {
  local count
  count="$(differingPixels "$1" "$2" "${3:-}")"
  [ "$count" -eq 0 ] || { reason="$1 and $2 differ in $count pixels (${3:-everywhere})"; return 1; }
}

# Start, answer No, and find the window.
startWindowed() {
  appStart "${launcher[@]}"
  answerStart "$noKey" && waitForMainWindow
}

quitWithEsc() {
  holdKey Escape && expectExit 0
}

# --- The cases ----------------------------------------------------------------------

case_window() {
  local outerX outerY
  startWindowed || return 1
  # The outer window (with no window manager: the client area itself, or
  # the frame that Wine draws around it) is at the screen's top left.
  read -r _ _ _ outerX outerY < <(windowsNamed Ambrel)
  [ "$outerX,$outerY" = 0,0 ] || { reason="the window is at $outerX,$outerY, not 0,0"; return 1; }
  shotClient window && seesFlatSheet window && quitWithEsc
}

case_turn-and-reset() {
  startWindowed && shotClient start || return 1
  holdKey Left 0.5
  shotClient left && differs start left 2000 "$sheetSpace" || return 1
  # The text stays where it is while the model turns.
  same start left "$helpBox" && same start left "$promptBox" || return 1
  holdKey Up 0.5
  shotClient up && differs left up 1000 "$sheetSpace" || return 1
  holdKey r
  shotClient reset && same start reset || return 1
  quitWithEsc
}

# Only the main-row digits start steps: not with Alt (a system key), and
# not on the keypad (keys of their own).
case_digits() {
  startWindowed && shotClient start || return 1
  holdKey alt+1
  shotClient alt1 && same start alt1 || return 1
  holdKey KP_1
  shotClient keypad1 && same start keypad1 || return 1
  holdKey 1
  shotClient one && differs start one 40 "$promptBox" || return 1
  quitWithEsc
}

# Yes at start on a screen without a 640 x 480 mode: the refused-mode
# question, Yes gives a window; F1 asks for fullscreen again and is refused
# again.
case_refused-yes() {
  appStart "${launcher[@]}"
  answerStart Return && answerBox Ambrel Return && waitForMainWindow || return 1
  shotClient first && seesFlatSheet first || return 1
  holdKey F1
  answerBox Ambrel Return && waitForMainWindow || return 1
  shotClient second && seesFlatSheet second || return 1
  quitWithEsc
}

case_refused-no() {
  startWindowed || return 1
  holdKey F1
  answerBox Ambrel "$noKey" && answerBox ERROR Return || return 1
  expectExit 1
}

# Esc ends with 0 also when the last message was another key's.
case_esc() {
  startWindowed || return 1
  holdKey Left
  quitWithEsc
}

# Without a window manager the keys reach the program, whose default
# window procedure turns Alt+F4 into a close.
case_alt-f4() {
  startWindowed || return 1
  holdKey alt+F4
  expectExit 0
}

case_signals() {
  local signal
  for signal in TERM INT; do
    startWindowed || return 1
    kill -"$signal" "$appPid"
    expectExit 0 || { reason="SIG$signal: $reason"; return 1; }
  done
}

# The close button of openbox's frame, at the right end of the title bar.
case_close-box() {
  local frame parent frameX frameY frameWidth
  startWindowed || return 1
  frame="$winId"
  while parent="$(xwininfo -children -id "$frame" | awk '/Parent window id/ { print $4 }')" &&
        ! xwininfo -children -id "$parent" | grep -q "Parent window id: 0x0 "; do
    frame="$parent"
  done
  read -r frameX frameY frameWidth < <(xwininfo -id "$frame" |
    awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF } /Width/ { w = $NF } END { print x, y, w }')
  xdotool mousemove $((frameX + frameWidth - 11)) $(((frameY + winY) / 2)) click 1
  expectExit 0
}

case_minimize-restore() {
  local tries=0
  startWindowed && shotClient before || return 1
  # A window manager busy with a window it has just mapped may drop the
  # request: ask again.
  until timeout 3 xdotool windowminimize --sync "$winId" 2>/dev/null && noMainWindow; do
    tries=$((tries + 1))
    [ $tries -lt 3 ] || { reason="the window stayed on the screen"; return 1; }
  done
  sleep 0.5
  expectRunning || return 1
  timeout 5 xdotool windowactivate --sync "$winId" 2>/dev/null
  waitForMainWindow || return 1
  # Restoring gives the real size back to the projection.
  shotClient after && same before after || return 1
  holdKey Left
  shotClient turned && differs after turned 1000 "$sheetSpace" || return 1
  quitWithEsc
}

# A square client area narrows the view: the help lines at its left leave
# it, the prompt and the sheet stay. Back at 640 x 480 all is as before.
case_resize() {
  startWindowed && shotClient before || return 1
  timeout 5 xdotool windowsize --sync "$winId" 400 400 2>/dev/null
  waitFor findMainWindow 400 400 || { reason="no 400x400 window after the resize"; return 1; }
  sleep 0.5
  shotClient square 400 400 || return 1
  [ "$(countColour square "0,0 400,400" 0000FF)" -eq 0 ] || { reason="help lines in a square window"; return 1; }
  [ "$(countColour square "0,360 400,400" FF0000)" -gt 800 ] || { reason="no prompt in a square window"; return 1; }
  [ "$(pixelAt square 200 248)" = FFFFFF ] || { reason="no sheet in the middle of a square window"; return 1; }
  timeout 5 xdotool windowsize --sync "$winId" 640 480 2>/dev/null
  waitForMainWindow && shotClient back && same before back || return 1
  quitWithEsc
}

# On a 640 x 480 screen F1 switches to fullscreen and back; both show the
# same picture.
case_fullscreen() {
  local visible="0,0 639,460"
  startWindowed || return 1
  isFullscreen && { reason="fullscreen after No"; return 1; }
  [ "$winY" -gt 0 ] || { reason="the window has no frame"; return 1; }
  shotClient windowed || return 1
  holdKey F1
  waitFor eval 'findMainWindow && isFullscreen' || { reason="no fullscreen window after F1"; return 1; }
  sleep 0.5
  findMainWindow && [ "$winX" -eq 0 ] && [ "$winY" -eq 0 ] || { reason="fullscreen client area at $winX,$winY"; return 1; }
  shotClient full && seesFlatSheet full && same windowed full "$visible" || return 1
  holdKey F1
  waitFor eval 'findMainWindow && ! isFullscreen' || { reason="no window after the second F1"; return 1; }
  quitWithEsc
}

case_start-fullscreen() {
  appStart "${launcher[@]}"
  answerStart Return && waitForMainWindow || return 1
  isFullscreen && [ "$winX" -eq 0 ] && [ "$winY" -eq 0 ] || { reason="not fullscreen at 0,0 after Yes"; return 1; }
  shotClient full && seesFlatSheet full || return 1
  quitWithEsc
}

# With no display the boxes go to standard error, answered as Escape would
# be: No to the question, then the window cannot be made.
case_no-display() {
  appStart env -u DISPLAY "${launcher[@]}"
  expectExit 1 || return 1
  grep -qx "Start FullScreen?: Would You Like To Run In Fullscreen Mode?" "$work/app.err" ||
    { reason="no start-up question on standard error"; return 1; }
  grep -qx "ERROR: Window Creation Error." "$work/app.err" ||
    { reason="no \"Window Creation Error.\" on standard error"; return 1; }
}

# --- Main ----------------------------------------------------------------------------

if [ "${1:-}" = "--list" ]; then
  echo "$caseTable" | sed '/^$/d'
  exit 0
fi
if [ $# -lt 2 ]; then
  echo "usage: $0 CASE LAUNCHER [ARGUMENTS...] | --list" >&2
  exit 2
fi
name="$1"
shift
launcher=("$@")
if ! echo "$caseTable" | awk '{ print $1 }' | grep -qx -- "$name"; then
  echo "FAIL $name: no such case"
  exit 1
fi

work="$(mktemp -d)"
shots="${E2E_SHOTS:-$work}"
mkdir -p "$shots"
trap 'appStop; rm -rf "$work"' EXIT

if "case_$name"; then
  echo "PASS $name"
  exit 0
fi
echo "FAIL $name: ${reason:-failed}"
if [ -s "$work/app.err" ]; then
  sed 's/^/    program: /' "$work/app.err" | tail -n 5
fi
exit 1
