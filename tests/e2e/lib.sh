# shellcheck shell=bash
# The vocabulary of the end-to-end checks (sourced by tests/e2e/run.sh and
# tests/wine/run.sh): X servers and a window manager, the program run
# through a launcher, its windows as X sees them, real key events,
# screenshots, pixel probes and the comparison with reference pictures, and
# runCases, which runs cases one by one, each on its own X server.
#
# Functions that check something return non-zero with $reason set.

reason=""

# What differs between the builds, set by the runner that sources this
# (tests/wine/cases.sh for the Windows build under Wine):
# the key that answers No to a Yes/No box: Escape in our SDL2 layer; a
# Windows Yes/No box has no Cancel for Escape (Wine's even closes as Cancel,
# which is not No), so there it is n, the mnemonic of "&No";
noKey=Escape
# whether holdKey gives the main window the X focus first, as a click into
# it would: Wine's windows, which no window manager handles, keep the focus
# only until another window of the display closes;
focusKeys=""
# whether reference comparisons black out the text: the glyphs of another
# platform come from another rasteriser.
maskText=""

# --- X servers and the window manager ------------------------------------------

xvfbPid=""
openboxPid=""

# Start Xvfb on a free display number with one 24-bit screen of the given
# size (WIDTHxHEIGHT), and any further Xvfb options, and export DISPLAY.
# With -noreset: by default an X server resets when its last client leaves,
# and a program that connects meanwhile (the window after the start-up
# box, the next run of a case) loses its connection.
displayStart() {
  local screen="$1" numberFile tries=0 log=/dev/null
  shift
  [ -z "${work:-}" ] || log="$work/xvfb.log"
  numberFile="$(mktemp)"
  Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp -noreset "$@" 3>"$numberFile" >/dev/null 2>"$log" &
  xvfbPid=$!
  while [ ! -s "$numberFile" ] && [ $tries -lt 100 ] && kill -0 "$xvfbPid" 2>/dev/null; do
    sleep 0.1
    tries=$((tries + 1))
  done
  if [ ! -s "$numberFile" ]; then
    rm -f "$numberFile"
    displayStop
    return 1
  fi
  export DISPLAY=":$(head -n 1 "$numberFile")"
  rm -f "$numberFile"
}

# The X server a case runs on, with the window manager it names (openbox
# or none) and any further Xvfb options (say, -fp for its fonts). A case
# asks for it first; runCases stops it after the case.
useDisplay() {
  local screen="$1" manager="${2:-none}"
  shift $(($# < 2 ? $# : 2))
  displayStart "$screen" "$@" || { reason="could not start Xvfb $screen $*"; return 1; }
  case "$manager" in
    none) ;;
    openbox) windowManagerStart || { reason="openbox did not start"; return 1; } ;;
    *) reason="no window manager \"$manager\""; return 1 ;;
  esac
}

# A display whose X server accepts connections and never answers (a hung
# server, a dead SSH tunnel): socat listens on the socket of a free display
# number, takes what a client sends, and sends nothing back. Exports DISPLAY.
silentPid=""
silentSocket=""
silentDisplayStart() {
  local number tries=0
  mkdir -p /tmp/.X11-unix
  for number in $(seq 150 250); do
    [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ] ||
      grep -q "@/tmp/.X11-unix/X$number\$" /proc/net/unix && continue
    silentSocket="/tmp/.X11-unix/X$number"
    socat -u "UNIX-LISTEN:$silentSocket,fork" OPEN:/dev/null 2>/dev/null &
    silentPid=$!
    while [ ! -S "$silentSocket" ] && [ $tries -lt 100 ] && kill -0 "$silentPid" 2>/dev/null; do
      sleep 0.05
      tries=$((tries + 1))
    done
    [ -S "$silentSocket" ] || { reason="socat did not listen on $silentSocket"; return 1; }
    export DISPLAY=":$number"
    return 0
  done
  reason="no free display number for a silent X server"
  return 1
}

displayStop() {
  if [ -n "$silentPid" ]; then
    # socat and the processes it forked for each connection.
    pkill -P "$silentPid" 2>/dev/null
    kill "$silentPid" 2>/dev/null
    wait "$silentPid" 2>/dev/null
    rm -f "$silentSocket"
  fi
  silentPid=""
  windowManagerStop
  if [ -n "$xvfbPid" ]; then
    kill "$xvfbPid" 2>/dev/null
    wait "$xvfbPid" 2>/dev/null
  fi
  xvfbPid=""
  unset DISPLAY
}

windowManagerStart() {
  local tries=0
  openbox --sm-disable >/dev/null 2>&1 &
  openboxPid=$!
  # Running once it has named itself on the root window.
  while ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
    if [ $tries -ge 100 ] || ! kill -0 "$openboxPid" 2>/dev/null; then
      windowManagerStop
      return 1
    fi
    sleep 0.1
    tries=$((tries + 1))
  done
}

windowManagerStop() {
  [ -n "$openboxPid" ] || return 0
  kill "$openboxPid" 2>/dev/null
  wait "$openboxPid" 2>/dev/null
  openboxPid=""
  xprop -root -remove _NET_SUPPORTING_WM_CHECK 2>/dev/null
}

# --- The program ------------------------------------------------------------------

appPid=""

# Run the launcher command (the program and its arguments) in the
# background, with no standard input; a modal box ignores TERM, so the
# last resort is KILL.
appStart() {
  appStop
  timeout -s KILL 60 "$@" </dev/null >"$work/app.out" 2>"$work/app.err" &
  appPid=$!
}

appStop() {
  [ -n "$appPid" ] || return 0
  # The program first: killed, timeout would leave it running.
  pkill -KILL -P "$appPid" 2>/dev/null
  kill -KILL "$appPid" 2>/dev/null
  wait "$appPid" 2>/dev/null
  appPid=""
  appSettle
}

# Waits until nothing of a program that was stopped is left on the display.
# The native program is gone when its process is; tests/wine/cases.sh
# waits for Wine's processes.
appSettle() {
  :
}

# The program ends by itself within 15 s with the given exit code.
expectExit() {
  local expected="$1" tries=0 rc
  while kill -0 "$appPid" 2>/dev/null && [ $tries -lt 150 ]; do
    sleep 0.1
    tries=$((tries + 1))
  done
  if kill -0 "$appPid" 2>/dev/null; then
    reason="still running 15 s after it should have ended"
    appStop
    return 1
  fi
  wait "$appPid"
  rc=$?
  appPid=""
  [ "$rc" -eq "$expected" ] || { reason="exit code $rc, expected $expected"; return 1; }
}

expectRunning() {
  kill -0 "$appPid" 2>/dev/null || { reason="the program ended early"; return 1; }
}

# --- Windows as X sees them ---------------------------------------------------------

# "id width height x y" of each viewable window whose name is exactly NAME,
# with its absolute position. Message boxes of some toolkits have only a
# UTF-8 name, which xwininfo reads and `xdotool search` does not.
windowsNamed() {
  local name="$1" id geometry
  xwininfo -root -tree 2>/dev/null |
    awk -v quoted="\"$name\": " 'index($0, quoted) { print $1, $(NF - 1), $NF }' |
    while read -r id geometry position; do
      xwininfo -id "$id" 2>/dev/null | grep -q "IsViewable" || continue
      echo "$id ${geometry%%+*} ${position}" |
        sed -E 's/^([^ ]+) ([0-9]+)x([0-9]+) \+(-?[0-9]+)\+(-?[0-9]+)$/\1 \2 \3 \4 \5/'
    done
}

# The names of the viewable windows with a name, for telling what was on
# the screen instead of what a check waited for.
shownWindows() {
  local id names=""
  while read -r id; do
    xwininfo -id "$id" 2>/dev/null | grep -q "IsViewable" || continue
    names="$names$(xwininfo -id "$id" 2>/dev/null | sed -n 's/^xwininfo: Window id: [^ ]* //p'), "
  done < <(xwininfo -root -tree 2>/dev/null | awk '/^ +0x[0-9a-f]+ "/ { print $1 }')
  echo "${names:-nothing named}" | sed 's/, $//'
}

# The lines of windowsNamed, each followed by those of the window's direct
# children: where no window manager frames it, Wine draws a window's frame
# itself and the client area is an unnamed child window.
windowsAndChildrenNamed() {
  local id rest
  windowsNamed "$1" | while read -r id rest; do
    echo "$id $rest"
    xwininfo -children -id "$id" 2>/dev/null |
      awk '/^ +0x[0-9a-f]+ / { print $1, $(NF - 1), $NF }' |
      sed -E 's/^([^ ]+) ([0-9]+)x([0-9]+)\+-?[0-9]+\+-?[0-9]+ \+(-?[0-9]+)\+(-?[0-9]+)$/\1 \2 \3 \4 \5/'
  done
}

# The window "Ambrel" of a client size (640 x 480 unless given): sets
# winId, winWidth, winHeight, winX, winY.
findMainWindow() {
  local width="${1:-640}" height="${2:-480}" line
  line="$(windowsAndChildrenNamed Ambrel | awk -v w="$width" -v h="$height" '$2 == w && $3 == h' | head -n 1)"
  [ -n "$line" ] || return 1
  read -r winId winWidth winHeight winX winY <<<"$line"
}

# A message box with this caption (any window of that name that is not the
# 640 x 480 main window, nor a frame around it): sets boxId.
findBox() {
  local id width height
  while read -r id width height _; do
    [ "$width $height" != "640 480" ] || continue
    xwininfo -children -id "$id" 2>/dev/null | grep -q " 640x480+" && continue
    boxId="$id"
    return 0
  done < <(windowsNamed "$1")
  return 1
}

# Wait up to 10 s for a condition command to succeed.
waitFor() {
  local tries=0
  until "$@"; do
    [ $tries -lt 100 ] || return 1
    sleep 0.1
    tries=$((tries + 1))
  done
}

noMainWindow() {
  ! findMainWindow
}

waitForMainWindow() {
  waitFor findMainWindow || { reason="no 640x480 window \"Ambrel\" appeared"; return 1; }
  # Let a few frames reach the screen.
  sleep 0.5
}

# Answer the message box with this caption by a key (Return or Escape).
answerBox() {
  local caption="$1" key="$2"
  waitFor findBox "$caption" || { reason="no message box \"$caption\" (on the screen: $(shownWindows))"; return 1; }
  timeout 5 xdotool windowfocus --sync "$boxId" key "$key" 2>/dev/null ||
    { reason="could not answer \"$caption\""; return 1; }
  waitFor eval '! findBox "$caption"' || { reason="\"$caption\" stayed open after $key"; return 1; }
}

# The start-up question, answered No ($noKey) or Yes (Return).
answerStart() {
  answerBox "Start FullScreen?" "$1"
}

# With focusKeys set, give the main window the X focus, as a click into it
# would.
focusForKeys() {
  if [ -n "$focusKeys" ]; then
    read -r focusId _ < <(windowsNamed Ambrel)
    [ -z "${focusId:-}" ] || timeout 5 xdotool windowfocus --sync "$focusId" 2>/dev/null
  fi
}

# Hold a key (or a chord such as alt+1) long enough for a frame to see it.
holdKey() {
  focusForKeys
  xdotool keydown "$1" sleep "${2:-0.2}" keyup "$1" 2>/dev/null
  sleep 0.3
}

# Tap keys: each pressed and released at once, with no delay between the
# key events, as an on-screen keyboard or a remote desktop sends them; the
# program sees each tap as a key held for one frame.
tapKeys() {
  focusForKeys
  xdotool key --delay 0 "$@" 2>/dev/null
  sleep 0.3
}

# _NET_WM_STATE of the main window includes fullscreen; or, for a window
# that no window manager handles (Wine makes them override-redirect), it
# covers the whole screen.
isFullscreen() {
  xprop -id "$winId" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_FULLSCREEN && return 0
  local screen
  screen="$(xwininfo -root 2>/dev/null | awk '/-geometry/ { sub(/\+.*/, "", $2); print $2 }')"
  xwininfo -id "$winId" 2>/dev/null | grep -q "Override Redirect State: yes" &&
    [ "$winX $winY" = "0 0" ] && [ "${winWidth}x$winHeight" = "$screen" ]
}

# --- Screenshots and pixels ------------------------------------------------------------

# The main window's client area as it is on the screen now (the part on
# the screen), as PNG file NAME in the shots folder; WIDTH HEIGHT may
# follow for a window of another size.
shotClient() {
  local file="$shots/$1.png"
  shift
  findMainWindow "$@" || { reason="no window to take a picture of"; return 1; }
  import -window root "$work/screen.png" 2>/dev/null || { reason="import failed"; return 1; }
  convert "$work/screen.png" -crop "${winWidth}x${winHeight}+$winX+$winY" +repage "$file"
}

shotScreen() {
  import -window root "$shots/$1.png" 2>/dev/null
}

# How many pixels of colour HEX (e.g. 0000FF) lie in a box "x0,y0 x1,y1".
countColour() {
  local file="$shots/$1.png" box="$2" hex="$3" x0 y0 x1 y1
  # A missing picture is no count: the number test on it fails.
  [ -f "$file" ] || { echo "(no picture $file)"; return 1; }
  read -r x0 y0 x1 y1 <<<"${box//,/ }"
  convert "$file" -crop "$((x1 - x0))x$((y1 - y0))+$x0+$y0" +repage -format %c histogram:info:- |
    awk -v hex="#$hex" 'toupper($0) ~ hex { sub(":", "", $1); total += $1 } END { print total + 0 }'
}

# The colour of one pixel as RRGGBB.
pixelAt() {
  convert "$shots/$1.png" -format "%[hex:p{$2,$3}]" info: | cut -c1-6
}

# How many pixels differ between two shots, within a box "x0,y0 x1,y1" or
# over the whole picture.
differingPixels() {
  local a="$shots/$1.png" b="$shots/$2.png" box="${3:-}" x0 y0 x1 y1
  if [ -n "$box" ]; then
    read -r x0 y0 x1 y1 <<<"${box//,/ }"
    convert "$a" -crop "$((x1 - x0))x$((y1 - y0))+$x0+$y0" +repage "$work/a.png"
    convert "$b" -crop "$((x1 - x0))x$((y1 - y0))+$x0+$y0" +repage "$work/b.png"
    a="$work/a.png"
    b="$work/b.png"
  fi
  pixelCount "$(compare -metric AE -fuzz 1% "$a" "$b" null: 2>&1)"
}

# The count of pixels in compare's report; anything else (a picture that
# cannot be read) as it is, so that a number test on it fails.
pixelCount() {
  awk 'NR == 1 && $1 ~ /^[0-9.e+]+$/ { print int($1); exit } { print "(" $0 ")"; exit }' <<<"$1"
}

# --- What the scene shows -----------------------------------------------------------

# Boxes "x0,y0 x1,y1" in the 640 x 480 client area: the four help lines,
# the prompt (room for the longest, step 9's), the inside of the flat
# sheet and the space the sheet turns in.
helpBox="24,18 480,126"
promptBox="168,434 612,474"
sheetInside="212,190 428,406"
sheetSpace="150,140 490,430"
# The line below the help lines that says the lesson is paused or slowed.
paceBox="24,115 560,144"

# A screenshot matches a reference picture when at most poseTolerance
# pixels differ by more than poseFuzz of full colour. The pictures come
# from the headless backend, whose depth buffer has the 16 bits the program
# asks for, as the window's has: the end poses differ from them in 0 or 1
# pixels (on Linux, and under Wine with the text masked). A deeper depth
# buffer (Xvfb with Mesa gives 32 if let) makes outlines lying 0.03 in front
# of their paper win or lose against it on other pixels: 29 to 327 pixels
# in most end poses.
poseTolerance=16
poseFuzz=3%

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

# Two shots differ in more than COUNT pixels (within a box, if given).
differs() {
  local count
  count="$(differingPixels "$1" "$2" "${4:-}")"
  [[ "$count" =~ ^[0-9]+$ ]] || { reason="cannot compare $1 and $2: $count"; return 1; }
  [ "$count" -gt "$3" ] || { reason="$1 and $2 differ in $count pixels (${4:-everywhere}), expected more than $3"; return 1; }
}

same() {
  local count
  count="$(differingPixels "$1" "$2" "${3:-}")"
  [[ "$count" =~ ^[0-9]+$ ]] || { reason="cannot compare $1 and $2: $count"; return 1; }
  [ "$count" -eq 0 ] || { reason="$1 and $2 differ in $count pixels (${3:-everywhere})"; return 1; }
}

# Screenshots of the client area, one every quarter of a second, until
# four in a row (three quarters of a second) are the same: the running step
# has ended. Two alike could also be a program that drew nothing for a
# quarter of a second on a starved machine. Leaves NAME.png.
settledShot() {
  local name="$1" tries=0 alike=0
  shotClient "$name" || return 1
  while [ $alike -lt 3 ]; do
    sleep 0.25
    shotClient "$name-next" || return 1
    if [ "$(differingPixels "$name" "$name-next")" -eq 0 ]; then
      alike=$((alike + 1))
    else
      alike=0
      mv "$shots/$name-next.png" "$shots/$name.png"
    fi
    tries=$((tries + 1))
    [ $tries -lt 120 ] || { reason="$name: the picture still changes after 30 s"; return 1; }
  done
  rm -f "$shots/$name-next.png"
}

# Shot NAME against the picture REFERENCE (a file), with the text blacked
# out in both if maskText is set; on a mismatch the differing pixels are
# marked in NAME-diff.png.
matchesReference() {
  local name="$1" reference="$2" actual="$shots/$1.png" result count
  [ -f "$reference" ] || { reason="no reference picture $reference"; return 1; }
  if [ -n "$maskText" ]; then
    blackOutText "$actual" "$work/masked-actual.png" && blackOutText "$reference" "$work/masked-reference.png" ||
      { reason="cannot read $actual or $reference"; return 1; }
    actual="$work/masked-actual.png"
    reference="$work/masked-reference.png"
  fi
  count="$(pixelCount "$(compare -metric AE -fuzz "$poseFuzz" "$actual" "$reference" "$shots/$name-diff.png" 2>&1)")"
  [[ "$count" =~ ^[0-9]+$ ]] || { reason="$name: cannot compare with $2: $count"; return 1; }
  if [ "$count" -gt "$poseTolerance" ]; then
    reason="$name.png and $(basename "$2") differ in $count pixels (at most $poseTolerance may); see $shots/$name-diff.png"
    return 1
  fi
  rm -f "$shots/$name-diff.png"
}

blackOutText() {
  convert "$1" -fill black -draw "rectangle ${helpBox// /,}" -draw "rectangle ${promptBox// /,}" "$2"
}

# Shot NAME with the pace line blacked out, as NAME-unpaced (the reference
# pictures are drawn at the normal speed, with no such line).
withoutPaceLine() {
  convert "$shots/$1.png" -fill black -draw "rectangle ${paceBox// /,}" "$shots/$1-unpaced.png"
}

# --- Running cases ----------------------------------------------------------------------

# Runs case_NAME for each NAME given, one after the other, each with a
# fresh $work folder, its shots in $shotsRoot/NAME, no DISPLAY until it asks
# for one (useDisplay) and nothing of it left running afterwards. Prints
# "PASS NAME" or "FAIL NAME: why" per case, then "N passed, N failed";
# returns non-zero if any case failed. Expects launcher (the command that
# runs the program) and shotsRoot.
runCases() {
  local name passed=0 failed=0
  for name in "$@"; do
    if runCase "$name"; then
      passed=$((passed + 1))
    else
      failed=$((failed + 1))
    fi
  done
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ] && [ $# -gt 0 ]
}

runCase() {
  local name="$1" began=$SECONDS rc
  if ! declare -F "case_$name" >/dev/null; then
    echo "FAIL $name: no such case"
    return 1
  fi
  work="$(mktemp -d)"
  shots="$shotsRoot/$name"
  rm -rf "$shots" && mkdir -p "$shots"
  # In a subshell: what the case starts, and its state, end with it.
  (
    unset DISPLAY
    trap 'appStop; appSettle; displayStop' EXIT
    "case_$name" </dev/null && exit 0
    echo "${reason:-failed}" >"$work/reason"
    # A failure can come from below the program: say so.
    if [ -n "$xvfbPid" ] && ! kill -0 "$xvfbPid" 2>/dev/null; then
      echo "    the X server $DISPLAY had ended during the case: $(tail -n 3 "$work/xvfb.log" | tr '\n' ' ')" >>"$work/reason"
    fi
    exit 1
  )
  rc=$?
  if [ "$rc" -eq 0 ]; then
    echo "PASS $name ($((SECONDS - began)) s)"
  else
    echo "FAIL $name ($((SECONDS - began)) s): $(cat "$work/reason" 2>/dev/null || echo "the case stopped with exit code $rc")"
    # The program's first words on standard error, and its last.
    if [ -s "$work/app.err" ]; then
      awk '{ line[NR] = $0 } END {
             for (i = 1; i <= NR; i++)
               if (i <= 5 || i > NR - 5) print "    program: " line[i]; else if (i == 6) print "    program: ..." }' "$work/app.err"
    fi
  fi
  rm -rf "$work"
  return "$rc"
}
