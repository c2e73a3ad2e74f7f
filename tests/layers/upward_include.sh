#!/usr/bin/env bash
# The layer check (cmake/layers.cmake) on a small tree of its own: every
# include that points up the layers, or from a layer into the tests, stops
# it with a line naming the file and the include, written from the tree's
# root or from the including file's folder ("../app/x.h"); includes that
# point down, within a layer, of system headers, or in comments pass unnamed.
#
#   tests/layers/upward_include.sh PATH_TO_cmake/layers.cmake
set -uo pipefail
check="$1"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
failed=0

fail() {
  echo "FAIL $1"
  failed=$((failed + 1))
}

# file                   include line                     named?
cases='
platform/sdl/window.cpp  #include "app/render_window.h"   yes
platform/core.cpp        #  include <render/scene.h>      yes
platform/headless/x.h    #include "image/output_file.h"   yes
platform/entry.cpp       #include "tools/soak.h"          yes
state/program_state.h    #include "lesson/controller.h"   yes
lesson/step1.cpp         #include "tests/support/x.h"     yes
image/output_file.cpp    #include "platform/win32.h"      yes
render/scene.cpp         #include "app/main.h"            yes
app/main.cpp             #include "export/sheet.h"        yes
export/sheet.cpp         #include "tools/x.h"             yes
platform/input.cpp       #include "../app/window_proc.h"  yes
platform/sdl/x.cpp       #include "../../render/text.h"   yes
lesson/step2.cpp         #include "./../app/main.h"       yes
platform/sdl/y.cpp       #include "../win32.h"            no
lesson/step3.cpp         #include "./pieces.h"            no
platform/gl.h            #include "platform/win32.h"      no
lesson/flap.cpp          #include "state/program_state.h" no
app/window_proc.cpp      #include "render/scene.h"        no
export/main.cpp          #include "image/output_file.h"   no
tools/soak.cpp           #include "tests/shell/x.h"       no
platform/error.cpp       #include <cstdio>                no
platform/glyphs.cpp      // #include "app/main.h"         no
'
while read -r file include; do
  [ -n "$file" ] || continue
  mkdir -p "$tree/$(dirname "$file")"
  printf '%s\n' "${include% *}" >>"$tree/$file"
done <<<"$cases"

output="$(cmake -DAMBREL_SOURCE_DIR="$tree" -P "$check" 2>&1)"
code=$?
[ "$code" -ne 0 ] || fail "the check passed a tree with upward includes"

while read -r file include; do
  [ -n "$file" ] || continue
  named="${include##* }"
  include="${include% *}"
  include="$(sed -E 's/ +$//' <<<"$include")"
  header="$(sed -E 's/^.*include *//' <<<"$include")"
  if grep -qF "$file includes $header:" <<<"$output"; then
    [ "$named" = yes ] || fail "$file: $include named, though it points down"
  else
    [ "$named" = no ] || fail "$file: $include not named"
  fi
done <<<"$cases"

# The tree as it stands passes once the faults are gone.
rm -rf "${tree:?}"/*
mkdir -p "$tree/platform" && echo '#include "platform/win32.h"' >"$tree/platform/gl.h"
cmake -DAMBREL_SOURCE_DIR="$tree" -P "$check" >/dev/null 2>&1 || fail "the check refused a tree with no upward include"

if [ "$failed" -gt 0 ]; then
  echo "--- the check said:"
  echo "$output"
  exit 1
fi
echo "every upward include named, no other"
