#!/usr/bin/env bash
# Installs what is missing, builds Ambrel and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh run
# The run preset: a Release build of the program alone, without the tests
# (and so without GoogleTest, which only the test packages bring).
cmake --preset run >/dev/null
cmake --build --preset run
exec build/run/ambrel
