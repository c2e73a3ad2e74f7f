# shellcheck shell=bash
# What the two packaging checks (run.sh, installer.sh) share: the build
# folder they are given, and one line per case with the closing count.

passed=0
failed=0
reason=""

# A setup failure: one FAIL line and the count, then exit 1.
setupFailed() {
  echo "FAIL setup: $1"
  echo "$passed passed, $((failed + 1)) failed"
  exit 1
}

# Sets build: the folder given, or the preset's own folder after
# configuring it (cmake --preset PRESET).
useBuild() {
  local preset="$1" given="${2:-}"
  if [ -z "$given" ]; then
    build="$root/build/$preset"
    (cd "$root" && cmake --preset "$preset" >/dev/null) || setupFailed "cmake --preset $preset did not configure"
  else
    build="$(cd "$given" 2>/dev/null && pwd)" || setupFailed "no build folder $given"
  fi
  version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
  [ -n "$version" ] || setupFailed "$build is not a configured build"
}

requireTools() {
  local tool missing=""
  for tool in "$@"; do
    command -v "$tool" >/dev/null || missing="$missing $tool"
  done
  [ -z "$missing" ] || setupFailed "missing$missing"
}

# Runs a check function; it returns non-zero with $reason set.
packageCase() {
  local title="$1"
  shift
  reason=""
  if "$@"; then
    echo "PASS $title"
    passed=$((passed + 1))
  else
    echo "FAIL $title: ${reason:-failed}"
    failed=$((failed + 1))
  fi
}

summary() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
