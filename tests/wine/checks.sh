# shellcheck shell=bash disable=SC2154
# The vocabulary of the Wine checks (sourced by tests/wine/run.sh): start and
# end ambrel.exe, read what user32 says about its windows through
# ambrel-probe, press keys and take screenshots through X.
#
# A check function returns non-zero with $reason set; runCase prints one
# line per case and counts it. Expects: exe, probeExe, here, work, and the
# Wine tools and DISPLAY of wine-env.sh.

passed=0
failed=0
reason=""
appPid=""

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

appStart() {
  appStop
  timeout -s TERM -k 5 120 "$here/launch.sh" "$exe" >"$work/app.log" 2>&1 &
  appPid=$!
}

appStop() {
  [ -n "$appPid" ] || return 0
  # Ends every Wine process of the prefix, wherever the program is.
  kill -0 "$appPid" 2>/dev/null && "$wineserverProgram" -k
  wait "$appPid" 2>/dev/null
  appPid=""
}

# The program ends by itself within 15 s with the given exit code.
expectExit() {
  local expected="$1" tries=0 rc
  while kill -0 "$appPid" 2>/dev/null && [ $tries -lt 150 ]; do
    sleep 0.1
    tries=$((tries + 1))
  done
  if kill -0 "$appPid" 2>/dev/null; then
    reason="still running 15 s later"
    appStop
    return 1
  fi
  wait "$appPid"
  rc=$?
  appPid=""
  [ "$rc" -eq "$expected" ] || { reason="exit code $rc, expected $expected"; return 1; }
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
  local style="$1" client="${2:-640 480}" tries=0
  while [ $tries -lt 30 ]; do
    if probe window Ambrel 10000 >"$work/facts" && [ "$(fact style)" = "$style" ]; then
      expectFact title Ambrel || return 1
      # shellcheck disable=SC2053 # a glob on purpose
      [[ "$(fact client)" == $client ]] || { reason="client is \"$(fact client)\", expected \"$client\""; return 1; }
      [ "$style" = popup ] || [ "$(fact window | cut -d' ' -f1,2)" = "0 0" ] ||
        { reason="the window is at $(fact window | cut -d' ' -f1,2), expected 0 0"; return 1; }
      return 0
    fi
    sleep 0.2
    tries=$((tries + 1))
  done
  reason="no $style window \"Ambrel\" (last seen: $(fact style) $(fact window))"
  return 1
}

# The X window of a shown top-level window with exactly this title.
xWindow() {
  local pattern tries=0 id
  pattern="^$(sed 's/[][\.*^$?+(){}|]/\\&/g' <<<"$1")\$"
  while [ $tries -lt 100 ]; do
    id="$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | tail -1)"
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
    tries=$((tries + 1))
  done
  return 1
}

# Focus a window and hold a key for 200 ms: a zero-length tap can fall
# between two of the program's looks at its key table.
holdKeyIn() {
  local title="$1" key="$2" id
  id="$(xWindow "$title")" || { reason="no shown window \"$title\""; return 1; }
  timeout 10 xdotool windowfocus --sync "$id" keydown "$key" sleep 0.2 keyup "$key" ||
    { reason="xdotool could not press $key in \"$title\""; return 1; }
}

answerBox() {
  holdKeyIn "$1" "$2"
}

holdKey() {
  holdKeyIn Ambrel "$1"
}

# The client area (from the last expectWindow) as a picture.
shotClient() {
  local origin size
  origin="$(fact origin)"
  size="$(fact client)"
  import -window root -crop "${size/ /x}+${origin/ /+}" +repage "$1" 2>/dev/null ||
    { reason="no screenshot"; return 1; }
}

samePicture() {
  [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = "0" ]
}

# A screenshot once the picture stands still: the running step has ended.
shotSettled() {
  local out="$1" tries=0
  shotClient "$work/before.png" || return 1
  while [ $tries -lt 60 ]; do
    sleep 0.5
    shotClient "$work/after.png" || return 1
    if samePicture "$work/before.png" "$work/after.png"; then
      mv "$work/after.png" "$out"
      return 0
    fi
    mv "$work/after.png" "$work/before.png"
    tries=$((tries + 1))
  done
  reason="the picture still changed after 30 s"
  return 1
}

# How many pixels inside a box are (about) the given colour.
countColour() {
  local image="$1" box="$2" colour="$3" x0 y0 x1 y1
  read -r x0 y0 x1 y1 <<<"${box//,/ }"
  convert "$image" -crop "$((x1 - x0))x$((y1 - y0))+$x0+$y0" +repage \
    -fuzz 20% -fill magenta -opaque "$colour" +fuzz -fill black +opaque magenta \
    -format '%[fx:int(mean.r * w * h + 0.5)]' info:
}

expectColour() {
  local image="$1" box="$2" colour="$3" least="$4" what="$5" count
  count="$(countColour "$image" "$box" "$colour")"
  [ "${count:-0}" -ge "$least" ] || { reason="$what: $count pixels of $colour in $box, expected $least or more"; return 1; }
}

pixelAt() {
  convert "$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:
}

# The frame of step 0: blue help lines, the red prompt and the white sheet.
expectScene() {
  local image="$1" middle
  expectColour "$image" "$helpBox" "rgb(0,0,255)" 500 "help lines" || return 1
  expectColour "$image" "$promptBox" "rgb(255,0,0)" 100 "prompt" || return 1
  middle="$(pixelAt "$image" "$sheetX" "$sheetY")"
  [ "$middle" = "255,255,255" ] || { reason="the middle of the sheet is $middle, expected white"; return 1; }
}

# Two pictures of the paper agree once the text is blacked out in both: the
# glyphs come from another rasteriser on each platform.
maskText() {
  convert "$1" -fill black -draw "rectangle ${helpBox// /,}" -draw "rectangle ${promptBox// /,}" "$2"
}

expectSimilar() {
  local differing
  maskText "$1" "$work/a.png" && maskText "$2" "$work/b.png" || { reason="cannot read $1 or $2"; return 1; }
  differing="$(compare -metric AE -fuzz 10% "$work/a.png" "$work/b.png" null: 2>&1)"
  [ "${differing%% *}" -le "$poseTolerance" ] 2>/dev/null ||
    { reason="$(basename "$1") differs from $2 in $differing pixels (allowed $poseTolerance)"; return 1; }
}
