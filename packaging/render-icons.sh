#!/usr/bin/env bash
# Renders Ambrel's icon, the finished crane of step 9, off-screen with the
# program's own drawing (ambrel-export still): white paper with its outlines
# on a transparent background, the model filling the square. Writes
# packaging/icons/ambrel-N.png for every size the install uses and
# packaging/icons/ambrel.ico (16 to 256) for ambrel.exe. The output is
# committed; run this again when the crane's drawing changes. For the web
# build's home-screen icons it also writes ambrel-192.png and the maskable
# ambrel-maskable-N.png (192, 512): the crane in the middle 72% of an
# opaque square of the page's colour, inside the circle a launcher may cut
# an icon to.
#
#   packaging/render-icons.sh [BUILD_DIR]   a Linux build with ambrel-export
#                                           (build/default unless told)
#
# Needs icoutils (icotool) and ImageMagick.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="${1:-$root/build/default}"

exporter=""
for candidate in "$build/export/ambrel-export" "$build/ambrel-export"; do
  [ -x "$candidate" ] && exporter="$candidate" && break
done
if [ -z "$exporter" ]; then
  echo "render-icons.sh: no ambrel-export in $build (build the ambrel-export target first)" >&2
  exit 1
fi
for tool in icotool convert identify; do
  command -v "$tool" >/dev/null || { echo "render-icons.sh: $tool is missing (icoutils, imagemagick)" >&2; exit 1; }
done

# Sizes of the hicolor theme (packaging/CMakeLists.txt installs each, but
# 192, the web build's home-screen icon) and those of the Windows icon.
sizes=(16 24 32 48 64 128 192 256 512)
icoSizes=(16 24 32 48 64 128 256)

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$here/icons"

# Each size is drawn at twice its size and each 2x2 block averaged: the
# paper's edges come out smooth, and its one-pixel outlines stay visible
# (half strength) even at 16 pixels, where four times over would wash them
# out.
for size in "${sizes[@]}"; do
  out="$here/icons/ambrel-$size.png"
  "$exporter" still --step 9 --no-text --background transparent --size "$((size * 2))x$((size * 2))" -q \
    -o "$work/crane.png"
  # Only the pixels' values: no time stamps or other chunks that would
  # change the file on every run.
  convert "$work/crane.png" -filter box -resize "${size}x${size}" -strip -define png:color-type=6 "$out"
  [ "$(identify -format '%wx%h' "$out")" = "${size}x${size}" ] ||
    { echo "render-icons.sh: $out is not ${size}x${size}" >&2; exit 1; }
  echo "$out"
done

# The maskable icons: the crane drawn as the others are, at the size of
# the safe middle, on the page's background.
for size in 192 512; do
  inner=$((size * 72 / 100))
  out="$here/icons/ambrel-maskable-$size.png"
  "$exporter" still --step 9 --no-text --background transparent --size "$((inner * 2))x$((inner * 2))" -q \
    -o "$work/crane.png"
  convert "$work/crane.png" -filter box -resize "${inner}x${inner}" "$work/inner.png"
  convert -size "${size}x${size}" xc:'#202020' "$work/inner.png" -gravity center -composite \
    -strip -define png:color-type=6 "$out"
  [ "$(identify -format '%wx%h' "$out")" = "${size}x${size}" ] ||
    { echo "render-icons.sh: $out is not ${size}x${size}" >&2; exit 1; }
  echo "$out"
done

icoInputs=()
for size in "${icoSizes[@]}"; do
  # Windows reads the 256-pixel image of an icon as PNG; the smaller ones
  # as bitmaps, which every version of it understands.
  if [ "$size" -ge 256 ]; then
    icoInputs+=(-r "$here/icons/ambrel-$size.png")
  else
    icoInputs+=("$here/icons/ambrel-$size.png")
  fi
done
icotool -c -o "$here/icons/ambrel.ico" "${icoInputs[@]}"
echo "$here/icons/ambrel.ico"
