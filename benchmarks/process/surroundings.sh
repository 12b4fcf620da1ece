# The surroundings every whole-process measurement gives the program, sourced by startup.sh and
# idle.sh so that their figures are comparable: a private X server, a clock and a place at which
# it is about noon, a fresh folder per run with the simulated panel, no session bus, no proxy.
# See benchmarks/README.md ("Surroundings of a run").
#
# The sourcing script sets bench_name (for messages) and `set -euo pipefail`, then calls
# bench_init once; bench_context ("run 3: ") says in messages which run failed. Whatever
# bench_started records is ended when the script exits.
# shellcheck shell=bash disable=SC2034,SC2154  # variables set here for the sourcing script, or by it

export LC_ALL=C.UTF-8  # a "." in EPOCHREALTIME and the numbers, whatever the caller's locale

die() {
    echo "$bench_name: ${bench_context:-}$*" >&2
    exit 1
}

declare -A bench_running=()  # pid -> the signal that ends it when the script exits
bench_started() { bench_running[$1]=$2; }
bench_ended() { unset "bench_running[$1]"; }

bench_cleanup() {
    local pid
    for pid in "${!bench_running[@]}"; do
        kill "-${bench_running[$pid]}" "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}

# The working folder ($work) and a pause of about a millisecond that starts no process: a read
# with a time-out on a pipe nobody writes to.
bench_init() {
    work="$(mktemp -d "${TMPDIR:-/tmp}/daylume-bench.XXXXXX")"
    trap bench_cleanup EXIT
    mkfifo "$work/pause"
    exec {pause_fd}<>"$work/pause"
}
pause_ms() { read -r -t 0.001 -u "$pause_fd" _ || true; }

# The program and its bundled location script, as an absolute path ($program).
bench_program() {
    program="$1"
    [[ -x "$program" ]] || die "no program at $program (build it first)"
    program="$(cd "$(dirname "$program")" && pwd)/$(basename "$program")"
    [[ -f "$(dirname "$program")/geoapi.py" ]] || die "no geoapi.py beside $program"
}

# Sets $platform and, under xcb, $display: a private Xvfb when one is installed, the offscreen
# platform otherwise or when DAYLUME_BENCH_PLATFORM=offscreen.
bench_start_display() {
    platform="${DAYLUME_BENCH_PLATFORM:-}"
    if [[ -z "$platform" ]]; then
        if command -v Xvfb >/dev/null; then platform=xcb; else platform=offscreen; fi
    fi
    display=""
    [[ "$platform" == xcb ]] || return 0
    command -v Xvfb >/dev/null || die "Xvfb is not installed (DAYLUME_BENCH_PLATFORM=offscreen runs without it)"
    # The server writes its display number once it takes connections.
    Xvfb -displayfd 5 -nolisten tcp -screen 0 1280x800x24 5>"$work/display" 2>"$work/xvfb.log" &
    local xvfb_pid=$!
    bench_started "$xvfb_pid" TERM
    bench_wait_for_output "$work/display" "$xvfb_pid" "$work/xvfb.log" Xvfb "display number"
    display=":$(head -n1 "$work/display")"
}

# Waits (about ten seconds at most) for a helper started in the background to write FILE, which it
# does once it is ready; dies with WHO's log when it ends first, or saying it gave no WHAT.
bench_wait_for_output() {
    local file="$1" pid="$2" log="$3" who="$4" what="$5" i
    for ((i = 0; i < 10000; i++)); do
        [[ -s "$file" ]] && return 0
        kill -0 "$pid" 2>/dev/null || die "$who ended: $(cat "$log")"
        pause_ms
    done
    die "$who gave no $what"
}

# Sets $zone and $longitude: the fixed zone in which it is about noon now (POSIX: offsets west of
# Greenwich are positive), and the longitude on the equator where the sun stands high then.
bench_noon_place() {
    local utc_hour east
    utc_hour=$((10#$(date -u +%H)))
    east=$((12 - utc_hour))
    zone="DLT$((-east))"
    longitude=$((15 * east))
}

# Variables the programs must not inherit: another display, and proxies (the program would hand one
# to its location script, and the local stand-in service must be asked directly).
bench_unset=(-u WAYLAND_DISPLAY -u DISPLAY
             -u http_proxy -u https_proxy -u ftp_proxy -u all_proxy -u no_proxy
             -u HTTP_PROXY -u HTTPS_PROXY -u FTP_PROXY -u ALL_PROXY -u NO_PROXY)

# A fresh run folder DIR (created here) with the settings file that gives the noon place, and
# $env_args for a program run in it. SYSFS_ROOT empty: the machine's own /sys. GEOIP_URL empty: no
# location service.
bench_run_folder() {
    local dir="$1" sysfs_root="$2" geoip_url="$3"
    mkdir -p "$dir"
    chmod 700 "$dir"  # the runtime folder Qt accepts
    printf '[GeoInfo]\nLat=1\nLong=%s\n' "$longitude" >"$dir/daylume.ini"
    env_args=(
        "DAYLUME_CONFIG=$dir/daylume.ini"
        "DAYLUME_BACKLIGHT=simulated"
        "DAYLUME_SIMULATED_STATE=$dir/panel"
        "DAYLUME_GEOIP_URL=$geoip_url"
        "TZ=$zone"
        "HOME=$dir"
        "XDG_RUNTIME_DIR=$dir"
        "DBUS_SESSION_BUS_ADDRESS=unix:path=$dir/no-bus"
        "PYTHONDONTWRITEBYTECODE=1"
        "QT_QPA_PLATFORM=$platform"
        "QT_LOGGING_RULES=daylume.cycle.info=true"
    )
    if [[ -n "$sysfs_root" ]]; then env_args+=("DAYLUME_SYSFS_ROOT=$sysfs_root"); fi
    if [[ -n "$display" ]]; then env_args+=("DISPLAY=$display"); fi
}

# Waits until FILE exists while PID runs, at most TIMEOUT_S seconds from START ($EPOCHREALTIME);
# sets $seen to the moment it was found. LOG is shown when the program ends or the time runs out.
bench_wait_for_file() {
    local file="$1" pid="$2" start="$3" timeout_s="$4" log="$5"
    local deadline=$((${start%.*} + timeout_s))
    while :; do
        if [[ -e "$file" ]]; then
            seen=$EPOCHREALTIME
            return 0
        fi
        kill -0 "$pid" 2>/dev/null || die "the program ended before a brightness: $(cat "$log")"
        ((${EPOCHREALTIME%.*} < deadline)) || die "no brightness within ${timeout_s} s: $(cat "$log")"
        pause_ms
    done
}

# The curve slot the program applied first, from its log ("slot N of M: V%"), or nothing.
bench_applied_slot() { grep -o 'slot [0-9]* of [0-9]*: [0-9]*%' "$1" | head -n1 || true; }

# Ends PID with SIGTERM and dies unless it exits with code 0.
bench_end_program() {
    local pid="$1" log="$2" status=0
    kill -TERM "$pid"
    wait "$pid" || status=$?
    bench_ended "$pid"
    ((status == 0)) || die "exit code $status: $(cat "$log")"
}

# Sets $rss, $pss and $uss to the memory of PID now, in KiB: VmRSS, PSS and USS (Private_Clean +
# Private_Dirty). PSS and USS come from smaps_rollup, or from the sum over smaps on a kernel without it.
# LOG, the program's log, is shown when PID has ended.
bench_memory() {
    local pid="$1" log="${2:-/dev/null}" smaps="/proc/$1/smaps_rollup" values
    [[ -r "$smaps" ]] || smaps="/proc/$pid/smaps"
    values=$(awk 'FNR == NR { if (/^VmRSS:/) rss = $2; next }
                  /^Pss:/ { pss += $2 } /^Private_(Clean|Dirty):/ { uss += $2 }
                  END { printf "%d %d %d\n", rss, pss, uss }' "/proc/$pid/status" "$smaps" 2>"$work/memory.err") || {
        kill -0 "$pid" 2>/dev/null || die "process $pid ended before its memory was read: $(cat "$log")"
        die "cannot read the memory of process $pid: $(cat "$work/memory.err")"
    }
    read -r rss pss uss <<<"$values"
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print m }'; }
