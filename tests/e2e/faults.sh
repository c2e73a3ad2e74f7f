# shellcheck shell=bash disable=SC2154
# End-to-end cases of the program under faults (sourced by tests/e2e/run.sh
# beside cases.sh): a backlog of keys while the program is stopped, a key
# pressed at once in a new window, signals while a message box is open, an
# X server without core fonts, no fonts at all, no GL driver, and the X
# server ending while a box is open. Each shows
# what only the real SDL2 path on a real X server shows; they are
# registered for the Linux build in tests/e2e/cases.cmake.

# The program's own process (appPid is the timeout that runs it).
programPid() {
  pgrep -P "$appPid" | head -n 1
}

# No window of this name is left on the X server within 5 s.
noWindowLeft() {
  local name="$1" tries=0
  while [ -n "$(windowsNamed "$name")" ]; do
    [ $tries -lt 50 ] || { reason="a window \"$name\" is still on the screen"; return 1; }
    sleep 0.1
    tries=$((tries + 1))
  done
}

# A line of the program's standard error, as a fixed string.
saysOnStderr() {
  grep -qxF -- "$1" "$work/app.err" || { reason="no line \"$1\" on standard error"; return 1; }
}

# While the program is stopped: Left goes down, COUNT letters are tapped,
# Left comes up, and the further xdotool commands given run; then it goes on.
tapWhileStopped() {
  local count="$1" program taps=() i
  shift
  program="$(programPid)"
  for ((i = 0; i < count; i++)); do
    taps+=(q)
  done
  kill -STOP "$program"
  xdotool keydown Left 2>/dev/null
  xdotool key --delay 0 "${taps[@]}" 2>/dev/null
  xdotool keyup Left "$@" 2>/dev/null
  kill -CONT "$program"
}

# While the program is stopped, the arrow Left goes down, 1,500 other keys
# are tapped, and Left comes up again: every event waits at once when it
# goes on, more than the message queue holds. Left's key-up must not be
# lost behind the others, or the model keeps turning until Left is pressed
# again. (Its key-down and key-up come in one batch of messages, so no
# frame sees Left held: the model does not turn at all.)
case_key-backlog() {
  useDisplay 1024x768 || return 1
  startWindowed || return 1
  tapWhileStopped 1500
  sleep 1
  shotClient after && sleep 0.5 && shotClient later || return 1
  same after later || { reason="the model still turns after Left came up: $reason"; return 1; }
  holdKey Left 0.5
  shotClient turned && differs later turned 2000 "$sheetSpace" || { reason="Left no longer turns the model: $reason"; return 1; }
  quitWithEsc
}

# A backlog beyond what SDL's own event queue holds (65,535 events): while
# the program is stopped, Left goes down, 35,000 letters are tapped, Left
# comes up and 5 is pressed. Nothing may be lost: step 5 starts, and once
# it has ended the model stands still, as Left's key-up came.
case_key-flood() {
  useDisplay 1024x768 || return 1
  startWindowed || return 1
  tapWhileStopped 35000 key 5
  waitFor eval 'shotClient now && ! seesFlatSheet now' || { reason="5 after the backlog started no step"; return 1; }
  settledShot settled || { reason="the model still turns after Left came up: $reason"; return 1; }
  quitWithEsc
}

# A window named NAME other than window OTHER is viewable, looked for as
# fast as X answers (up to 5 s): sets newId.
waitForNewWindow() {
  local name="$1" other="$2" tries=0
  while [ $tries -lt 1000 ]; do
    newId="$(xwininfo -name "$name" 2>/dev/null | awk '/Window id:/ { print $4 }')"
    if [ -n "$newId" ] && [ "$newId" != "$other" ] && xwininfo -id "$newId" 2>/dev/null | grep -q IsViewable; then
      return 0
    fi
    sleep 0.005
    tries=$((tries + 1))
  done
  return 1
}

# A key pressed as soon as F1's new window shows, before SDL has given it
# the keyboard focus (some 200 ms later); three times over, on a 640x480
# screen, where F1 makes a real fullscreen window and back.
case_key-in-new-window() {
  local old round
  useDisplay 640x480 openbox || return 1
  startWindowed || return 1
  for round in 1 2 3; do
    holdKey 0
    shotClient flat$round && seesFlatSheet flat$round || return 1
    old="$(xwininfo -name Ambrel 2>/dev/null | awk '/Window id:/ { print $4 }')"
    xdotool keydown F1 sleep 0.05 keyup F1 2>/dev/null
    waitForNewWindow Ambrel "$old" || { reason="no new window after F1 ($round)"; return 1; }
    # Past the X focus change that follows the window's mapping.
    sleep 0.03
    xdotool keydown 1 sleep 0.2 keyup 1 2>/dev/null
    sleep 0.5
    shotClient one$round || return 1
    seesFlatSheet one$round && { reason="1 pressed at once in F1's new window started no step ($round)"; return 1; }
  done
  quitWithEsc
}

# A signal while a message box waits for its answer ends the program as the
# same signal does while the window is up (TERM and INT as the close box
# does, with 0; HUP and KILL by their default action), and takes the box,
# which SDL shows from a process of its own, with it.
# signal  box                 exit code
signalBoxCases="
TERM      start               0
INT       start               0
HUP       start               129
KILL      start               137
TERM      refused             0
INT       refused             0
HUP       refused             129
"

case_signal-in-box() {
  local signal box code caption program
  useDisplay 1024x768 || return 1
  while read -r signal box code; do
    [ -n "$signal" ] || continue
    appStart "${launcher[@]}"
    caption="Start FullScreen?"
    if [ "$box" = refused ]; then
      # Yes asks for fullscreen, which a 1024x768 Xvfb refuses.
      answerStart Return || return 1
      caption="Ambrel"
    fi
    waitFor findBox "$caption" || { reason="SIG$signal: no box \"$caption\""; return 1; }
    program="$(programPid)"
    kill -"$signal" "$program"
    expectExit "$code" || { reason="SIG$signal in \"$caption\": $reason"; return 1; }
    noWindowLeft "$caption" || { reason="SIG$signal: $reason"; return 1; }
  done <<<"$signalBoxCases"
}

# An X server that accepts the connection and never answers: the program
# gives up after a few seconds with one line naming the display (exit 1),
# and until then TERM and INT end it as the close box does (0), HUP by its
# default action. Each signal comes while the program waits for the answer,
# long before it would give up.
# signal  exit code
silentDisplayCases="
none      1
TERM      0
INT       0
HUP       129
"

case_silent-display() {
  local signal code
  silentDisplayStart || return 1
  while read -r signal code; do
    [ -n "$signal" ] || continue
    appStart "${launcher[@]}"
    if [ "$signal" != none ]; then
      sleep 1
      kill -"$signal" "$(programPid)"
    fi
    expectExit "$code" || { reason="$signal: $reason"; return 1; }
  done <<<"$silentDisplayCases"
  # Given up: one line, and nothing more.
  appStart "${launcher[@]}"
  expectExit 1 || return 1
  saysOnStderr "ambrel: the X server of display $DISPLAY did not answer within 5 s (hung, overloaded, or not served)" ||
    return 1
  [ "$(wc -l <"$work/app.err")" -eq 1 ] || { reason="more than one line on standard error: $(head -c 300 "$work/app.err")"; return 1; }
}

# Xvfb with an empty font path has no core fonts, which SDL's X11 boxes
# need: each box goes to standard error with the answer taken, Escape's.
# Here the start-up question is answered No, and F1's refused-mode question
# No, which closes the program as a set-up failure does.
case_no-core-fonts() {
  mkdir -p "$work/no-fonts"
  useDisplay 1024x768 none -fp "$work/no-fonts" || return 1
  appStart "${launcher[@]}"
  waitForMainWindow || return 1
  saysOnStderr "Start FullScreen?: Would You Like To Run In Fullscreen Mode?" || return 1
  grep -q "^ambrel: message box \"Start FullScreen?\" could not be shown on display $DISPLAY (SDL: .*); answered No\$" \
    "$work/app.err" || { reason="the answer taken to the start-up question is not on standard error"; return 1; }
  holdKey F1
  expectExit 1 || return 1
  grep -q "^ambrel: message box \"Ambrel\" could not be shown on display $DISPLAY (SDL: .*); answered No\$" \
    "$work/app.err" || { reason="the answer taken to the refused-mode question is not on standard error"; return 1; }
  saysOnStderr "ERROR: Program Will Now Close." || return 1
  grep -q "^ambrel: message box \"ERROR\" could not be shown on display .*; answered OK\$" "$work/app.err" ||
    { reason="the answer taken to \"Program Will Now Close.\" is not on standard error"; return 1; }
}

# A fontconfig configuration with no font at all: one line says the text is
# not drawn, and the program goes on with the sheet alone.
case_no-fonts() {
  mkdir -p "$work/fonts"
  cat >"$work/fonts.conf" <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <dir>$work/fonts</dir>
  <cachedir>$work/font-cache</cachedir>
</fontconfig>
EOF
  useDisplay 1024x768 || return 1
  appStart env FONTCONFIG_FILE="$work/fonts.conf" "${launcher[@]}"
  answerStart "$noKey" && waitForMainWindow || return 1
  shotClient bare || return 1
  saysOnStderr "ambrel: font \"Courier New\" bold: fontconfig knows no font; text is not drawn" || return 1
  [ "$(countColour bare "$helpBox" 0000FF)" -eq 0 ] || { reason="help lines drawn with no font"; return 1; }
  [ "$(countColour bare "$sheetInside" FFFFFF)" -eq $((216 * 216)) ] || { reason="no sheet"; return 1; }
  quitWithEsc
}

# No GL driver (LIBGL_DRIVERS_PATH pointing nowhere): GLX refuses the
# context, and the program says so in its box and on standard error, and
# ends with exit code 1. First the box itself, answered; then on an X
# server whose boxes cannot be shown, so that its text is on standard error.
case_no-gl-driver() {
  mkdir -p "$work/no-fonts" "$work/no-drivers"
  useDisplay 1024x768 || return 1
  appStart env LIBGL_DRIVERS_PATH="$work/no-drivers" "${launcher[@]}"
  answerStart "$noKey" && answerBox ERROR Return || return 1
  expectExit 1 || return 1
  grep -q "^ambrel: cannot create the OpenGL context: " "$work/app.err" ||
    { reason="no reason for the failed context on standard error"; return 1; }
  noWindowLeft Ambrel || return 1
  displayStop
  useDisplay 1024x768 none -fp "$work/no-fonts" || return 1
  appStart env LIBGL_DRIVERS_PATH="$work/no-drivers" "${launcher[@]}"
  expectExit 1 || return 1
  saysOnStderr "ERROR: Can't Create A GL Rendering Context." || return 1
}

# The X server ends while a message box waits for its answer (the start-up
# question, shown from a process of the program's own; the refused-mode
# question, from SDL's), or while the window is up: one line says the
# display was lost, with exit code 1, and no box is written out instead.
# The refused-mode question comes after the line that says why the mode
# was refused, while the server was there.
# at         lines before it
displayLostCases="
start       0
refused     1
window      0
"

case_display-lost() {
  local at before lost
  while read -r at before; do
    [ -n "$at" ] || continue
    useDisplay 1024x768 || return 1
    appStart "${launcher[@]}"
    case "$at" in
      start) waitFor findBox "Start FullScreen?" || { reason="$at: no start-up question"; return 1; } ;;
      refused) answerStart Return && waitFor findBox Ambrel || { reason="$at: no refused-mode question"; return 1; } ;;
      window) startWindowed || { reason="$at: $reason"; return 1; } ;;
    esac
    lost="ambrel: lost the X server of display $DISPLAY (it ended, or the connection to it broke)"
    kill "$xvfbPid"
    wait "$xvfbPid" 2>/dev/null
    expectExit 1 || { reason="$at: $reason"; return 1; }
    [ "$(tail -n 1 "$work/app.err")" = "$lost" ] && [ "$(wc -l <"$work/app.err")" -eq $((before + 1)) ] ||
      { reason="$at: standard error is not $before line(s) and then \"$lost\": $(head -c 600 "$work/app.err")"; return 1; }
    displayStop
  done <<<"$displayLostCases"
}
