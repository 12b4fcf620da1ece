#!/usr/bin/env bash
# Whole-process start-up measurement of the built program: the time from starting the process to the
# first brightness it applies, and its memory once the start has settled.
#
#   benchmarks/process/startup.sh [PROGRAM] [RUNS]
#   DAYLUME_BENCH_SERVICE=local benchmarks/process/startup.sh [PROGRAM] [RUNS]
#
# PROGRAM defaults to build/src/daylume of this repository (built beforehand; this script builds
# nothing), RUNS to 5. The bundled location script beside PROGRAM is used. Each run gets a fresh
# temporary folder with its own settings file and simulated panel, an empty power-supply tree, no
# session bus, and a private X server (Xvfb) when one is installed, the offscreen platform
# otherwise; DAYLUME_BENCH_PLATFORM=offscreen forces the latter.
#
# DAYLUME_BENCH_TRAY=1 starts an X11 tray (trayer) on the private X server first and the program with
# --minimized, so that each run starts hidden in the tray, as a start at login does; the run fails
# when the program does not say so.
#
# The location service: by default there is none (DAYLUME_GEOIP_URL=""). DAYLUME_BENCH_SERVICE=local
# starts a stand-in on 127.0.0.1 (stand_in_service.py) that answers every request at once with the
# run's place, and points the program at it; each run must have asked it and taken its place.
#
# To make a brightness be applied at start whatever the time of day, every run is placed where it
# is about noon: a fixed time zone TZ in which the local clock reads 12:xx, and a last known place
# on the equator at that zone's longitude (settings [GeoInfo] Lat=1, Long=15 * zone offset). The
# bundled script falls back to that place (or the stand-in service answers it), the sun stands high
# there, and the program's first check applies the curve slot nearest to now. See
# benchmarks/README.md.
set -euo pipefail
bench_name=startup.sh
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=surroundings.sh
source "$here/surroundings.sh"

repo="$(cd "$here/../.." && pwd)"
runs="${2:-5}"
service="${DAYLUME_BENCH_SERVICE:-none}"
settle_s=3
timeout_s=30

bench_program "${1:-$repo/build/src/daylume}"
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || die "RUNS must be a positive number, got $runs"
[[ "$service" == none || "$service" == local ]] || die "DAYLUME_BENCH_SERVICE is none or local, got $service"

bench_init
bench_start_display
bench_noon_place

tray="${DAYLUME_BENCH_TRAY:-0}"
[[ "$tray" == 0 || "$tray" == 1 ]] || die "DAYLUME_BENCH_TRAY is 0 or 1, got $tray"
program_args=()
if [[ "$tray" == 1 ]]; then
    [[ -n "$display" ]] || die "DAYLUME_BENCH_TRAY=1 needs the private X server (Xvfb)"
    command -v trayer >/dev/null || die "DAYLUME_BENCH_TRAY=1 needs trayer (apt-get install trayer)"
    DISPLAY="$display" trayer --edge top --align right --widthtype pixel --width 200 >"$work/trayer.log" 2>&1 &
    bench_started "$!" TERM
    # The tray is there once it owns the screen's system-tray selection.
    for ((i = 0; i < 100; i++)); do
        DISPLAY="$display" xdotool search --class trayer >/dev/null 2>&1 && break
        sleep 0.1
    done
    program_args=(--minimized)
fi

geoip_url=""
hits="$work/service-hits"
if [[ "$service" == local ]]; then
    command -v python3 >/dev/null || die "the local stand-in service needs python3"
    : >"$hits"
    python3 "$here/stand_in_service.py" --latitude 1 --longitude "$longitude" \
        --port-file "$work/service-port" --hits-file "$hits" 2>"$work/service.log" &
    service_pid=$!
    bench_started "$service_pid" TERM
    bench_wait_for_output "$work/service-port" "$service_pid" "$work/service.log" "the stand-in service" port
    geoip_url="http://127.0.0.1:$(head -n1 "$work/service-port")/json/"
fi

echo "program:   $program"
echo "platform:  $platform${display:+ (Xvfb $display)}"
echo "clock:     TZ=$zone (local $(TZ=$zone date +%H:%M)), place Lat=1 Long=$longitude"
if [[ "$service" == local ]]; then
    echo "service:   local stand-in at $geoip_url, answering Lat=1 Long=$longitude \"Bench, Equator\""
else
    echo "service:   none (offline, DAYLUME_GEOIP_URL=\"\")"
fi
echo "tray:      $([[ "$tray" == 1 ]] && echo "trayer, started with --minimized" || echo none)"
echo "runs:      $runs, memory read ${settle_s} s after the first brightness"
echo
printf '%-4s %14s %12s %12s %12s  %s\n' run first_ms rss_kib pss_kib hwm_kib applied
first_values=()
rss_values=()
pss_values=()
for ((run = 1; run <= runs; run++)); do
    bench_context="run $run: "
    dir="$work/run$run"
    mkdir -p "$dir/sys"
    bench_run_folder "$dir" "$dir/sys" "$geoip_url"
    state="$dir/panel"  # absent at start: its creation is the first brightness written
    hits_before=0
    if [[ "$service" == local ]]; then hits_before=$(wc -l <"$hits"); fi

    start=$EPOCHREALTIME
    env "${bench_unset[@]}" "${env_args[@]}" "$program" "${program_args[@]}" >/dev/null 2>"$dir/stderr.log" &
    program_pid=$!
    bench_started "$program_pid" KILL
    bench_wait_for_file "$state" "$program_pid" "$start" "$timeout_s" "$dir/stderr.log"
    first_ms=$(awk -v a="$start" -v b="$seen" 'BEGIN { printf "%.1f", (b - a) * 1000 }')

    # The memory once start-up has settled.
    sleep "$settle_s"
    bench_memory "$program_pid" "$dir/stderr.log"
    hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$program_pid/status")
    applied=$(bench_applied_slot "$dir/stderr.log")

    in_tray=$(grep -c "starting hidden in the tray" "$dir/stderr.log" || true)

    bench_end_program "$program_pid" "$dir/stderr.log"
    if [[ "$tray" == 1 && "$in_tray" == 0 ]]; then
        die "the program did not start hidden in the tray: $(cat "$dir/stderr.log")"
    fi
    [[ -n "$applied" ]] || die "the first write was no curve slot: $(cat "$dir/stderr.log")"
    if [[ "$service" == local ]]; then
        (($(wc -l <"$hits") > hits_before)) || die "the stand-in service was not asked: $(cat "$dir/stderr.log")"
        # The place is written to the settings file on the way out: the service's answer was taken.
        grep -q '^Loc=Bench, Equator$' "$dir/daylume.ini" ||
            die "the program did not take the service's place: $(grep '^Loc=' "$dir/daylume.ini" || true)"
    fi

    printf '%-4s %14s %12s %12s %12s  %s\n' "$run" "$first_ms" "$rss" "$pss" "$hwm" "$applied"
    first_values+=("$first_ms")
    rss_values+=("$rss")
    pss_values+=("$pss")
done
bench_context=""

echo
printf 'median:   first brightness %s ms, VmRSS %s KiB, PSS %s KiB (service: %s)\n' "$(median "${first_values[@]}")" \
    "$(median "${rss_values[@]}")" "$(median "${pss_values[@]}")" "$service"
