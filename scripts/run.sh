#!/usr/bin/env bash
# Installs what is missing, builds Ambrel and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh run
cmake --preset default >/dev/null
cmake --build build/default --target ambrel
exec build/default/ambrel
