# shellcheck shell=bash disable=SC2154
# The end-to-end cases (sourced by tests/e2e/run.sh and tests/wine/run.sh):
# case_NAME runs the program through $launcher (the Linux build itself, or
# ambrel.exe under Wine), drives it with real X key events and checks what
# appears on the screen and how it ends. It first asks for the X server it
# needs (useDisplay); runCases (tests/e2e/lib.sh) gives it its own $work and
# $shots and stops what it started. Which builds run a case is said where it
# is registered with CTest, tests/e2e/cases.cmake.
#
# Not under Wine, beside no-display: the Windows build under Wine has no
# frame pacing (unpaced on Xvfb, a held arrow turns the view far more than
# here: turn-and-reset), no signals (signals), windows that no window
# manager handles (minimize-restore, resize), and on a 640x480 screen a
# framed window that Windows cuts down to the screen's height (fullscreen;
# tests/wine/cases.sh checks F1 there on its own terms).

# Start, answer No, and find the window.
startWindowed() {
  appStart "${launcher[@]}"
  answerStart "$noKey" && waitForMainWindow || return 1
  # A window manager frames a new window a moment after it is mapped: wait
  # for the frame, so that the window's place is its framed one.
  [ -z "$openboxPid" ] || waitFor eval 'findMainWindow && [ "$winY" -gt 0 ]' || true
}

quitWithEsc() {
  holdKey Escape && expectExit 0
}

# --- The cases ----------------------------------------------------------------------

case_window() {
  local outerX outerY
  useDisplay 1024x768 || return 1
  startWindowed || return 1
  # The outer window (with no window manager: the client area itself, or
  # the frame that Wine draws around it) is at the screen's top left.
  read -r _ _ _ outerX outerY < <(windowsNamed Ambrel)
  [ "$outerX,$outerY" = 0,0 ] || { reason="the window is at $outerX,$outerY, not 0,0"; return 1; }
  shotClient window && seesFlatSheet window && quitWithEsc
}

case_turn-and-reset() {
  useDisplay 1024x768 || return 1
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
  useDisplay 1024x768 || return 1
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
  useDisplay 1024x768 || return 1
  appStart "${launcher[@]}"
  answerStart Return && answerBox Ambrel Return && waitForMainWindow || return 1
  shotClient first && seesFlatSheet first || return 1
  holdKey F1
  answerBox Ambrel Return && waitForMainWindow || return 1
  shotClient second && seesFlatSheet second || return 1
  quitWithEsc
}

case_refused-no() {
  useDisplay 1024x768 || return 1
  startWindowed || return 1
  holdKey F1
  answerBox Ambrel "$noKey" && answerBox ERROR Return || return 1
  expectExit 1
}

# Esc ends with 0 also when the last message was another key's.
case_esc() {
  useDisplay 1024x768 || return 1
  startWindowed || return 1
  holdKey Left
  quitWithEsc
}

# Without a window manager the keys reach the program, whose default
# window procedure turns Alt+F4 into a close.
case_alt-f4() {
  useDisplay 1024x768 || return 1
  startWindowed || return 1
  holdKey alt+F4
  expectExit 0
}

case_signals() {
  local signal
  useDisplay 1024x768 || return 1
  for signal in TERM INT; do
    startWindowed || return 1
    kill -"$signal" "$appPid"
    expectExit 0 || { reason="SIG$signal: $reason"; return 1; }
  done
}

# The close button of openbox's frame, at the right end of the title bar.
case_close-box() {
  local frame parent frameX frameY frameWidth
  useDisplay 1024x768 openbox || return 1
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
  useDisplay 1024x768 openbox || return 1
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
  useDisplay 1024x768 openbox || return 1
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
  useDisplay 640x480 openbox || return 1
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
  useDisplay 640x480 openbox || return 1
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


# The whole lesson: keys 1 to 9 and then 0, and the settled picture of the
# start screen and of each end pose against its reference picture
# (tests/reference/pose<key>.png; pose0.png is the flat sheet, which 0
# returns to). The program runs with vblank_mode=0, unpaced, so each step
# takes a second or two. Every pose is checked, and all that failed are
# told.
case_lesson() {
  local key failures=() started=$SECONDS
  useDisplay 1024x768 || return 1
  appStart env vblank_mode=0 "${launcher[@]}"
  answerStart "$noKey" && waitForMainWindow || return 1
  lessonPose start 0 || failures+=("start screen: $reason")
  for key in 1 2 3 4 5 6 7 8 9 0; do
    expectRunning || { failures+=("key $key: $reason"); break; }
    holdKey "$key"
    lessonPose "key$key" "$key" || failures+=("key $key: $reason")
  done
  quitWithEsc || failures+=("Esc: $reason")
  if [ ${#failures[@]} -gt 0 ]; then
    reason="${#failures[@]} of 12 checks failed$(printf '\n    %s' "${failures[@]}")"
    return 1
  fi
  echo "    the start screen, 1 to 9 and 0 match their pictures ($((SECONDS - started)) s)"
}

# The settled pose NAME shows the prompt and matches pose<POSE>.png.
lessonPose() {
  local red
  settledShot "lesson-$1" || return 1
  red="$(countColour "lesson-$1" "$promptBox" FF0000)"
  [ "$red" -gt 800 ] || { reason="lesson-$1: $red red prompt pixels"; return 1; }
  matchesReference "lesson-$1" "$root/tests/reference/pose$2.png"
}
