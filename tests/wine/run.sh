#!/usr/bin/env bash
# The Windows build, run under Wine and driven by real X key and mouse
# events, as a user would meet it: the start-up question, the window, the
# refused-mode question, fullscreen and F1, the lesson, Esc and the close box;
# then the end-to-end cases of tests/e2e that suit both builds.
#
#   tests/wine/run.sh             build with the mingw preset (if needed), then check
#   tests/wine/run.sh BUILD_DIR   check the ambrel.exe already built there
#
# Needs wine64, Xvfb, xdotool and ImageMagick (scripts/packages-test.txt). It
# makes its own Wine prefix in a temporary folder and its own X servers, and
# removes them at the end; it needs no DISPLAY and reads no standard input.
# One line per case, then "N passed, N failed"; exit 1 if any case failed.
# Screenshots are kept in BUILD_DIR/wine-shots for looking at.
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
here="$root/tests/wine"
. "$here/wine-env.sh"
. "$here/checks.sh"

started=$SECONDS
if [ $# -eq 0 ]; then
  build="$root/build/mingw"
  if ! (cd "$root" && cmake --preset mingw >/dev/null &&
        cmake --build --preset mingw --target ambrel ambrel-probe >/dev/null); then
    echo "FAIL build: the mingw preset did not build ambrel.exe"
    echo "0 passed, 1 failed"
    exit 1
  fi
else
  build="$(cd "$1" && pwd)"
fi
exe="$build/ambrel.exe"
probeExe="$build/tests/wine/ambrel-probe.exe"
shots="$build/wine-shots"
referenceDir="${AMBREL_REFERENCE_DIR:-$root/tests/reference}"

missing=""
wineTools 2>/dev/null || missing="$missing wine64"
for tool in Xvfb xdotool convert compare import timeout; do
  command -v "$tool" >/dev/null || missing="$missing $tool"
done
for file in "$exe" "$probeExe"; do
  [ -f "$file" ] || missing="$missing $file"
done
if [ -n "$missing" ]; then
  echo "FAIL setup: missing$missing"
  echo "0 passed, 1 failed"
  exit 1
fi

work="$(mktemp -d)"
rm -rf "$shots" && mkdir -p "$shots"
unset DISPLAY
trap 'appStop; wineDisplayStop; rm -rf "$work"' EXIT

displayStart 1024x768 || { echo "FAIL setup: Xvfb did not start"; echo "0 passed, 1 failed"; exit 1; }
if ! winePrefixCreate "$work/prefix"; then
  echo "FAIL setup: wineboot could not make a prefix"
  echo "0 passed, 1 failed"
  exit 1
fi

# --- 1024x768: the display has no 640x480 mode -------------------------------

caseStartQuestion() {
  wineAppStart || return 1
  expectBox "Start FullScreen?" "Would You Like To Run In Fullscreen Mode?" "Yes No" || return 1
  answerBox "Start FullScreen?" n
}

caseWindowed() {
  expectWindow overlapped || return 1
  shotClient windowed && expectScene windowed
}

caseEscape() {
  holdKey Escape && expectExit 0
}

caseCloseBox() {
  wineAppStart && answerBox "Start FullScreen?" n && expectWindow overlapped || return 1
  local x y
  read -r x y <<<"$(fact closebox)"
  [ -n "$y" ] || { reason="the window reports no close box"; return 1; }
  # A real click: Wine draws the caption itself when no window manager runs.
  xdotool mousemove "$x" "$y" sleep 0.1 mousedown 1 sleep 0.2 mouseup 1
  expectExit 0
}

caseRefusedYes() {
  wineAppStart && answerBox "Start FullScreen?" Return || return 1
  expectBox Ambrel "The Rrquested Fullscreen Mode Is Not Supported By\\nYour Video Card. Use Windowed Mode Instead?" \
    "Yes No" || return 1
  answerBox Ambrel Return && expectWindow overlapped || return 1
  probe display >"$work/facts" && expectFact display "1024 768 32" || return 1
  holdKey Escape && expectExit 0
}

caseRefusedNo() {
  wineAppStart && answerBox "Start FullScreen?" Return && answerBox Ambrel n || return 1
  expectBox ERROR "Program Will Now Close." OK || return 1
  answerBox ERROR Return && expectExit 1
}

runCase "start-up question: text, caption and buttons" caseStartQuestion
runCase "answered No: window \"Ambrel\", 640x480 client, help lines, prompt and sheet" caseWindowed
runCase "Esc exits with 0" caseEscape
runCase "the close box exits with 0" caseCloseBox
runCase "1024x768, Yes: refused-mode question, Yes opens windowed" caseRefusedYes
runCase "1024x768, Yes then No: \"Program Will Now Close.\" and exit code 1" caseRefusedNo

# --- the lesson: keys 1..9 and 0, each end pose ------------------------------
# Each end pose is compared with the Linux program's picture of the same
# pose, tests/reference/pose<key>.png (640x480 client area), where it exists;
# until then a key must at least change the pose.

caseLessonStart() {
  wineAppStart && answerBox "Start FullScreen?" n && expectWindow overlapped || return 1
  shotSettled pose-start || return 1
  [ ! -f "$referenceDir/pose0.png" ] || expectSimilar "$shots/pose-start.png" "$referenceDir/pose0.png"
}

caseLessonKey() {
  local key="$1" previous="$2" reference="$referenceDir/pose$1.png"
  holdKey "$key" && shotSettled "pose$key" || return 1
  expectColour "pose$key" "$promptBox" FF0000 100 "the red prompt" || return 1
  if [ -f "$reference" ]; then
    expectSimilar "$shots/pose$key.png" "$reference"
  else
    [ "$(differingPixels "pose$key" "$previous")" -gt 0 ] || { reason="the pose did not change"; return 1; }
  fi
}

caseLessonEnd() {
  expectSimilar "$shots/pose0.png" "$shots/pose-start.png" || return 1
  holdKey Escape && expectExit 0
}

runCase "lesson: the flat sheet at the start" caseLessonStart
previous=pose-start
for key in 1 2 3 4 5 6 7 8 9 0; do
  if [ -f "$referenceDir/pose$key.png" ]; then
    runCase "lesson: key $key, its end pose matches the Linux reference" caseLessonKey "$key" "$previous"
  else
    runCase "lesson: key $key changes the pose (no Linux reference pose$key.png yet)" caseLessonKey "$key" "$previous"
  fi
  previous="pose$key"
done
runCase "lesson: 0 leads back to the flat sheet; Esc exits with 0" caseLessonEnd

wineDisplayStop

# --- 640x480: fullscreen is real ---------------------------------------------

displayStart 640x480 || { echo "FAIL setup: Xvfb 640x480 did not start"; failed=$((failed + 1)); }

caseFullscreen() {
  wineAppStart && answerBox "Start FullScreen?" Return || return 1
  expectWindow popup && expectFact window "0 0 640 480" || return 1
  probe display >"$work/facts" && expectFact display "640 480 32" || return 1
  expectWindow popup && shotClient fullscreen && expectScene fullscreen
}

# A framed 640x480 client area does not fit on a 640x480 screen: Windows
# (and so Wine) cuts a new window down to the largest size a user could drag
# it to, the screen plus the frame, so the client is as wide but less tall.
caseF1Windowed() {
  holdKey F1 && expectWindow overlapped "640 4[0-7][0-9]"
}

caseF1Fullscreen() {
  holdKey F1 && expectWindow popup && expectFact window "0 0 640 480" || return 1
  holdKey Escape && expectExit 0
}

runCase "640x480, Yes: fullscreen popup over the whole screen" caseFullscreen
runCase "F1 switches to windowed (640 wide, cut to the screen's height)" caseF1Windowed
runCase "F1 switches back to fullscreen" caseF1Fullscreen

appStop
wineDisplayStop

# --- the shared end-to-end cases ---------------------------------------------
# tests/e2e drives the Linux build; the cases that suit both builds run here
# on ambrel.exe through the Wine launcher, held to the same checks. A Windows
# Yes/No box answers No to N, not Escape; Wine's windows need the X focus
# given back after a box closes.

if [ -x "$root/tests/e2e/run.sh" ]; then
  E2E_NO_KEY=n E2E_FOCUS_KEYS=1 bash "$root/tests/e2e/run.sh" --launcher "$here/launch.sh $exe" "$build" \
    </dev/null >"$work/e2e.txt" 2>&1
  grep -E '^(PASS|FAIL|    )' "$work/e2e.txt" | sed 's/^\(PASS\|FAIL\) /\1 e2e: /'
  line="$(grep -E '^[0-9]+ passed, [0-9]+ failed' "$work/e2e.txt" | tail -n 1)"
  if [ -n "$line" ]; then
    read -r e2ePassed _ e2eFailed _ <<<"$line"
    passed=$((passed + e2ePassed))
    failed=$((failed + e2eFailed))
  else
    echo "FAIL e2e: tests/e2e/run.sh gave no summary"
    tail -n 5 "$work/e2e.txt"
    failed=$((failed + 1))
  fi
fi

echo "wine: $((SECONDS - started)) s"
summary
