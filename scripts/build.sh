#!/usr/bin/env bash
# Configures and builds one preset ("default" unless named) after installing what is missing. Targets
# named after the preset are built instead of everything (the run command builds only the program).
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
shift || true
./scripts/install-deps.sh
cmake --preset "$preset" ${DAYLUME_WERROR:+-DDAYLUME_WERROR=$DAYLUME_WERROR} >/dev/null
cmake --build --preset "$preset" ${1:+--target "$@"}
