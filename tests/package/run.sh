#!/usr/bin/env bash
# Ambrel as a Linux user receives it: the install tree, the ecosystem's own
# validators on it, the Debian package, and that package installed and
# removed again with apt-get.
#
#   tests/package/run.sh [BUILD_DIR]   BUILD_DIR: a configured build, best a
#                                      release one without tests (build/run,
#                                      made with the run preset, unless told)
#
# Needs desktop-file-utils, appstream, lintian, dpkg-dev, man-db and
# ImageMagick, and Xvfb, xdotool and x11-utils to run the installed program
# (scripts/packages-test.txt). The apt-get case needs root and
# a system where the package is not installed yet; it is skipped otherwise.
# One line per case, then "N passed, N failed"; exit 1 if any case failed.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"

. "$root/tests/e2e/lib.sh"
. "$here/common.sh"
useBuild run "${1:-}"
cmake --build "$build" >/dev/null || setupFailed "$build does not build"
requireTools desktop-file-validate appstreamcli lintian dpkg-deb dpkg-shlibdeps man identify convert cpack Xvfb xdotool xwininfo

appId=org.ambrel.Ambrel
work="$(mktemp -d)"
unset DISPLAY
trap 'appStop; displayStop; rm -rf "$work"' EXIT
dest="$work/dest"

# The programs the build makes; ambrel-export is optional.
hasExport() {
  cmake --build "$build" --target help 2>/dev/null | grep -q '^ambrel-export:'
}

# --- the install tree ---------------------------------------------------------

caseInstallTree() {
  DESTDIR="$dest" cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 ||
    { reason="cmake --install failed: $(tail -n 1 "$work/install.log")"; return 1; }
  (cd "$dest" && find . -type f -o -type l | sed 's|^\./|/|' | sort) >"$work/actual.txt"
  if hasExport; then
    sort "$here/expected-files.txt" >"$work/expected.txt"
  else
    grep -v 'ambrel-export' "$here/expected-files.txt" | sort >"$work/expected.txt"
  fi
  if ! diff "$work/expected.txt" "$work/actual.txt" >"$work/diff.txt"; then
    reason="the installed files differ from tests/package/expected-files.txt: $(grep '^[<>]' "$work/diff.txt" | tr '\n' ' ')"
    return 1
  fi
  local out
  out="$("$dest/usr/bin/ambrel" --version)" && [ "$out" = "ambrel $version" ] ||
    { reason="ambrel --version printed \"$out\", expected \"ambrel $version\""; return 1; }
  if hasExport; then
    out="$("$dest/usr/bin/ambrel-export" --version)" && [ "$out" = "ambrel-export $version" ] ||
      { reason="ambrel-export --version printed \"$out\", expected \"ambrel-export $version\""; return 1; }
  fi
  out="$("$dest/usr/bin/ambrel" --help)" || { reason="ambrel --help exited with $?"; return 1; }
  grep -q 'Esc' <<<"$out" && grep -q 'Exit status' <<<"$out" ||
    { reason="ambrel --help names neither the keys nor the exit status"; return 1; }
  grep -q 'ambrel-export --help' <<<"$out" || { reason="ambrel --help does not point to ambrel-export"; return 1; }
}

# The README's pictures and pages are installed beside it.
caseDocLinks() {
  bash "$here/doc-links.sh" "$dest/usr/share/doc/ambrel" >"$work/links.txt" 2>&1 ||
    { reason="$(head -n 3 "$work/links.txt" | tr '\n' ' ')"; return 1; }
}

# Each icon is square at its size, has an alpha channel, is transparent in
# its corners and white paper in its middle.
caseIcons() {
  local png size found=0 facts
  for png in "$dest"/usr/share/icons/hicolor/*/apps/$appId.png; do
    [ -f "$png" ] || continue
    found=$((found + 1))
    size="$(basename "$(dirname "$(dirname "$png")")")"
    facts="$(identify -format '%wx%h %[channels]' "$png")"
    [ "${facts%% *}" = "$size" ] || { reason="$size icon is ${facts%% *}"; return 1; }
    [[ "$facts" == *a ]] || { reason="$size icon has no alpha channel ($facts)"; return 1; }
    [ "$(convert "$png" -format '%[fx:p{0,0}.a]' info:)" = 0 ] ||
      { reason="$size icon is not transparent in its corner"; return 1; }
    [ "$(convert "$png" -background black -flatten -format '%[fx:maxima.r > 0.9 ? 1 : 0]' info:)" = 1 ] ||
      { reason="$size icon has no white paper"; return 1; }
  done
  [ "$found" -ge 4 ] || { reason="only $found icon sizes installed"; return 1; }
}

caseDesktopFile() {
  desktop-file-validate "$dest/usr/share/applications/$appId.desktop" >"$work/v.txt" 2>&1 ||
    { reason="$(head -n 3 "$work/v.txt" | tr '\n' ' ')"; return 1; }
  [ ! -s "$work/v.txt" ] || { reason="$(head -n 3 "$work/v.txt" | tr '\n' ' ')"; return 1; }
}

# Pedantic: the one note left is that the id has capitals (see docs/packaging.md,
# what the validators still say); anything else fails.
caseMetainfo() {
  appstreamcli validate --no-net --pedantic "$dest/usr/share/metainfo/$appId.metainfo.xml" >"$work/v.txt" 2>&1 ||
    { reason="$(grep -E '^[EWIP]:' "$work/v.txt" | tr '\n' ' ')"; return 1; }
  if grep -E '^[EWIP]:' "$work/v.txt" | grep -v 'cid-contains-uppercase-letter' | grep -q .; then
    reason="$(grep -E '^[EWIP]:' "$work/v.txt" | tr '\n' ' ')"
    return 1
  fi
}

caseManPages() {
  local page
  for page in "$dest"/usr/share/man/man1/*.1.gz; do
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" >/dev/null 2>"$work/man.txt" ||
      { reason="man failed on $(basename "$page")"; return 1; }
    [ ! -s "$work/man.txt" ] || { reason="$(basename "$page"): $(head -n 2 "$work/man.txt" | tr '\n' ' ')"; return 1; }
  done
  LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$dest/usr/share/man/man1/ambrel.1.gz" 2>/dev/null | grep -q 'vblank_mode' ||
    { reason="ambrel.1 does not mention vblank_mode"; return 1; }
}

# The project has no web address yet, so nothing installed names one: no
# homepage or screenshots in the metainfo, no Source in the copyright, and
# no example address anywhere.
caseNoAddress() {
  local found
  found="$(grep -rlE 'example\.(org|com|net)' "$dest" | sed "s|^$dest||" | tr '\n' ' ')"
  [ -z "$found" ] || { reason="an example address in $found"; return 1; }
  local metainfo="$dest/usr/share/metainfo/$appId.metainfo.xml"
  ! grep -qE '<url|<screenshot' "$metainfo" || { reason="the metainfo has an address: $(grep -E '<url|<image' "$metainfo" | head -n 1)"; return 1; }
  ! grep -q '^Source:' "$dest/usr/share/doc/ambrel/copyright" || { reason="the copyright names a Source"; return 1; }
}

# With an address given when configuring, it is the metainfo's homepage and
# the base of its screenshots (the README's pictures), the copyright's
# Source and the package's Homepage; the metainfo still validates.
caseHomepageOption() {
  local configured="$work/with-homepage" address="https://ambrel.test/pages"
  cmake -S "$root" -B "$configured" -DCMAKE_BUILD_TYPE=Release -DAMBREL_TESTS=OFF -DAMBREL_HOMEPAGE="$address/" \
    >"$work/configure.log" 2>&1 || { reason="configuring with AMBREL_HOMEPAGE failed: $(tail -n 1 "$work/configure.log")"; return 1; }
  local metainfo="$configured/packaging/$appId.metainfo.xml"
  grep -qF "<url type=\"homepage\">$address/</url>" "$metainfo" || { reason="no homepage in the metainfo"; return 1; }
  local picture
  for picture in screenshot start steps; do
    grep -qF ">$address/docs/$picture.png</image>" "$metainfo" || { reason="no screenshot $picture.png under $address"; return 1; }
  done
  appstreamcli validate --no-net --pedantic "$metainfo" >"$work/v.txt" 2>&1 ||
    { reason="$(grep -E '^[EWIP]:' "$work/v.txt" | tr '\n' ' ')"; return 1; }
  grep -qxF "Source: $address/" "$configured/packaging/copyright" || { reason="no Source in the copyright"; return 1; }
  grep -qF "CPACK_DEBIAN_PACKAGE_HOMEPAGE \"$address/\"" "$configured/CPackConfig.cmake" ||
    { reason="no Homepage for the Debian package"; return 1; }
}

packageCase "install tree: the expected files, and the installed programs answer --version (and ambrel --help)" caseInstallTree
packageCase "documentation: every relative link of the installed README and its pages resolves" caseDocLinks
packageCase "icons: square, transparent around white paper, at each size" caseIcons
packageCase "no placeholder address: no homepage, screenshots or Source until the project has an address" caseNoAddress
packageCase "-DAMBREL_HOMEPAGE: the metainfo's homepage and screenshots, the copyright's Source, the package's Homepage" caseHomepageOption
packageCase "desktop-file-validate: no errors, no warnings" caseDesktopFile
packageCase "appstreamcli validate --no-net --pedantic" caseMetainfo
packageCase "man --warnings: the pages render without warnings" caseManPages

# --- the Debian package ------------------------------------------------------

deb="$build/ambrel_${version}_amd64.deb"

caseDeb() {
  rm -f "$deb"
  (cd "$build" && cpack -G DEB) >"$work/cpack.log" 2>&1 || { reason="cpack -G DEB failed: $(tail -n 2 "$work/cpack.log" | tr '\n' ' ')"; return 1; }
  [ -f "$deb" ] || { reason="no $(basename "$deb")"; return 1; }
  local depends
  ! dpkg-deb -f "$deb" Homepage | grep -q . || { reason="the package has a Homepage: $(dpkg-deb -f "$deb" Homepage)"; return 1; }
  depends="$(dpkg-deb -f "$deb" Depends)"
  [[ "$depends" == *fonts-liberation* ]] && [[ "$depends" == *libsdl2-2.0-0* ]] && [[ "$depends" == *libc6* ]] ||
    { reason="Depends is \"$depends\": expected fonts-liberation and the libraries of the binaries"; return 1; }
  lintian --pedantic --display-info "$deb" >"$work/lintian.txt" 2>&1
  grep -E '^I:|^P:' "$work/lintian.txt" | sed 's/^/    lintian note: /'
  if grep -qE '^[EW]:' "$work/lintian.txt"; then
    reason="lintian: $(grep -E '^[EW]:' "$work/lintian.txt" | tr '\n' ' ')"
    return 1
  fi
}

# What the package could touch outside its own files: this list is the same
# before the installation and after the removal.
snapshot() {
  find /usr/bin /usr/share/applications /usr/share/metainfo /usr/share/icons/hicolor /usr/share/man/man1 \
       /usr/share/doc /var/lib/dpkg/info -xdev 2>/dev/null | sort
}

# The installed program as the menu entry starts it: its start-up question,
# answered No, then its window, and Esc ends it with 0.
runInstalled() {
  displayStart 1024x768 || { reason="Xvfb did not start"; return 1; }
  appStart ambrel
  local ok=0
  answerStart "$noKey" && waitForMainWindow && holdKey Escape && expectExit 0 || ok=1
  appStop
  displayStop
  return $ok
}

checkInstalled() {
  local out
  [ "$(command -v ambrel)" = /usr/bin/ambrel ] || { reason="ambrel is not on the PATH as /usr/bin/ambrel"; return 1; }
  out="$(ambrel --version)" && [ "$out" = "ambrel $version" ] || { reason="installed ambrel --version: \"$out\""; return 1; }
  [ -f "/usr/share/applications/$appId.desktop" ] && [ -f "/usr/share/icons/hicolor/256x256/apps/$appId.png" ] ||
    { reason="no menu entry or icon after the installation"; return 1; }
  [ "$(man -w ambrel 2>/dev/null)" = /usr/share/man/man1/ambrel.1.gz ] || { reason="man -w ambrel finds no page"; return 1; }
  runInstalled
}

caseApt() {
  snapshot >"$work/before.txt"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb" >"$work/apt.log" 2>&1 ||
    { reason="apt-get install failed: $(tail -n 2 "$work/apt.log" | tr '\n' ' ')"; return 1; }
  local ok=0
  checkInstalled || ok=1
  # Removed whatever the checks found, so that no run leaves it installed.
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -q ambrel >>"$work/apt.log" 2>&1 ||
    { reason="apt-get purge failed: $(tail -n 2 "$work/apt.log" | tr '\n' ' ')"; return 1; }
  [ "$ok" -eq 0 ] || return 1
  ! dpkg -s ambrel >/dev/null 2>&1 || { reason="dpkg still knows ambrel after the removal"; return 1; }
  snapshot >"$work/after.txt"
  if ! diff "$work/before.txt" "$work/after.txt" >"$work/diff.txt"; then
    reason="left behind or removed: $(grep '^[<>]' "$work/diff.txt" | head -n 5 | tr '\n' ' ')"
    return 1
  fi
}

packageCase "cpack -G DEB: $(basename "$deb"), dependencies, lintian without errors or warnings" caseDeb
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP apt-get install and purge: needs root"
elif dpkg -s ambrel >/dev/null 2>&1; then
  echo "SKIP apt-get install and purge: ambrel is installed on this system already"
elif [ ! -f "$deb" ]; then
  echo "SKIP apt-get install and purge: no package was made"
else
  packageCase "apt-get install: ambrel on the PATH and running, menu entry, icon, manual; purge leaves nothing" caseApt
fi

summary
