# shellcheck shell=bash
# Everything a headless Wine run of ambrel.exe needs, sourced by the scripts
# in tests/wine/: Wine's programs, a fresh prefix with the registry values
# the checks rely on, and an X server of a given size.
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

# Xvfb of the given size (WxH) at 24 bits, on a display number it picks
# itself; sets DISPLAY and xvfbPid.
displayStart() {
  local size="$1" numberFile
  numberFile="$(mktemp)"
  Xvfb -displayfd 9 -screen 0 "${size}x24" -nolisten tcp 9>"$numberFile" >/dev/null 2>&1 &
  xvfbPid=$!
  local tries=0
  while [ ! -s "$numberFile" ] && [ $tries -lt 100 ]; do
    sleep 0.05
    tries=$((tries + 1))
  done
  DISPLAY=":$(head -1 "$numberFile")"
  export DISPLAY
  rm -f "$numberFile"
  [ "$DISPLAY" != ":" ]
}

displayStop() {
  wineSettle 20
  if [ -n "${xvfbPid:-}" ]; then
    kill "$xvfbPid" 2>/dev/null
    wait "$xvfbPid" 2>/dev/null
    xvfbPid=""
  fi
}
