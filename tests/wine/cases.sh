# shellcheck shell=bash disable=SC2154
# What the checks of the Windows build under Wine add to the end-to-end
# vocabulary (sourced by tests/wine/run.sh after tests/e2e/lib.sh and
# tests/e2e/cases.sh): the answers and focus a Windows program wants, what
# user32 says about ambrel.exe's windows through ambrel-probe, and the cases
# that read it. Expects: probeExe, and the Wine tools of wine-env.sh.

# A Windows Yes/No box answers No to N; Wine's windows need the X focus
# given back after a box closes; the glyphs come from GDI, not FreeType.
noKey=n
focusKeys=yes
maskText=yes

# Every Wine process of the prefix has ended (the program, its boxes, the
# probe) before the X server goes or the next run starts.
appSettle() {
  wineSettle 20
}

probe() {
  timeout 30 "$wine64Program" "$probeExe" "$@" </dev/null 2>>"$work/probe.log"
}

# A fact of the last probe report kept in $work/facts.
# (Wine's console ends the probe's lines with CR LF.)
fact() {
  tr -d '\r' <"$work/facts" | sed -n "s/^$1: //p"
}

expectFact() {
  local actual
  actual="$(fact "$1")"
  [ "$actual" = "$2" ] || { reason="$1 is \"$actual\", expected \"$2\""; return 1; }
}

expectBox() {
  local caption="$1" text="$2" buttons="$3"
  probe box "$caption" 15000 >"$work/facts" || { reason="no message box \"$caption\""; return 1; }
  expectFact caption "$caption" && expectFact text "$text" && expectFact buttons "$buttons"
}

# The render window, waited for until it has the given style (popup or
# overlapped), with a client area of the given size (a glob, 640x480 unless
# told); its facts stay in $work/facts.
expectWindow() {
  local style="$1" client="${2:-640 480}" deadline=$((SECONDS + 15))
  while [ $SECONDS -lt $deadline ]; do
    if probe window Ambrel 2000 >"$work/facts" && [ "$(fact style)" = "$style" ]; then
      expectFact title Ambrel || return 1
      # shellcheck disable=SC2053 # a glob on purpose
      [[ "$(fact client)" == $client ]] || { reason="client is \"$(fact client)\", expected \"$client\""; return 1; }
      [ "$style" = popup ] || [ "$(fact window | cut -d' ' -f1,2)" = "0 0" ] ||
        { reason="the window is at $(fact window | cut -d' ' -f1,2), expected 0 0"; return 1; }
      return 0
    fi
    sleep 0.2
  done
  reason="no $style window \"Ambrel\" within 15 s (last seen: $(fact style) $(fact window))"
  return 1
}

# --- The cases that read what user32 says --------------------------------------------

# The start-up question's caption, text and buttons; No gives a framed
# window at the screen's top left with a 640x480 client area.
case_question-texts() {
  useDisplay 1024x768 || return 1
  appStart "${launcher[@]}"
  expectBox "Start FullScreen?" "Would You Like To Run In Fullscreen Mode?" "Yes No" || return 1
  answerBox "Start FullScreen?" "$noKey" && expectWindow overlapped || return 1
  holdKey Escape && expectExit 0
}

# A real click on the close box where the window says it is: with no
# window manager Wine draws the caption itself.
case_caption-close() {
  local x y
  useDisplay 1024x768 || return 1
  appStart "${launcher[@]}"
  answerBox "Start FullScreen?" "$noKey" && expectWindow overlapped || return 1
  read -r x y <<<"$(fact closebox)"
  [ -n "$y" ] || { reason="the window reports no close box"; return 1; }
  xdotool mousemove "$x" "$y" sleep 0.1 mousedown 1 sleep 0.2 mouseup 1
  expectExit 0
}

# On a screen without a 640x480 mode: the refused-mode question (its text
# as the program has it), Yes opens windowed and the display mode stays;
# then, in a second run, No gives "Program Will Now Close." and exit code 1.
case_refused-texts() {
  useDisplay 1024x768 || return 1
  appStart "${launcher[@]}"
  answerBox "Start FullScreen?" Return || return 1
  expectBox Ambrel "The Rrquested Fullscreen Mode Is Not Supported By\\nYour Video Card. Use Windowed Mode Instead?" \
    "Yes No" || return 1
  answerBox Ambrel Return && expectWindow overlapped || return 1
  probe display >"$work/facts" && expectFact display "1024 768 32" || return 1
  holdKey Escape && expectExit 0 || return 1

  appStart "${launcher[@]}"
  answerBox "Start FullScreen?" Return && answerBox Ambrel "$noKey" || return 1
  expectBox ERROR "Program Will Now Close." OK || return 1
  answerBox ERROR Return && expectExit 1
}

# On a 640x480 screen fullscreen is real: a popup over the whole screen in
# a 640x480 mode. F1 switches to windowed: a framed 640x480 client area
# does not fit, and Windows (and so Wine) cuts a new window down to the
# largest size a user could drag it to, the screen plus the frame, so the
# client is as wide but less tall. F1 again gives the popup back.
case_fullscreen-switch() {
  useDisplay 640x480 || return 1
  appStart "${launcher[@]}"
  answerBox "Start FullScreen?" Return || return 1
  expectWindow popup && expectFact window "0 0 640 480" || return 1
  probe display >"$work/facts" && expectFact display "640 480 32" || return 1
  expectWindow popup && shotClient fullscreen && seesFlatSheet fullscreen || return 1
  holdKey F1 && expectWindow overlapped "640 4[0-7][0-9]" || return 1
  holdKey F1 && expectWindow popup && expectFact window "0 0 640 480" || return 1
  holdKey Escape && expectExit 0
}
