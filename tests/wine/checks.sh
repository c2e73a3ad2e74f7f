# shellcheck shell=bash disable=SC2154
# The vocabulary of the Wine checks (sourced by tests/wine/run.sh): that of
# the end-to-end checks (tests/e2e/lib.sh: X servers, the program run through
# a launcher, boxes answered and keys held through X, screenshots and
# pixels), plus what user32 says about ambrel.exe's windows through
# ambrel-probe, and the comparison of poses with the reference pictures.
#
# A check function returns non-zero with $reason set; runCase prints one
# line per case and counts it. Expects: root, exe, probeExe, here, work,
# shots, and the Wine tools of wine-env.sh.

. "$root/tests/e2e/lib.sh"

# Wine's windows, which no window manager handles, are given the X focus
# before each key (see holdKey in tests/e2e/lib.sh).
export E2E_FOCUS_KEYS=1

passed=0
failed=0

# Client-area boxes (x0,y0 x1,y1) of the four help lines and of the prompt,
# and the middle of the flat sheet, in a 640x480 client area.
helpBox="24,18 480,126"
promptBox="168,434 612,474"
sheetX=320
sheetY=298
# Differing pixels allowed between two pictures of one pose once the text
# is masked. Under Wine on this Mesa they are the same to a pixel or so; a
# fold placed a tenth of a unit (about a pixel) off moves hundreds.
poseTolerance=40

runCase() {
  local name="$1" began=$SECONDS
  shift
  reason=""
  if "$@"; then
    echo "PASS $name ($((SECONDS - began)) s)"
    passed=$((passed + 1))
  else
    echo "FAIL $name: ${reason:-failed} ($((SECONDS - began)) s)"
    failed=$((failed + 1))
  fi
}

summary() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}

# ambrel.exe through the launcher; a program left from a failed case is
# gone first, so that only one window "Ambrel" is ever on the display.
wineAppStart() {
  if [ -n "$appPid" ]; then
    appStop
    wineSettle 20
  fi
  appStart "$here/launch.sh" "$exe"
}

# Every Wine process has ended before the X server goes.
wineDisplayStop() {
  wineSettle 20
  displayStop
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

# A screenshot (NAME in the shots folder) once the picture stands still:
# the running step has ended.
shotSettled() {
  local name="$1" tries=0
  shotClient "$name" || return 1
  while [ $tries -lt 60 ]; do
    sleep 0.5
    shotClient "$name-again" || return 1
    if [ "$(differingPixels "$name" "$name-again")" -eq 0 ]; then
      rm -f "$shots/$name-again.png"
      return 0
    fi
    mv "$shots/$name-again.png" "$shots/$name.png"
    tries=$((tries + 1))
  done
  reason="the picture still changed after 30 s"
  return 1
}

expectColour() {
  local name="$1" box="$2" hex="$3" least="$4" what="$5" count
  count="$(countColour "$name" "$box" "$hex")"
  [ "${count:-0}" -ge "$least" ] || { reason="$what: $count pixels of #$hex in $box, expected $least or more"; return 1; }
}

# The frame of step 0: blue help lines, the red prompt and the white sheet.
expectScene() {
  local name="$1" middle
  expectColour "$name" "$helpBox" 0000FF 500 "help lines" || return 1
  expectColour "$name" "$promptBox" FF0000 100 "prompt" || return 1
  middle="$(pixelAt "$name" "$sheetX" "$sheetY")"
  [ "$middle" = FFFFFF ] || { reason="the middle of the sheet is #$middle, expected white"; return 1; }
}

# Two pictures (files) of the paper agree once the text is blacked out in
# both: the glyphs come from another rasteriser on each platform.
maskText() {
  convert "$1" -fill black -draw "rectangle ${helpBox// /,}" -draw "rectangle ${promptBox// /,}" "$2"
}

expectSimilar() {
  local differing
  maskText "$1" "$work/masked-a.png" && maskText "$2" "$work/masked-b.png" ||
    { reason="cannot read $1 or $2"; return 1; }
  differing="$(compare -metric AE -fuzz 10% "$work/masked-a.png" "$work/masked-b.png" null: 2>&1)"
  [ "${differing%% *}" -le "$poseTolerance" ] 2>/dev/null ||
    { reason="$(basename "$1") differs from $2 in $differing pixels (allowed $poseTolerance)"; return 1; }
}
