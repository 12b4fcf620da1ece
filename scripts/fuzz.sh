#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer and the address and undefined-behaviour sanitizers,
# and runs each for a bounded time: "./scripts/fuzz.sh [seconds]", 30 seconds a target unless given.
# Each runs on a copy of its seed corpus under build-fuzz/runs/<target>/, so the repository is never
# written to; an input that crashes a target, trips a sanitizer or breaks one of its checks is kept
# in build-fuzz/runs/<target>/crashes/ and fails the script. A found input belongs, once mended,
# in tests/fuzz/corpus/<target>/, where every build replays it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: $0 [seconds per target]" >&2
    exit 2
fi

./scripts/install-deps.sh
cmake --preset fuzz ${DAYLUME_WERROR:+-DDAYLUME_WERROR=$DAYLUME_WERROR} >/dev/null
cmake --build --preset fuzz

export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
targets=(settings_file sun_time_row str_to_int text_format)
runs=build-fuzz/runs
passed=0
failed=0
for target in "${targets[@]}"; do
    work="$runs/$target"
    rm -rf "$work"
    mkdir -p "$work/corpus" "$work/crashes"
    cp tests/fuzz/corpus/"$target"/* "$work/corpus/"
    echo "fuzzing $target for $seconds s"
    # -timeout: an input that takes seconds is a hang; the sanitizers' reports end the run.
    if build-fuzz/tests/fuzz/fuzz_"$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$work/crashes/" "$work/corpus" >"$work/log" 2>&1; then
        passed=$((passed + 1))
        grep -E '^(stat::number_of_executed_units|stat::new_units_added|INFO: .*corpus)' "$work/log" | tail -n 3 || true
    else
        failed=$((failed + 1))
        echo "fuzz_$target FAILED: see $work/log; the input is in $work/crashes/" >&2
        tail -n 40 "$work/log" >&2
    fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
