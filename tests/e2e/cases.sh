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
# signals (signals), windows that no window manager handles
# (minimize-restore, resize), and on a 640x480 screen a framed window that Windows cuts down to the screen's height (fullscreen;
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
# same picture, the start screen and step 3's end.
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
  # The window after F1 draws a step's end as the first window does (its
  # GL context may be the last one's, handed out again as new).
  holdKey 3
  settledShot full-pose3 && matchesReference full-pose3 "$root/tests/reference/pose3.png" || return 1
  holdKey F1
  waitFor eval 'findMainWindow && ! isFullscreen' || { reason="no window after the second F1"; return 1; }
  sleep 0.5
  shotClient windowed-pose3 && same windowed-pose3 full-pose3 "$visible" || return 1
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

# --- The learner's pace ------------------------------------------------------------------

# The pace line: how many of its blue pixels shot NAME shows.
paceLinePixels() {
  countColour "$1" "$paceBox" 0000FF
}

# Taps, each key's press and release sent at once: a frame sees each tap
# as the key held (taps that wait together for one frame are seen one after
# another, a frame apart).
# A tap of 1 starts step 1, taps of Left turn the view, a tap of R resets
# it, a tap of Esc quits.
case_tap() {
  useDisplay 1024x768 || return 1
  startWindowed && shotClient start || return 1
  tapKeys 1
  shotClient one && differs start one 40 "$promptBox" || return 1
  holdKey 0
  tapKeys Left Left Left Left Left Left Left Left Left Left
  shotClient turned && differs start turned 100 "$sheetSpace" || return 1
  tapKeys r
  shotClient reset && same start reset || return 1
  tapKeys Escape
  expectExit 0
}

# Paused in the middle of step 5 (503 ticks, over 8 s), two shots a second
# apart are the same, the line below the help lines says so, and the view
# still turns and resets; Space goes on.
case_pause() {
  local blue
  useDisplay 1024x768 || return 1
  startWindowed && shotClient start || return 1
  holdKey 5
  holdKey space
  shotClient paused && sleep 1 && shotClient second || return 1
  same paused second || return 1
  blue="$(paceLinePixels second)"
  [ "$blue" -gt 300 ] || { reason="second: $blue blue pixels in the pace line"; return 1; }
  blue="$(paceLinePixels start)"
  [ "$blue" -eq 0 ] || { reason="start: $blue blue pixels where the pace line goes"; return 1; }
  holdKey Left 0.5
  shotClient turned && differs second turned 1000 "$sheetSpace" || return 1
  holdKey r
  shotClient reset && same second reset || return 1
  holdKey space
  sleep 0.5
  shotClient going && differs reset going 100 "$sheetSpace" || return 1
  blue="$(paceLinePixels going)"
  [ "$blue" -eq 0 ] || { reason="going: $blue blue pixels where the pace line was"; return 1; }
  quitWithEsc
}

# Paused on the sheet, 6 sets up step 6 at its first tick; 33 taps of .
# bring it to tick 34, the picture pose6-tick34.png; two ticks forward and
# two back give the very same picture; Backspace sets up step 5, paused.
case_scrub() {
  local taps=() i
  useDisplay 1024x768 || return 1
  startWindowed || return 1
  holdKey space
  holdKey 6
  for i in $(seq 33); do
    taps+=(period)
  done
  tapKeys "${taps[@]}"
  shotClient tick34 && withoutPaceLine tick34 || return 1
  matchesReference tick34-unpaced "$root/tests/reference/pose6-tick34.png" || return 1
  tapKeys period period
  shotClient tick36 && differs tick34 tick36 40 "$sheetSpace" || return 1
  tapKeys comma comma
  shotClient back && same tick34 back || return 1
  holdKey BackSpace
  shotClient five && sleep 0.5 && shotClient five-later || return 1
  differs back five 40 "$promptBox" && same five five-later || return 1
  quitWithEsc
}

# Slowed twice, step 3 (226 ticks: 3.8 s at the normal speed, 7.5 s at half
# of it, 15 s at a quarter) is still playing 11 s after it started, so it
# runs slower than half speed; sped up twice, it ends on its pose. (That its
# ticks take exactly four frames each is counted frame by frame in the
# controller's tests; frames come no faster than 60 a second, so a busy
# machine can only make the step slower, never end it early.)
case_slow() {
  local blue
  useDisplay 1024x768 || return 1
  startWindowed || return 1
  holdKey minus
  holdKey KP_Subtract
  holdKey 3
  sleep 10
  shotClient slow && sleep 1 && shotClient slower || return 1
  blue="$(paceLinePixels slow)"
  [ "$blue" -gt 200 ] || { reason="slow: $blue blue pixels in the pace line"; return 1; }
  differs slow slower 20 "$sheetSpace" || return 1
  withoutPaceLine slower
  ! matchesReference slower-unpaced "$root/tests/reference/pose3.png" 2>/dev/null ||
    { reason="step 3 had ended 11 s after it started at a quarter of its speed"; return 1; }
  holdKey equal
  holdKey KP_Add
  settledShot ended && matchesReference ended "$root/tests/reference/pose3.png" || return 1
  quitWithEsc
}

# 60 ticks a second on any display: step 5 (503 ticks) is still playing
# 1.5 s after it started, however fast the frames are drawn (unpaced, as
# with vblank_mode=0, it is over in well under a second), and then ends on
# its pose.
case_pacing() {
  useDisplay 1024x768 || return 1
  startWindowed || return 1
  holdKey 5
  sleep 1
  shotClient early || return 1
  ! matchesReference early "$root/tests/reference/pose5.png" 2>/dev/null ||
    { reason="step 5 had ended 1.5 s after it started"; return 1; }
  settledShot ended && matchesReference ended "$root/tests/reference/pose5.png" || return 1
  quitWithEsc
}

# A drag with the left button turns the model as the arrows do, a degree
# per 2 pixels: step 9 played to its end, then dragged 80 pixels left and
# 50 up, is the picture of its end pose with Left held 40 ticks and Up 25
# (pose9-yaw40-pitch25.png); a click without movement changes nothing.
case_drag() {
  local x y
  useDisplay 1024x768 || return 1
  startWindowed || return 1
  holdKey 9
  settledShot ended || return 1
  x=$((winX + 320))
  y=$((winY + 240))
  xdotool mousemove "$x" "$y" click 1 2>/dev/null
  sleep 0.3
  shotClient clicked && same ended clicked || return 1
  xdotool mousedown 1 mousemove "$((x - 80))" "$((y - 50))" mouseup 1 2>/dev/null
  sleep 0.5
  shotClient dragged && matchesReference dragged "$root/tests/reference/pose9-yaw40-pitch25.png" || return 1
  holdKey r
  shotClient reset && same ended reset || return 1
  quitWithEsc
}

# Every key that went down comes up: Left held, then a modifier pressed,
# Left let go, the modifier let go (with Alt the release is a system
# key-up); or Left let go while the keyboard focus is on another window.
# Each time the model turns while Left is held and stands still after.
# modifier   (none: the focus goes to the root window for the release)
heldArrowCases="
Alt_L
Control_L
Super_L
none
"

case_held-arrow() {
  local modifier root
  useDisplay 1024x768 || return 1
  startWindowed && shotClient start || return 1
  root="$(xwininfo -root | awk '/Window id:/ { print $4 }')"
  while read -r modifier; do
    [ -n "$modifier" ] || continue
    focusForKeys
    if [ "$modifier" = none ]; then
      xdotool keydown Left sleep 0.3 2>/dev/null
      timeout 5 xdotool windowfocus "$root" 2>/dev/null
      sleep 0.2
      xdotool keyup Left 2>/dev/null
    else
      xdotool keydown Left sleep 0.3 keydown "$modifier" sleep 0.1 keyup Left sleep 0.1 keyup "$modifier" 2>/dev/null
    fi
    sleep 0.3
    shotClient "$modifier-after" && sleep 0.5 && shotClient "$modifier-later" || return 1
    differs start "$modifier-after" 1000 "$sheetSpace" || { reason="$modifier: Left did not turn the model: $reason"; return 1; }
    same "$modifier-after" "$modifier-later" || { reason="$modifier: the model still turns after Left came up: $reason"; return 1; }
    if [ "$modifier" = none ]; then
      # The focus back, as a click into the window gives it (a click turns
      # nothing); with no window manager to do that, given outright too.
      timeout 5 xdotool windowfocus --sync "$winId" 2>/dev/null
      xdotool mousemove "$((winX + 320))" "$((winY + 240))" click 1 2>/dev/null
      sleep 0.3
    fi
    holdKey r
    shotClient "$modifier-reset" && same start "$modifier-reset" || { reason="$modifier: R did not reset the view: $reason"; return 1; }
  done <<<"$heldArrowCases"
  quitWithEsc
}

# A quick flick of the pointer out of the window with the left button
# held, and then a drag inside it: the drag turns the model as the arrows
# do. Step 9 played to its end, flicked, reset with R, then dragged 80
# pixels right and 50 down, is the picture of its end pose with Right held
# 40 ticks and Down 25 (pose9-yaw-40-pitch-25.png).
case_flick-then-drag() {
  local x y
  useDisplay 1024x768 || return 1
  startWindowed || return 1
  holdKey 9
  settledShot ended || return 1
  xdotool mousemove "$winX" "$((winY + 200))" 2>/dev/null
  sleep 0.1
  xdotool mousedown 1 mousemove 1023 "$((winY + 200))" mouseup 1 2>/dev/null
  sleep 0.3
  holdKey r
  shotClient reset && same ended reset || return 1
  x=$((winX + 320))
  y=$((winY + 240))
  xdotool mousemove "$x" "$y" sleep 0.1 mousedown 1 mousemove "$((x + 40))" "$((y + 25))" \
    mousemove "$((x + 80))" "$((y + 50))" mouseup 1 2>/dev/null
  sleep 0.5
  shotClient dragged && matchesReference dragged "$root/tests/reference/pose9-yaw-40-pitch-25.png" || return 1
  quitWithEsc
}

# --- Words, phases, the paper's sides, the guided view, remembered settings -----------

# How many rows, from the bottom, of column 2 of shot NAME (HEIGHT high,
# 480 unless told) are not black: the caption band's height, where no
# paper reaches the window's left edge.
bandRows() {
  convert "$shots/$1.png" -crop "1x${2:-480}+2+0" +repage txt:- 2>/dev/null |
    awk '/^#/ { next } !/#000000/ { n++ } END { print n + 0 }'
}

# Pixels in box "x0,y0 x1,y1" of shot NAME for which the ImageMagick
# expression EXPR (of r, g, b in 0..1) holds.
pixelsWhere() {
  local x0 y0 x1 y1
  read -r x0 y0 x1 y1 <<<"${2//,/ }"
  convert "$shots/$1.png" -crop "$((x1 - x0))x$((y1 - y0))+$x0+$y0" +repage -fx "$3" \
    -format "%[fx:round(mean*w*h)]" info: 2>/dev/null || echo "(no picture $1)"
}

# The paper's coloured side, kami red (230, 90, 80): neither the white
# paper, nor the black outlines, nor the prompt's pure red.
kamiRed="r > 0.75 && g > 0.2 && g < 0.5 && b < 0.5"

# The contrast ratio of two colours RRGGBB, as WCAG 2 reckons it, times 10.
contrastTenths() {
  awk -v a="$1" -v b="$2" '
    function channel(hex, i,  v) { v = ("0x" substr(hex, i, 2)) + 0; v /= 255
      return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ^ 2.4 }
    function luminance(hex) { return 0.2126 * channel(hex, 1) + 0.7152 * channel(hex, 3) + 0.0722 * channel(hex, 5) }
    BEGIN { la = luminance(a); lb = luminance(b); if (la < lb) { t = la; la = lb; lb = t }
            print int(10 * (la + 0.05) / (lb + 0.05)) }'
}

# C shows the band across the bottom: white text on a dark band at 4.5:1
# and more, the prompt still red in its place, the frame above the band as
# it was; C again takes it away.
case_captions() {
  local rows white red background tenths
  useDisplay 1024x768 || return 1
  startWindowed && shotClient start || return 1
  [ "$(bandRows start)" -eq 0 ] || { reason="start: a band without C"; return 1; }
  holdKey c
  shotClient band || return 1
  rows="$(bandRows band)"
  [ "$rows" -gt 60 ] && [ "$rows" -lt 200 ] || { reason="band: $rows rows high"; return 1; }
  same start band "0,0 640,$((480 - rows - 1))" || return 1
  white="$(countColour band "0,$((480 - rows)) 640,480" FFFFFF)"
  [ "$white" -gt 400 ] || { reason="band: $white white text pixels"; return 1; }
  red="$(pixelsWhere band "$promptBox" "r > 0.9 && g < 0.25 && b < 0.25")"
  [ "$red" -gt 800 ] || { reason="band: $red red prompt pixels"; return 1; }
  background="$(pixelAt band 2 477)"
  tenths="$(contrastTenths FFFFFF "$background")"
  [ "$tenths" -ge 45 ] || { reason="band: text on $background has a contrast of $tenths/10"; return 1; }
  echo "    a band of $rows rows, $white text pixels, contrast $tenths/10 on $background"
  holdKey c
  shotClient off && same start off || return 1
  quitWithEsc
}

# A bigger window has a taller band with more text pixels (a bigger face).
case_caption-size() {
  local rows bigRows white bigWhite
  useDisplay 1024x768 openbox || return 1
  appStart "${launcher[@]}" --captions
  answerStart "$noKey" && waitForMainWindow || return 1
  waitFor eval 'findMainWindow && [ "$winY" -gt 0 ]' || true
  sleep 0.5
  shotClient small || return 1
  rows="$(bandRows small)"
  white="$(countColour small "0,$((480 - rows)) 640,480" FFFFFF)"
  timeout 5 xdotool windowsize --sync "$winId" 960 720 2>/dev/null
  waitFor findMainWindow 960 720 || { reason="no 960x720 window after the resize"; return 1; }
  sleep 0.5
  shotClient big 960 720 || return 1
  bigRows="$(bandRows big 720)"
  bigWhite="$(countColour big "0,$((720 - bigRows)) 960,720" FFFFFF)"
  [ "$rows" -gt 60 ] && [ "$bigRows" -gt $((rows * 13 / 10)) ] ||
    { reason="the band is $rows rows at 640x480 and $bigRows at 960x720"; return 1; }
  [ "$bigWhite" -gt $((white * 3 / 2)) ] ||
    { reason="$white text pixels at 640x480 and $bigWhite at 960x720"; return 1; }
  echo "    $rows rows and $white text pixels at 640x480, $bigRows and $bigWhite at 960x720"
  quitWithEsc
}

# P at the end of step 3, whose pieces all show the coloured side: the
# paper turns kami red, its outlines stay black; P again gives the white
# paper back. The flat sheet lies white side up: P shows no colour there.
case_paper-sides() {
  local coloured
  useDisplay 1024x768 || return 1
  startWindowed || return 1
  holdKey p
  shotClient sheet && seesFlatSheet sheet || return 1
  holdKey p
  holdKey 3
  settledShot plain || return 1
  coloured="$(pixelsWhere plain "$sheetSpace" "$kamiRed")"
  [ "$coloured" -eq 0 ] || { reason="plain: $coloured coloured pixels without P"; return 1; }
  holdKey p
  shotClient coloured || return 1
  coloured="$(pixelsWhere coloured "$sheetSpace" "$kamiRed")"
  [ "$coloured" -gt 8000 ] || { reason="coloured: $coloured coloured pixels with P"; return 1; }
  [ "$(countColour coloured "$sheetSpace" 000000)" -eq "$(countColour plain "$sheetSpace" 000000)" ] ||
    { reason="the black pixels (outlines, background) differ with P"; return 1; }
  echo "    $coloured pixels of the coloured side at step 3's end"
  holdKey p
  shotClient white && same plain white || return 1
  quitWithEsc
}

# Paused at the start of 3c (PageDown twice from step 3's start), V turns
# the model to the view of 3c's panel; played on, the phase ends and the
# view comes back: step 3's end pose as the reference shows it.
case_guided-view() {
  useDisplay 1024x768 || return 1
  startWindowed || return 1
  holdKey space
  holdKey 3
  holdKey Next
  holdKey Next
  sleep 0.6
  shotClient plain || return 1
  holdKey v
  sleep 1
  shotClient guided && differs plain guided 1000 "$sheetSpace" || return 1
  holdKey space
  settledShot ended || return 1
  matchesReference ended "$root/tests/reference/pose3.png" || return 1
  quitWithEsc
}

# Where the program keeps its settings in this run: XDG_CONFIG_HOME under
# $work on Linux, %APPDATA% of the Wine prefix for the Windows build.
settingsFolder() {
  if [[ "${launcher[*]}" == *launch.sh* ]]; then
    echo "$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Ambrel"
  else
    echo "$work/config/ambrel"
  fi
}

startWithSettings() {
  appStart env XDG_CONFIG_HOME="$work/config" "${launcher[@]}" "$@"
  answerStart "$noKey" && waitForMainWindow || return 1
  sleep 0.5
}

# A settings file that turns everything on is honoured; with --no-settings
# the frame is the plain start screen; a corrupt file is said in one line
# and ignored, and left as it was; a switch writes the file whole.
case_settings() {
  local folder file rows
  folder="$(settingsFolder)"
  file="$folder/settings.ini"
  useDisplay 1024x768 || return 1
  mkdir -p "$folder" && printf 'captions = on\npaper = red\nguided-view = on\n' >"$file" || return 1
  cp "$file" "$work/written.ini"
  startWithSettings && shotClient remembered || return 1
  rows="$(bandRows remembered)"
  [ "$rows" -gt 60 ] || { reason="remembered: a band of $rows rows"; return 1; }
  quitWithEsc || return 1
  cmp -s "$file" "$work/written.ini" || { reason="the file changed though nothing was switched"; return 1; }

  startWithSettings --no-settings && shotClient ignored || return 1
  seesFlatSheet ignored && [ "$(bandRows ignored)" -eq 0 ] || { reason="--no-settings: ${reason:-a band}"; return 1; }
  quitWithEsc || return 1

  printf 'captions = maybe\n' >"$file"
  cp "$file" "$work/corrupt.ini"
  startWithSettings && shotClient corrupt || return 1
  seesFlatSheet corrupt && [ "$(bandRows corrupt)" -eq 0 ] || { reason="corrupt: ${reason:-a band}"; return 1; }
  quitWithEsc || return 1
  tr -d '\r' <"$work/app.err" | grep -q "^ambrel: .*settings.ini: line 1: captions is \"maybe\", not on or off" ||
    { reason="corrupt: no line on it: $(head -c 300 "$work/app.err")"; return 1; }
  cmp -s "$file" "$work/corrupt.ini" || { reason="the corrupt file was overwritten"; return 1; }

  startWithSettings || return 1
  holdKey c
  quitWithEsc || return 1
  tr -d '\r' <"$file" | grep -qx "captions = on" || { reason="after C: $(tr '\n' ' ' <"$file")"; return 1; }
  [ "$(find "$folder" -type f | wc -l)" -eq 1 ] || { reason="files beside settings.ini: $(ls "$folder")"; return 1; }
  rm -rf "$folder"
}
