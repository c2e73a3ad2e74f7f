# The vocabulary of the end-to-end checks (sourced): X servers and a window
# manager, the program run through a launcher, its windows as X sees them,
# real key events, screenshots and pixel probes.
#
# Functions that check something return non-zero with $reason set.

reason=""

# --- X servers and the window manager (used by run.sh) -----------------------

xvfbPid=""
openboxPid=""
xvfbScreen=""

# Start Xvfb on a free display number with one 24-bit screen of the given
# size (WIDTHxHEIGHT) and export DISPLAY.
displayStart() {
  local screen="$1" numberFile tries=0
  numberFile="$(mktemp)"
  Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$numberFile" >/dev/null 2>&1 &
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
  xvfbScreen="$screen"
}

displayStop() {
  windowManagerStop
  if [ -n "$xvfbPid" ]; then
    kill "$xvfbPid" 2>/dev/null
    wait "$xvfbPid" 2>/dev/null
  fi
  xvfbPid=""
  xvfbScreen=""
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
  kill -KILL "$appPid" 2>/dev/null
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
  waitFor findBox "$caption" || { reason="no message box \"$caption\""; return 1; }
  timeout 5 xdotool windowfocus --sync "$boxId" key "$key" 2>/dev/null ||
    { reason="could not answer \"$caption\""; return 1; }
  waitFor eval '! findBox "$caption"' || { reason="\"$caption\" stayed open after $key"; return 1; }
}

# The key that answers No: Escape in our SDL2 layer. A Windows Yes/No box
# has no Cancel for Escape (Wine's even closes as Cancel, which is not No),
# so for the Windows build E2E_NO_KEY is n, the mnemonic of "&No".
noKey="${E2E_NO_KEY:-Escape}"

# The start-up question, answered No ($noKey) or Yes (Return).
answerStart() {
  answerBox "Start FullScreen?" "$1"
}

# Hold a key (or a chord such as alt+1) long enough for a frame to see it.
# With E2E_FOCUS_KEYS set the main window is given the X focus first, as a
# click into it would: Wine's windows, which no window manager handles,
# keep the focus only until another window of the display closes.
holdKey() {
  if [ -n "${E2E_FOCUS_KEYS:-}" ]; then
    read -r focusId _ < <(windowsNamed Ambrel)
    [ -z "${focusId:-}" ] || timeout 5 xdotool windowfocus --sync "$focusId" 2>/dev/null
  fi
  xdotool keydown "$1" sleep "${2:-0.2}" keyup "$1" 2>/dev/null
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
  compare -metric AE -fuzz 1% "$a" "$b" null: 2>&1 | awk '{ print int($1) }'
}
