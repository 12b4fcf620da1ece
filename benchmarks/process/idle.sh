#!/usr/bin/env bash
# What the built program costs while it sits idle, beside a bare Qt widget program with a 250 ms
# timer (daylume_bare_widget) on the same display: CPU time, wake-ups, threads and memory.
#
#   benchmarks/process/idle.sh [PROGRAM] [ROUNDS]
#
# PROGRAM defaults to build/src/daylume of this repository, ROUNDS to 3; this script builds
# nothing. The bare widget is looked for in the same build tree (benchmarks/daylume_bare_widget
# beside PROGRAM's src/); DAYLUME_BENCH_BARE names another. In each round both start at the same
# time on one private X server (or the offscreen platform, as in startup.sh) and are left alone
# for DAYLUME_BENCH_SETTLE_S seconds (20) from their start; then each is measured over
# DAYLUME_BENCH_IDLE_S seconds (60):
#
#   - CPU time over all threads: the first field of /proc/PID/task/*/schedstat (nanoseconds on a
#     CPU), or utime + stime from task/*/stat in clock ticks where the kernel keeps no schedstat;
#   - wake-ups: voluntary and involuntary context switches over all threads (task/*/status);
#   - at the end: the number of threads, how many began and ended during the window (new/gone;
#     the threads are read every second, so one that ends still counts), and VmRSS, PSS and USS
#     (Private_Clean + Private_Dirty) from /proc/PID/smaps_rollup.
#
# The program runs as in startup.sh (its window shown, simulated panel, no location service, no
# session bus, placed at local noon, a fresh folder per round) except that by default it reads the
# machine's own power-supply tree under /sys, as on a laptop; DAYLUME_BENCH_SYSFS_ROOT gives it
# another tree instead. Each round ends the program with SIGTERM, which must give exit code 0.
# DAYLUME_BENCH_MAPPINGS=1 lists the program's 20 largest mappings (mappings.sh) in the last round.
set -euo pipefail
bench_name=idle.sh
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=surroundings.sh
source "$here/surroundings.sh"

repo="$(cd "$here/../.." && pwd)"
rounds="${2:-3}"
settle_s="${DAYLUME_BENCH_SETTLE_S:-20}"
idle_s="${DAYLUME_BENCH_IDLE_S:-60}"
sysfs_root="${DAYLUME_BENCH_SYSFS_ROOT:-}"
mappings="${DAYLUME_BENCH_MAPPINGS:-0}"
timeout_s=30

bench_program "${1:-$repo/build/src/daylume}"
bare="${DAYLUME_BENCH_BARE:-$(dirname "$program")/../benchmarks/daylume_bare_widget}"
[[ -x "$bare" ]] || die "no bare widget program at $bare (build the target daylume_bare_widget)"
bare="$(cd "$(dirname "$bare")" && pwd)/$(basename "$bare")"
[[ "$rounds" =~ ^[1-9][0-9]*$ ]] || die "ROUNDS must be a positive number, got $rounds"
[[ "$settle_s" =~ ^[0-9]+$ ]] || die "DAYLUME_BENCH_SETTLE_S must be whole seconds, got $settle_s"
[[ "$idle_s" =~ ^[1-9][0-9]*$ ]] || die "DAYLUME_BENCH_IDLE_S must be whole seconds above 0, got $idle_s"
[[ -z "$sysfs_root" || -d "$sysfs_root" ]] || die "DAYLUME_BENCH_SYSFS_ROOT is no folder: $sysfs_root"

if [[ -r /proc/self/schedstat ]]; then
    cpu_source=schedstat
else
    cpu_source=ticks
    clk_tck=$(getconf CLK_TCK)
fi

# The figures of every thread seen, keyed "process:tid": at the start of the window (none for a thread
# that began during it) and as last read. Threads come and go while a program idles (the toolkit's
# pool threads end 30 s after their last job), and a thread's figures leave /proc with it; so the
# threads are read every poll_s seconds, and one that ends counts with its last figures, at most
# poll_s old. Only a thread that begins and ends between two polls goes unseen.
poll_s=1
declare -A base_cpu=() base_sw=() last_cpu=() last_sw=()

# Reads every thread of process NAME (PID) now into last_cpu and last_sw, with "start" into the bases
# too, and sets threads and tids to the threads alive. LOG is shown when PID has ended. Only builtins:
# taking the figures starts no process.
poll() {
    local name="$1" pid="$2" log="$3" start="${4:-}" task ns line key value switches
    local -a fields
    threads=0 tids=""
    for task in "/proc/$pid/task/"*; do
        if [[ "$cpu_source" == schedstat ]]; then
            read -r ns _ 2>/dev/null <"$task/schedstat" || continue  # the thread ended meanwhile
        else
            read -r line 2>/dev/null <"$task/stat" || continue
            read -ra fields <<<"${line##*) }"  # from the state on: the name may hold spaces and ")"
            ns=$(((fields[11] + fields[12]) * 1000000000 / clk_tck))
        fi
        switches=0
        while read -r key value _; do
            case "$key" in
                voluntary_ctxt_switches: | nonvoluntary_ctxt_switches:) switches=$((switches + value)) ;;
            esac
        done 2>/dev/null <"$task/status" || true
        local key_tid="$name:${task##*/}"
        last_cpu[$key_tid]=$ns last_sw[$key_tid]=$switches
        if [[ -n "$start" ]]; then base_cpu[$key_tid]=$ns base_sw[$key_tid]=$switches; fi
        threads=$((threads + 1))
        tids+=" ${task##*/} "
    done
    ((threads > 0)) || die "process $pid has ended: $(cat "$log")"
}

# Sets cpu_ns, switches, new and gone for process NAME over the window: the sums over its threads,
# the threads that began during it and those that ended. tids: the threads alive at the last poll.
window_sums() {
    local name="$1" key_tid
    cpu_ns=0 switches=0 new=0 gone=0
    for key_tid in "${!last_cpu[@]}"; do
        [[ "$key_tid" == "$name":* ]] || continue
        cpu_ns=$((cpu_ns + last_cpu[$key_tid] - ${base_cpu[$key_tid]:-0}))
        switches=$((switches + last_sw[$key_tid] - ${base_sw[$key_tid]:-0}))
        [[ -n "${base_cpu[$key_tid]:-}" ]] || new=$((new + 1))
        [[ "$tids" == *" ${key_tid#*:} "* ]] || gone=$((gone + 1))
    done
}

bench_init
bench_start_display
bench_noon_place

echo "program:   $program"
echo "bare:      $bare"
echo "platform:  $platform${display:+ (Xvfb $display)}"
echo "clock:     TZ=$zone (local $(TZ=$zone date +%H:%M)), place Lat=1 Long=$longitude"
supplies=$(find "${sysfs_root:-/sys}/class/power_supply/" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l)
if [[ -n "$sysfs_root" ]]; then
    echo "power:     $sysfs_root ($supplies power supplies)"
else
    echo "power:     the machine's own /sys ($supplies power supplies)"
fi
echo "rounds:    $rounds, each measured over ${idle_s} s from ${settle_s} s after the start; CPU from $cpu_source"
echo "load:      $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min) before the first round"
echo
row() { printf '%-6s %-8s %9s %10s %9s %10s %8s %8s %9s %9s %9s\n' "$@"; }
row round process cpu_ms cpu_ms/min cpu_ms/s wakeups/s threads new/gone rss_kib pss_kib uss_kib
declare -A cpu_min=() cpu_s=() wakeups=() thread_counts=() rss_kib=() pss_kib=() uss_kib=()
mapping_list=""
for ((round = 1; round <= rounds; round++)); do
    bench_context="round $round: "
    dir="$work/round$round"
    bench_run_folder "$dir/daylume" "$sysfs_root" ""
    mkdir -p "$dir/bare"
    chmod 700 "$dir/bare"
    bare_env=("HOME=$dir/bare" "XDG_RUNTIME_DIR=$dir/bare" "DBUS_SESSION_BUS_ADDRESS=unix:path=$dir/bare/no-bus"
              "TZ=$zone" "QT_QPA_PLATFORM=$platform")
    if [[ -n "$display" ]]; then bare_env+=("DISPLAY=$display"); fi

    start=$EPOCHREALTIME
    env "${bench_unset[@]}" "${env_args[@]}" "$program" >/dev/null 2>"$dir/daylume/stderr.log" &
    daylume_pid=$!
    bench_started "$daylume_pid" KILL
    env "${bench_unset[@]}" "${bare_env[@]}" "$bare" >/dev/null 2>"$dir/bare/stderr.log" &
    bare_pid=$!
    bench_started "$bare_pid" KILL

    bench_wait_for_file "$dir/daylume/panel" "$daylume_pid" "$start" "$timeout_s" "$dir/daylume/stderr.log"
    sleep "$(awk -v a="$start" -v b="$EPOCHREALTIME" -v s="$settle_s" 'BEGIN { r = s - (b - a); printf "%.3f", (r > 0 ? r : 0) }')"
    kill -0 "$bare_pid" 2>/dev/null || die "the bare widget ended: $(cat "$dir/bare/stderr.log")"

    base_cpu=() base_sw=() last_cpu=() last_sw=()
    declare -A t0=()
    for name in daylume bare; do
        pid_var="${name}_pid"
        t0[$name]=$EPOCHREALTIME
        poll "$name" "${!pid_var}" "$dir/$name/stderr.log" start
    done
    # Polls until the window is over, pausing on the pipe: the script starts no process meanwhile.
    end_us=$((${t0[daylume]/./} + idle_s * 1000000))
    while (((step_us = end_us - ${EPOCHREALTIME/./}) > 0)); do
        ((step_us < poll_s * 1000000)) || step_us=$((poll_s * 1000000))
        printf -v step_s '%d.%06d' $((step_us / 1000000)) $((step_us % 1000000))
        read -r -t "$step_s" -u "$pause_fd" _ || true
        for name in daylume bare; do
            pid_var="${name}_pid"
            poll "$name" "${!pid_var}" "$dir/$name/stderr.log"
        done
    done
    for name in daylume bare; do
        pid_var="${name}_pid"
        t1=$EPOCHREALTIME
        poll "$name" "${!pid_var}" "$dir/$name/stderr.log"
        bench_memory "${!pid_var}" "$dir/$name/stderr.log"
        window_sums "$name"
        read -r cpu_ms per_min per_s wake < <(awk -v a="${t0[$name]}" -v b="$t1" -v c="$cpu_ns" -v s="$switches" \
            'BEGIN { w = b - a; ms = c / 1e6; printf "%.1f %.1f %.3f %.2f\n", ms, ms * 60 / w, ms / w, s / w }')
        row "$round" "$name" "$cpu_ms" "$per_min" "$per_s" "$wake" "$threads" "$new/$gone" "$rss" "$pss" "$uss"
        cpu_min[$name]+=" $per_min" cpu_s[$name]+=" $per_s" wakeups[$name]+=" $wake"
        thread_counts[$name]+=" $threads" rss_kib[$name]+=" $rss" pss_kib[$name]+=" $pss" uss_kib[$name]+=" $uss"
    done
    if [[ "$mappings" != 0 ]] && ((round == rounds)); then
        mapping_list=$("$here/mappings.sh" "$daylume_pid" 20)
    fi

    bench_end_program "$daylume_pid" "$dir/daylume/stderr.log"
    [[ -n "$(bench_applied_slot "$dir/daylume/stderr.log")" ]] ||
        die "the program applied no curve slot: $(cat "$dir/daylume/stderr.log")"
    kill -TERM "$bare_pid"
    wait "$bare_pid" || true  # a bare program has no handler: SIGTERM ends it at once
    bench_ended "$bare_pid"
done
bench_context=""

echo
for name in daylume bare; do
    # shellcheck disable=SC2086  # the lists are space-separated numbers
    row median "$name" "" "$(median ${cpu_min[$name]})" "$(median ${cpu_s[$name]})" "$(median ${wakeups[$name]})" \
        "$(median ${thread_counts[$name]})" "" "$(median ${rss_kib[$name]})" "$(median ${pss_kib[$name]})" \
        "$(median ${uss_kib[$name]})"
done
# shellcheck disable=SC2086
awk -v d="$(median ${cpu_min[daylume]})" -v b="$(median ${cpu_min[bare]})" \
    'BEGIN { if (b > 0) printf "\nCPU per minute, daylume/bare: %.2f\n", d / b; else print "\nCPU per minute, daylume/bare: bare used none" }'
if [[ -n "$mapping_list" ]]; then
    echo
    echo "largest mappings of the program, round $rounds, at the end of the window:"
    echo "$mapping_list"
fi
