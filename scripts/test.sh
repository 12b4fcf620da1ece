#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. "./scripts/test.sh sanitize" runs them in
# the address/undefined/leak sanitizer build instead.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
./scripts/build.sh "$preset"
ctest --preset "$preset" -j "$(nproc)"
