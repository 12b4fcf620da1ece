#!/usr/bin/env bash
# Whole-process start-up measurement of the built program: the time from starting the process to the
# first brightness it applies, and its resident memory once the start has settled.
#
#   benchmarks/process/startup.sh [PROGRAM] [RUNS]
#
# PROGRAM defaults to build/src/daylume of this repository (built beforehand; this script builds
# nothing), RUNS to 5. The bundled location script beside PROGRAM is used. Each run gets a fresh
# temporary folder with its own settings file and simulated panel, no location service
# (DAYLUME_GEOIP_URL=""), no session bus, and a private X server (Xvfb) when one is installed,
# the offscreen platform otherwise; DAYLUME_BENCH_PLATFORM=offscreen forces the latter.
#
# To make a brightness be applied at start whatever the time of day, every run is placed where it
# is about noon: a fixed time zone TZ in which the local clock reads 12:xx, and a last known place
# on the equator at that zone's longitude (settings [GeoInfo] Lat=1, Long=15 * zone offset). The
# bundled script falls back to that place (there is no service to ask), the sun stands high there,
# and the program's first check applies the curve slot nearest to now. See benchmarks/README.md.
set -euo pipefail
export LC_ALL=C.UTF-8  # a "." in EPOCHREALTIME and the numbers below, whatever the caller's locale

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
program="${1:-$repo/build/src/daylume}"
runs="${2:-5}"
settle_s=3
timeout_s=30

die() {
    echo "startup.sh: $*" >&2
    exit 1
}

[[ -x "$program" ]] || die "no program at $program (build it first)"
program="$(cd "$(dirname "$program")" && pwd)/$(basename "$program")"
[[ -f "$(dirname "$program")/geoapi.py" ]] || die "no geoapi.py beside $program"
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || die "RUNS must be a positive number, got $runs"

work="$(mktemp -d "${TMPDIR:-/tmp}/daylume-bench.XXXXXX")"
xvfb_pid=""
program_pid=""
cleanup() {
    if [[ -n "$program_pid" ]]; then
        kill -KILL "$program_pid" 2>/dev/null || true
    fi
    if [[ -n "$xvfb_pid" ]]; then
        kill -TERM "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# A pause of about a millisecond without starting a process: a read with a time-out on a pipe
# nobody writes to.
mkfifo "$work/pause"
exec {pause_fd}<>"$work/pause"
pause_ms() { read -r -t 0.001 -u "$pause_fd" _ || true; }

platform="${DAYLUME_BENCH_PLATFORM:-}"
if [[ -z "$platform" ]]; then
    if command -v Xvfb >/dev/null; then platform=xcb; else platform=offscreen; fi
fi
display=""
if [[ "$platform" == xcb ]]; then
    command -v Xvfb >/dev/null || die "Xvfb is not installed (DAYLUME_BENCH_PLATFORM=offscreen runs without it)"
    # The server writes its display number once it takes connections.
    Xvfb -displayfd 5 -nolisten tcp -screen 0 1280x800x24 5>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    for ((i = 0; i < 10000; i++)); do
        [[ -s "$work/display" ]] && break
        kill -0 "$xvfb_pid" 2>/dev/null || die "Xvfb ended: $(cat "$work/xvfb.log")"
        pause_ms
    done
    [[ -s "$work/display" ]] || die "Xvfb gave no display number"
    display=":$(head -n1 "$work/display")"
fi

# The fixed zone in which it is about noon now (POSIX: offsets west of Greenwich are positive).
utc_hour=$((10#$(date -u +%H)))
east=$((12 - utc_hour))
zone="DLT$((-east))"
longitude=$((15 * east))

echo "program:   $program"
echo "platform:  $platform${display:+ (Xvfb $display)}"
echo "clock:     TZ=$zone (local $(TZ=$zone date +%H:%M)), place Lat=1 Long=$longitude"
echo "runs:      $runs, memory read ${settle_s} s after the first brightness"
echo
printf '%-4s %14s %12s %12s  %s\n' run first_ms rss_kib hwm_kib applied
first_values=()
rss_values=()
for ((run = 1; run <= runs; run++)); do
    dir="$work/run$run"
    mkdir -p "$dir/sys"
    chmod 700 "$dir"   # the runtime folder Qt accepts
    printf '[GeoInfo]\nLat=1\nLong=%s\n' "$longitude" >"$dir/daylume.ini"
    state="$dir/panel"   # absent at start: its creation is the first brightness written

    env_args=(
        "DAYLUME_CONFIG=$dir/daylume.ini"
        "DAYLUME_BACKLIGHT=simulated"
        "DAYLUME_SIMULATED_STATE=$state"
        "DAYLUME_SYSFS_ROOT=$dir/sys"
        "DAYLUME_GEOIP_URL="
        "TZ=$zone"
        "HOME=$dir"
        "XDG_RUNTIME_DIR=$dir"
        "DBUS_SESSION_BUS_ADDRESS=unix:path=$dir/no-bus"
        "PYTHONDONTWRITEBYTECODE=1"
        "QT_QPA_PLATFORM=$platform"
        "QT_LOGGING_RULES=daylume.cycle.info=true"
    )
    if [[ -n "$display" ]]; then env_args+=("DISPLAY=$display"); fi

    start=$EPOCHREALTIME
    env -u WAYLAND_DISPLAY -u DISPLAY "${env_args[@]}" "$program" >/dev/null 2>"$dir/stderr.log" &
    program_pid=$!

    seen=""
    deadline=$((${start%.*} + timeout_s))
    while :; do
        if [[ -e "$state" ]]; then
            seen=$EPOCHREALTIME
            break
        fi
        kill -0 "$program_pid" 2>/dev/null || die "run $run: the program ended before a brightness: $(cat "$dir/stderr.log")"
        ((${EPOCHREALTIME%.*} < deadline)) || die "run $run: no brightness within ${timeout_s} s: $(cat "$dir/stderr.log")"
        pause_ms
    done
    first_ms=$(awk -v a="$start" -v b="$seen" 'BEGIN { printf "%.1f", (b - a) * 1000 }')

    # The memory once start-up has settled.
    sleep "$settle_s"
    rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$program_pid/status")
    hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$program_pid/status")
    applied=$(grep -o 'slot [0-9]* of [0-9]*: [0-9]*%' "$dir/stderr.log" | head -n1 || true)

    kill -TERM "$program_pid"
    status=0
    wait "$program_pid" || status=$?
    program_pid=""
    ((status == 0)) || die "run $run: exit code $status: $(cat "$dir/stderr.log")"
    [[ -n "$applied" ]] || die "run $run: the first write was no curve slot: $(cat "$dir/stderr.log")"

    printf '%-4s %14s %12s %12s  %s\n' "$run" "$first_ms" "$rss" "$hwm" "$applied"
    first_values+=("$first_ms")
    rss_values+=("$rss")
done

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print m }'; }
echo
printf 'median:   first brightness %s ms, VmRSS %s KiB\n' "$(median "${first_values[@]}")" "$(median "${rss_values[@]}")"
