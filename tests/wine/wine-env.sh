# shellcheck shell=bash
# What a headless Wine run of ambrel.exe needs, sourced by the scripts in
# tests/wine/: Wine's programs, and a fresh prefix with the registry values
# the checks rely on. (The X servers come from tests/e2e/lib.sh.)
#
# Debian's wine64 package installs its programs under /usr/lib/wine and puts
# only the wine wrapper (from the "wine" package) on PATH, so look there too.

wineTools() {
  wine64Program="$(command -v wine64 || true)"
  wineserverProgram="$(command -v wineserver || true)"
  [ -n "$wine64Program" ] || [ ! -x /usr/lib/wine/wine64 ] || wine64Program=/usr/lib/wine/wine64
  [ -n "$wineserverProgram" ] || [ ! -x /usr/lib/wine/wineserver ] || wineserverProgram=/usr/lib/wine/wineserver
  if [ -z "$wine64Program" ] || [ -z "$wineserverProgram" ]; then
    echo "wine64 not found (apt-get install wine64)" >&2
    return 1
  fi
}

# A prefix made for this run only. Without the two values: Wine stalls about
# two seconds whenever a window closes when there is no window manager
# (Managed), and it draws "Courier New" with a proportional face (Fonts).
winePrefixCreate() {
  export WINEPREFIX="$1" WINEARCH=win64 WINEDEBUG=-all
  WINEDLLOVERRIDES="mscoree,mshtml=" "$wine64Program" wineboot -i </dev/null >/dev/null 2>&1 || return 1
  "$wine64Program" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1 || return 1
  "$wine64Program" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "Courier New" /d "Liberation Mono" /f \
    </dev/null >/dev/null 2>&1 || return 1
  "$wineserverProgram" -w
}

# Waits until every Wine process of the prefix has ended, so that the X
# server can go; ends them if that takes longer than the given seconds.
wineSettle() {
  timeout "${1:-20}" "$wineserverProgram" -w || "$wineserverProgram" -k
}
