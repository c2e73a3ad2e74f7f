#!/usr/bin/env bash
# Renders the reference pictures of the lesson again, and the README's
# pictures from them:
#
#   bash scripts/make-references.sh [BUILD_DIR]
#
# The poses are the table in tests/poses/pose_image_test.cpp: pose_tests
# runs the real program off-screen on the headless backend (Mesa through
# EGL, no display needed) and, with AMBREL_WRITE_REFERENCES set, writes each
# pose's frame to tests/reference instead of comparing it. Then
# docs/start.png is the start screen and docs/steps.png the nine end poses
# side by side, cut to the paper (needs ImageMagick).
#
# Look at every picture before committing it: the references are what the
# tests hold the program to.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/default}"
references="$root/tests/reference"
docs="$root/docs"

if [ ! -f "$build/build.ninja" ] && [ "$build" = "$root/build/default" ]; then
  (cd "$root" && cmake --preset default >/dev/null)
fi
cmake --build "$build" --target pose_tests

mkdir -p "$references" "$docs"
AMBREL_WRITE_REFERENCES="$references" "$build/tests/poses/pose_tests" --gtest_brief=1
echo "wrote $(ls "$references"/pose*.png | wc -l) pictures to tests/reference"

# The strip: each end pose cut to the part of the window every pose's paper
# lies in, numbered below.
cp "$references/pose0.png" "$docs/start.png"
font="$(fc-match -f '%{file}' 'Liberation Mono:bold')"
labelled=()
for step in 1 2 3 4 5 6 7 8 9; do
  labelled+=(-label "$step" "$references/pose$step.png[300x264+194+160]")
done
montage -background black -fill white -font "$font" -pointsize 28 "${labelled[@]}" \
  -tile 9x1 -geometry +4+4 -define png:exclude-chunk=date,time "$docs/steps.png"
echo "wrote docs/start.png and docs/steps.png"
