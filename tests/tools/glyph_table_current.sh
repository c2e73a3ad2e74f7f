#!/usr/bin/env bash
# The committed glyph table of the web build is what ambrel_glyph_table
# makes now from the Linux build's glyphs.
# Usage: glyph_table_current.sh TOOL COMMITTED_TABLE WORK_FOLDER
set -euo pipefail
tool="$1" committed="$2" work="$3"
mkdir -p "$work"
"$tool" "$work/glyph_table.inc"
if ! cmp -s "$work/glyph_table.inc" "$committed"; then
  diff "$committed" "$work/glyph_table.inc" | head -20
  echo "$committed is not what $tool makes now; remake it with: $tool $committed"
  exit 1
fi
