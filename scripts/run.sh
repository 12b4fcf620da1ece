#!/usr/bin/env bash
# Installs what is missing, builds, and starts Daylume. On a machine without a backlight device the
# program drives the simulated panel (state in $XDG_RUNTIME_DIR/daylume-panel) and says so.
set -euo pipefail
cd "$(dirname "$0")/.."
# Only the program and what it reads at run time: the tests and benchmarks are built by test.sh.
./scripts/build.sh default daylume daylume_geoapi translations
exec ./build/src/daylume "$@"
