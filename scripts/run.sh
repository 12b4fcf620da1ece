#!/usr/bin/env bash
# Installs what is missing, builds, and starts Daylume. On a machine without a backlight device the
# program drives the simulated panel (state in $XDG_RUNTIME_DIR/daylume-panel) and says so.
#
# Each step says one line; what the installer and the build print goes to a log file, whose path
# the first line gives and which a failing step shows the end of. DAYLUME_RUN_LOG names another.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p build
log="${DAYLUME_RUN_LOG:-$(pwd)/build/run.log}"
: >"$log"
echo "Daylume: the full output of the steps goes to $log"

failed() {
    echo "That step failed; the end of $log:" >&2
    tail -n 25 "$log" >&2
    exit 1
}

echo "Installing what is missing (Debian packages)"
./scripts/install-deps.sh >>"$log" 2>&1 || failed
echo "Configuring the build"
cmake --preset default ${DAYLUME_WERROR:+-DDAYLUME_WERROR=$DAYLUME_WERROR} >>"$log" 2>&1 || failed
# Only the program and what it reads at run time: the tests and benchmarks are built by test.sh.
# On a terminal the progress stays on one line.
progress() {
    local line last="" none=""
    while IFS= read -r line; do
        echo "$line" >>"$log"
        if [[ "$line" == *"no work to do"* ]]; then none=1; fi
        if [[ "$line" =~ ^\[([0-9]+)/([0-9]+)\] ]] && [ "${BASH_REMATCH[1]}" != 0 ]; then
            last="${BASH_REMATCH[1]}/${BASH_REMATCH[2]}"
            if [ -t 1 ]; then printf '\rBuilding: %s steps' "$last"; fi
        fi
    done
    if [ -t 1 ]; then printf '\r'; fi
    if [ -n "$none" ]; then echo "Building: up to date"; else echo "Building: done${last:+ ($last steps)}"; fi
}
cmake --build --preset default --target daylume daylume_geoapi translations 2>&1 | progress
[ "${PIPESTATUS[0]}" -eq 0 ] || failed
echo "Starting Daylume (its own log follows on standard error)"
exec ./build/src/daylume "$@"
