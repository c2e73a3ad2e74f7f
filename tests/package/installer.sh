#!/usr/bin/env bash
# The Windows installer under Wine, as a user on Windows meets it: ambrel.exe
# carries its icon and version resource; the zip holds it with the licence
# and the README, whose links all lead to files beside it; the installer,
# run silently (/S),
# puts ambrel.exe into Program Files with a Start-menu entry and an entry in
# the list of installed programs; the installed program asks its start-up
# question, opens its window and exits with 0 on Esc; the silent uninstall
# removes all of it.
#
#   tests/package/installer.sh             build with the mingw preset, then check
#   tests/package/installer.sh BUILD_DIR   a configured MinGW build
#
# Needs makensis (nsis), icoutils, wine64, Xvfb, xdotool and x11-utils
# (scripts/packages-test.txt). It makes its own Wine prefix and X server in a
# temporary folder and removes them at the end. One line per case, then
# "N passed, N failed"; exit 1 if any case failed.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
. "$root/tests/wine/wine-env.sh"
. "$root/tests/e2e/lib.sh"
. "$here/common.sh"
useBuild mingw "${1:-}"
cmake --build "$build" --target ambrel >/dev/null || setupFailed "ambrel.exe does not build in $build"
wineTools 2>/dev/null || setupFailed "missing wine64"
requireTools makensis wrestool icotool iconv file Xvfb xdotool xwininfo cpack timeout

setup="$build/ambrel-$version-win64-setup.exe"
work="$(mktemp -d)"
unset DISPLAY
trap 'appStop; wineSettle 20 2>/dev/null; displayStop; rm -rf "$work"' EXIT

# --- the program's resources, read from Linux ---------------------------------

caseResources() {
  local exe="$build/ambrel.exe" strings
  wrestool -l "$exe" >"$work/resources.txt" 2>&1 || { reason="wrestool cannot read ambrel.exe"; return 1; }
  grep -q 'type=group_icon' "$work/resources.txt" || { reason="no icon group"; return 1; }
  grep -q 'type=version' "$work/resources.txt" || { reason="no version resource"; return 1; }
  # The icon group holds the images of packaging/icons/ambrel.ico, pixel for
  # pixel (a stale resource object keeps an older icon).
  mkdir -p "$work/exe" "$work/ico"
  wrestool -x --type=14 "$exe" >"$work/exe/icon.ico" 2>/dev/null || { reason="the icon group cannot be extracted"; return 1; }
  cp "$root/packaging/icons/ambrel.ico" "$work/ico/icon.ico"
  icotool -x -o "$work/exe" "$work/exe/icon.ico" && icotool -x -o "$work/ico" "$work/ico/icon.ico" ||
    { reason="icotool cannot read the icons"; return 1; }
  local image count=0
  for image in "$work/ico"/icon_*.png; do
    cmp -s "$image" "$work/exe/$(basename "$image")" ||
      { reason="the exe's icon $(basename "$image") differs from packaging/icons/ambrel.ico"; return 1; }
    count=$((count + 1))
  done
  [ "$count" -ge 7 ] && [ "$(find "$work/exe" -name 'icon_*.png' | wc -l)" -eq "$count" ] ||
    { reason="the exe has $(find "$work/exe" -name 'icon_*.png' | wc -l) icon images, packaging/icons/ambrel.ico $count"; return 1; }
  # The version strings: UTF-16 pairs of name and value, each name after the
  # binary words of its record's header.
  strings="$(wrestool -x --raw --type=16 "$exe" | iconv -f UTF-16LE -t UTF-8 2>/dev/null | tr '\0' '\n' | grep -v '^$')"
  local pair name
  for pair in "ProductName=Ambrel" "FileVersion=$version" "ProductVersion=$version" "OriginalFilename=ambrel.exe"; do
    grep -A1 "${pair%%=*}\$" <<<"$strings" | tail -n 1 | grep -qx "${pair#*=}" ||
      { reason="version resource: ${pair%%=*} is not \"${pair#*=}\""; return 1; }
  done
  for name in FileDescription LegalCopyright CompanyName; do
    grep -A1 "$name\$" <<<"$strings" | tail -n 1 | grep -q '[A-Za-z]' || { reason="version resource has no $name"; return 1; }
  done
}

caseSetup() {
  rm -f "$setup"
  (cd "$build" && cpack -G NSIS) >"$work/cpack.log" 2>&1 ||
    { reason="cpack -G NSIS failed: $(tail -n 2 "$work/cpack.log" | tr '\n' ' ')"; return 1; }
  [ -f "$setup" ] || { reason="no $(basename "$setup")"; return 1; }
  file "$setup" | grep -q 'PE32+ executable (GUI) x86-64' || { reason="the installer is not a 64-bit Windows program"; return 1; }
}

packageCase "ambrel.exe: the icon group of packaging/icons/ambrel.ico and the version strings" caseResources
packageCase "cpack -G NSIS: $(basename "$setup"), a 64-bit installer" caseSetup
[ -f "$setup" ] || { summary; exit 1; }

# --- under Wine ---------------------------------------------------------------

displayStart 1024x768 || setupFailed "Xvfb did not start"
winePrefixCreate "$work/prefix" || setupFailed "wineboot could not make a prefix"

drive="$WINEPREFIX/drive_c"
folder="$drive/Program Files/Ambrel"
menu="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Ambrel"
uninstallKey='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Ambrel'

runWine() {
  timeout 60 "$wine64Program" "$@" </dev/null 2>>"$work/wine.log"
}

# A value of a registry key as reg prints it (CR LF line ends).
registryValue() {
  runWine reg query "$1" /v "$2" | tr -d '\r' | sed -n "s/^ *$2 *REG_SZ *//p"
}

caseInstall() {
  runWine "$setup" /S || { reason="the installer exited with $?"; return 1; }
  wineSettle 60
  local file
  for file in ambrel.exe Uninstall.exe README.md LICENSE; do
    [ -f "$folder/$file" ] || { reason="no $file in Program Files\\Ambrel"; return 1; }
  done
  bash "$here/doc-links.sh" "$folder" >"$work/links.txt" 2>&1 ||
    { reason="the installed README: $(head -n 2 "$work/links.txt" | tr '\n' ' ')"; return 1; }
  wrestool -l "$folder/ambrel.exe" 2>/dev/null | grep -q 'type=group_icon' ||
    { reason="the installed ambrel.exe has no icon"; return 1; }
  [ -f "$menu/Ambrel.lnk" ] || { reason="no Start-menu entry Ambrel.lnk"; return 1; }
  local name uninstall
  name="$(registryValue "$uninstallKey" DisplayName)"
  [ "$name" = Ambrel ] || { reason="installed programs: DisplayName is \"$name\""; return 1; }
  uninstall="$(registryValue "$uninstallKey" UninstallString)"
  [ "$uninstall" = '"C:\Program Files\Ambrel\Uninstall.exe"' ] ||
    { reason="installed programs: UninstallString is $uninstall"; return 1; }
  [ "$(registryValue "$uninstallKey" DisplayVersion)" = "$version" ] || { reason="DisplayVersion is not $version"; return 1; }
}

# The installed program, started as the Start-menu entry starts it.
caseRun() {
  # Wine's windows, which no window manager handles, are given the X focus
  # before the key is held.
  focusKeys=1
  appStart "$root/tests/wine/launch.sh" "$folder/ambrel.exe"
  answerBox "Start FullScreen?" n || return 1
  waitForMainWindow || return 1
  holdKey Escape
  expectExit 0
}

caseUninstall() {
  local uninstall
  uninstall="$(registryValue "$uninstallKey" UninstallString)"
  [ -n "$uninstall" ] || { reason="no UninstallString"; return 1; }
  uninstall="${uninstall//\"/}"
  # The uninstaller copies itself away and runs from there: wait for Wine.
  runWine "$uninstall" /S || { reason="the uninstaller exited with $?"; return 1; }
  wineSettle 60
  [ ! -e "$folder" ] || { reason="Program Files\\Ambrel is still there: $(ls "$folder" | tr '\n' ' ')"; return 1; }
  [ ! -e "$menu" ] || { reason="the Start-menu folder is still there"; return 1; }
  ! runWine reg query "$uninstallKey" >/dev/null || { reason="still listed among the installed programs"; return 1; }
  ! runWine reg query 'HKLM\Software\The Ambrel developers' >/dev/null || { reason="the installer's own registry key is still there"; return 1; }
}

# The portable zip: ambrel.exe, the licence, and the README with the
# pictures and pages it links to.
caseZip() {
  local zip="$build/ambrel-$version-win64.zip" unpacked="$work/zip"
  rm -f "$zip"
  cmake --build "$build" --target package-zip >"$work/zip.log" 2>&1 ||
    { reason="package-zip failed: $(tail -n 1 "$work/zip.log")"; return 1; }
  mkdir -p "$unpacked" && (cd "$unpacked" && cmake -E tar xf "$zip") || { reason="cannot unpack $(basename "$zip")"; return 1; }
  local top="$unpacked/ambrel-$version-win64" file
  for file in ambrel.exe README.md LICENSE; do
    [ -f "$top/$file" ] || { reason="no $file in the zip"; return 1; }
  done
  bash "$here/doc-links.sh" "$top" >"$work/links.txt" 2>&1 ||
    { reason="the zip's README: $(head -n 2 "$work/links.txt" | tr '\n' ' ')"; return 1; }
}

packageCase "zip: ambrel.exe, LICENSE, and the README with every page and picture it links to" caseZip
packageCase "silent install (/S): Program Files\\Ambrel with the README's links whole, Start-menu entry, listed among installed programs" caseInstall
packageCase "the installed ambrel.exe: start-up question, window, Esc exits with 0" caseRun
packageCase "silent uninstall (/S): program, Start-menu entry and registry entries gone" caseUninstall

summary
