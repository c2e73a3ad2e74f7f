#!/usr/bin/env bash
# Every figure that docs/performance.md quotes, measured here
# and now: the frame rate (paced and with vblank_mode=0) and the
# allocations per frame in an SDL2 window; drawScene, the first creation of
# the render window and its F1 re-creation off-screen; the lesson's ticks a
# second on displays of 60, 75, 120 and 144 Hz and with vsync off; the same creation in
# an SDL2 window; and, for the real program driven by xdotool, the time from
# its launch to the start-up question on the screen, and from answering it
# and from F1 to the first frame, with no window manager and with openbox;
# and what ambrel-export takes for the whole lesson as a GIF (by the number
# of processes, beside what this machine allows so many) and for the sheet;
# and for the web build (build/web/site, when it is there) the site's size
# gzipped, the page's load to the question, the answer to the first frame,
# and the frame in headless Chromium (pipelined, and each waited for to its
# pixels) beside the same frames on the desktop's llvmpipe
# (tools/web_bench.py).
#
#   bash scripts/bench.sh [BUILD_DIR]        (BUILD_DIR: build/default)
#   cmake --build BUILD_DIR --target bench   the same, after building
#
# Needs Xvfb, openbox, xdotool and xprop (x11-utils), and no display of its
# own: it starts Xvfb (640 x 480, so that fullscreen is real; black root
# window) on a free display number and stops it at the end. The window
# timings are medians of AMBREL_BENCH_RUNS runs (default 9). No figure is
# checked against a goal: this prints, people judge. Exits 1 if a part
# could not be measured.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/default}"
build="$(cd "$build" 2>/dev/null && pwd)" || { echo "bench: no build folder ${1:-build/default}" >&2; exit 1; }
runs="${AMBREL_BENCH_RUNS:-9}"
case "$runs" in
'' | *[!0-9]* | 0) echo "bench: AMBREL_BENCH_RUNS must be a whole number above 0, not \"$runs\"" >&2; exit 1 ;;
esac

tools="$build/tools"
programs=("$build/ambrel" "$tools/ambrel_sdl_frame_rate" "$tools/ambrel_pacing" "$tools/ambrel_render"
  "$tools/ambrel_creation_offscreen" "$tools/ambrel_sdl_creation" "$tools/ambrel_window_timing"
  "$tools/ambrel_export_bench" "$tools/ambrel_soak")
missing=""
for tool in Xvfb openbox xdotool xprop gifsicle; do
  command -v "$tool" >/dev/null || missing="$missing $tool"
done
for program in "${programs[@]}"; do
  [ -x "$program" ] || missing="$missing $program"
done
if [ -n "$missing" ]; then
  echo "bench: missing$missing (build the bench target of $build; the tools are in scripts/packages-test.txt)" >&2
  exit 1
fi

work="$(mktemp -d)"
xvfbPid=""
openboxPid=""
stopAll() {
  [ -z "$openboxPid" ] || { kill "$openboxPid" 2>/dev/null; wait "$openboxPid" 2>/dev/null; }
  [ -z "$xvfbPid" ] || { kill "$xvfbPid" 2>/dev/null; wait "$xvfbPid" 2>/dev/null; }
  rm -rf "$work"
}
trap stopAll EXIT
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER vblank_mode

failed=0
# Run a part; a failed one is named and the rest goes on.
part() {
  local title="$1"
  shift
  echo
  echo "== $title"
  "$@" || { echo "bench: this part failed: $*" >&2; failed=1; }
}

# Mesa says so on standard error when vblank_mode is set.
unpaced() {
  vblank_mode=0 "$@" 2> >(grep -v '^ATTENTION: default value of option vblank_mode' >&2)
}

part "Off-screen (headless backend, Mesa through EGL): drawScene, 300 frames" \
  bash -c 'cd "$1" && "$2" --stats --frames 300 --out "$1/frame.png" | grep -E "^(frames|drawScene)"' _ "$work" \
  "$tools/ambrel_render"
# The frame with the caption band (C) and the paper's coloured side (P)
# beside the plain frame: drawScene of step 3's last pose, each figure the
# median of $runs runs taken in turn, so that a busy moment of the machine
# weighs on all alike. Goal: at most 5% more with both on.
wordsAndColour() {
  local i name value median base=""
  local -A times=()
  local -a names=(plain captions colour both)
  local -A flags=([plain]="" [captions]="--option --captions" [colour]="--option --color=red"
    [both]="--option --captions --option --color=red")
  for i in $(seq "$runs"); do
    for name in "${names[@]}"; do
      # shellcheck disable=SC2086
      value="$("$tools/ambrel_render" --stats --keys 3 --frames 230 ${flags[$name]} --out "$work/words.png" |
        awk '/^drawScene/ { print $4 }')"
      [ -n "$value" ] || return 1
      times[$name]+=" $value"
    done
  done
  for name in "${names[@]}"; do
    median="$(tr ' ' '\n' <<<"${times[$name]}" | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')"
    [ -n "$base" ] || base="$median"
    printf '%-9s drawScene + glFinish %s ms (median of %s), %+.1f%% beside plain\n' "$name" "$median" "$runs" \
      "$(awk -v a="$median" -v b="$base" 'BEGIN { print (a / b - 1) * 100 }')"
  done
}
part "Off-screen: the frame with captions and coloured paper, beside without (step 3's end, 640 x 480)" wordsAndColour
part "Pacing: the lesson's ticks a second on displays of 60, 75, 120, 144 Hz (the headless backend standing in) and with vsync off" \
  "$tools/ambrel_pacing" 3
part "Off-screen: the render window made, and made again by F1" "$tools/ambrel_creation_offscreen" 40
part "ambrel-export: the whole lesson as a GIF, and the sheet" "$tools/ambrel_export_bench"
part "Soak (headless backend): 1,000 F1 re-creations and ${AMBREL_BENCH_SOAK_FRAMES:-1000000} frames of random keys" \
  env LP_NUM_THREADS=0 "$tools/ambrel_soak" 1000 "${AMBREL_BENCH_SOAK_FRAMES:-1000000}"

site="$root/build/web/site"
if [ -f "$site/ambrel.wasm" ]; then
  part "The web build in headless Chromium (SwiftShader): size, start-up, the frame beside the desktop's" \
    /usr/bin/python3 "$root/tools/web_bench.py" "$site" "$runs" "$tools/ambrel_render"
else
  echo
  echo "(no web build in $site: cmake --preset web && cmake --build --preset web, for its figures)"
fi

Xvfb -displayfd 3 -screen 0 640x480x24 -br -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfbPid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] || ! kill -0 "$xvfbPid" 2>/dev/null && break
  sleep 0.1
done
[ -s "$work/display" ] || { echo "bench: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"
echo
echo "(Xvfb on $DISPLAY, 640 x 480 x 24; $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg))"

part "SDL2 window under Xvfb: frame rate and allocations, paced" "$tools/ambrel_sdl_frame_rate" 3
# The processor time of the paced frame by llvmpipe's thread count: the
# program starts it with none (platform/sdl/visual.cpp) unless
# LP_NUM_THREADS is set; Mesa's own default, one thread a processor, was
# the figure before.
threadCounts() {
  local threads
  for threads in 0 1 2 4 8 "$(nproc)"; do
    printf 'LP_NUM_THREADS=%-3s %s\n' "$threads" \
      "$(LP_NUM_THREADS="$threads" "$tools/ambrel_sdl_frame_rate" 3 | grep '^processor time')" || return 1
  done
  echo "(the program's choice: LP_NUM_THREADS=0 where unset; before, Mesa's default: LP_NUM_THREADS=$(nproc))"
}
part "SDL2 window under Xvfb: processor time paced, by llvmpipe's thread count" threadCounts
part "SDL2 window under Xvfb: frame rate and allocations, vblank_mode=0" \
  unpaced "$tools/ambrel_sdl_frame_rate" 3
part "SDL2 window under Xvfb: the render window made, and made again by F1" "$tools/ambrel_sdl_creation" 40
# The start-up question is answered half a second after it shows (the
# program loads SDL's video and the GL driver meanwhile); answered at once,
# the first frame waits for that loading. Beside each, the figures of the
# start before the question stopped waiting for the loading (same bench,
# same machine, medians of 9 runs).
windowTiming() {
  local before="$1"
  shift
  "$tools/ambrel_window_timing" --runs "$runs" "$@" "$build/ambrel" || return 1
  echo "(before: $before)"
}
part "The program under Xvfb, no window manager: launch to the question, answer and F1 to the first frame" \
  windowTiming "launch to question 111 ms, answer to first frame 49 ms, F1 to first frame 35 and 32 ms"
part "The same, the question answered as soon as it shows" \
  windowTiming "launch to question 117 ms, answer to first frame 52 ms" --answer-at-once

# A backlog of key events that waited while the program was stopped, to
# the frame after it; the earlier figures are those of the keys read on
# SDL's own X connection, where each release was checked against every
# event waiting (measured the same way).
backlog() {
  "$tools/ambrel_window_timing" --backlog 6000,20000,40000,60000 "$build/ambrel" || return 1
  echo "(before: 0.086, 0.567, 2.625 and 6.798 s for 6,000, 20,000, 40,000 and 60,000 key events)"
}
part "The program under Xvfb: a backlog of key events after a stall" backlog

openbox --sm-disable >/dev/null 2>&1 &
openboxPid=$!
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.1
done
if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then
  part "The program under Xvfb with openbox: launch to the question, answer and F1 to the first frame" \
    windowTiming "launch to question 122 ms, answer to first frame 63 ms, F1 to first frame 55 and 43 ms"
else
  echo "bench: openbox did not start" >&2
  failed=1
fi
exit "$failed"
