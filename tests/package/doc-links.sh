#!/usr/bin/env bash
# Every relative link of the installed documentation leads somewhere: the
# pictures, pages and headings that README.md and the pages beside it link
# to are in the install tree.
#
#   tests/package/doc-links.sh DOC_FOLDER        an installed share/doc/ambrel
#   tests/package/doc-links.sh --build BUILD_DIR installs BUILD_DIR into a
#                                                temporary folder first
#
# One line per broken link ("FILE: LINK: why"); exit 1 if there is any, 2
# for a bad command line or a failed installation.
set -uo pipefail

if [ "${1:-}" = --build ] && [ $# -eq 2 ]; then
  work="$(mktemp -d)" || exit 2
  trap 'rm -rf "$work"' EXIT
  DESTDIR="$work" cmake --install "$2" --prefix /usr >"$work/install.log" 2>&1 ||
    { echo "doc-links: cmake --install $2 failed: $(tail -n 1 "$work/install.log")" >&2; exit 2; }
  docs="$work/usr/share/doc/ambrel"
elif [ $# -eq 1 ] && [ "$1" != --build ]; then
  docs="$1"
else
  echo "usage: doc-links.sh DOC_FOLDER | --build BUILD_DIR" >&2
  exit 2
fi
[ -f "$docs/README.md" ] || { echo "doc-links: no README.md in $docs" >&2; exit 1; }

# A page's text without its fenced blocks and code spans, where brackets
# and parentheses are not links.
prose() {
  awk '/^ *```/ { fenced = !fenced; next } !fenced' "$1" | sed 's/`[^`]*`//g'
}

# The anchors of a page's headings, as the web renderers make them: lower
# case, punctuation dropped, spaces as hyphens.
anchors() {
  prose "$1" | sed -n 's/^#\{1,6\} \(.*\)$/\1/p' | tr '[:upper:]' '[:lower:]' |
    sed 's/[^a-z0-9 _-]//g; s/ /-/g'
}

broken=0
checked=0
while IFS= read -r page; do
  while IFS= read -r link; do
    checked=$((checked + 1))
    path="${link%%#*}"
    anchor=""
    [[ "$link" == *"#"* ]] && anchor="${link#*#}"
    if [ -z "$path" ]; then
      target="$page"
    else
      target="$(dirname "$page")/$path"
    fi
    if [ ! -e "$target" ]; then
      echo "${page#"$docs"/}: $link: no such file in the install tree"
      broken=$((broken + 1))
    elif [ -n "$anchor" ] && ! anchors "$target" | grep -qxF -- "$anchor"; then
      echo "${page#"$docs"/}: $link: no heading \"$anchor\" in $path"
      broken=$((broken + 1))
    fi
  done < <(prose "$page" | grep -oE '\]\([^) ]+\)' | sed 's/^](\(.*\))$/\1/' | grep -vE '^[a-z]+:')
done < <(find "$docs" -name '*.md' | sort)

[ "$checked" -gt 0 ] || { echo "doc-links: no links found in $docs" >&2; exit 1; }
echo "$checked links, $broken broken"
[ "$broken" -eq 0 ]
