#!/usr/bin/env bash
# Leak check of the built program: it runs for MINUTES while a user's hands type console lines and
# press Reload over and over, and its memory is sampled every 10 seconds. A program that keeps
# something of every line or query grows; one that does not stays flat after its first minute.
#
#   benchmarks/process/leak.sh [PROGRAM] [MINUTES]
#
# PROGRAM defaults to build/src/daylume of this repository (built beforehand; this script builds
# nothing), MINUTES to 10. The surroundings are those of startup.sh: the bundled location script
# beside PROGRAM, a fresh temporary folder with the settings file and the simulated panel, no
# location service, no session bus, a private X server and a clock placed at about noon.
#
# The hands are xdotool's, on the real window, at the places src/ui/main_form.ui gives the controls.
# One round is: Reload (a full location query); the console page; select the console's input line,
# type a line and Return; wait until the line has run; back to the first page. Reload is reached
# from the keyboard: the interval list grows to fit its texts and moves the button along, so the
# hands open and close the list and tab past the preview button to Reload, then press space.
#
# The first lines count the queries the bundled script runs and fill the console to its 1000
# lines, so that neither the memo nor anything else that is meant to fill up is still filling after
# the first minute. Every line reports itself and the number of queries run so far in a file: the
# next round starts only when the line has run. An input the window missed is given again, and
# the count of those is printed.
#
# Printed: every sample (seconds since start, VmRSS from /proc/PID/status, Pss from
# /proc/PID/smaps_rollup, in KiB), both at the end of the first minute and at the end, and the
# growth per minute of each: the slope of a least-squares line through the samples from the end of
# the first minute on. See benchmarks/README.md.
set -euo pipefail
bench_name=leak.sh
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=surroundings.sh
source "$here/surroundings.sh"

repo="$(cd "$here/../.." && pwd)"
program="${1:-$repo/build/src/daylume}"
minutes="${2:-10}"
form="$repo/src/ui/main_form.ui"
sample_s=10
warmup_s=60
wait_s=30

bench_program "$program"
[[ "$minutes" =~ ^[1-9][0-9]*$ ]] || die "MINUTES must be a positive number, got $minutes"
((minutes >= 2)) || die "MINUTES must be at least 2: the first minute is the warm-up"
command -v Xvfb >/dev/null || die "Xvfb is not installed (scripts/install-deps.sh installs it)"
command -v xdotool >/dev/null || die "xdotool is not installed (scripts/install-deps.sh installs it)"
[[ -f "$form" ]] || die "no window layout at $form"

bench_init

now_us() { echo "${EPOCHREALTIME/./}"; }

# The centre of a control in window coordinates: its own rectangle plus those of the widgets it
# sits in, as the layout file gives them (the window's own rectangle is where it is on the screen).
centre() {
    python3 - "$form" "$1" <<'EOF_PY'
import sys
import xml.etree.ElementTree as ET

def find(widget, name, x, y):
    rect = widget.find("./property[@name='geometry']/rect")
    if rect is not None:
        x, y = x + int(rect.findtext("x")), y + int(rect.findtext("y"))
        if widget.get("name") == name:
            return x + int(rect.findtext("width")) // 2, y + int(rect.findtext("height")) // 2
    for child in widget.findall("widget"):
        found = find(child, name, x, y)
        if found:
            return found
    return None

window = ET.parse(sys.argv[1]).getroot().find("widget")
for child in window.findall("widget"):
    found = find(child, sys.argv[2], 0, 0)
    if found:
        print(*found)
        break
else:
    sys.exit("no control named %s in %s" % (sys.argv[2], sys.argv[1]))
EOF_PY
}
console_at=$(centre btnConsoleInfo) && input_at=$(centre edSimpleScript) &&
    list_at=$(centre cbbCheckIntervalUnit) || die "a control is missing from $form"
read -r console_x console_y <<<"$console_at"
read -r input_x input_y <<<"$input_at"
read -r list_x list_y <<<"$list_at"  # the list grows to the right: its first place stays inside it

# xdotool needs the X server, so it is never the offscreen platform here.
DAYLUME_BENCH_PLATFORM=xcb bench_start_display
export DISPLAY="$display"
bench_noon_place
dir="$work/run"
bench_run_folder "$dir" "$dir/sys" ""
mkdir -p "$dir/sys"
done_file="$dir/done"

echo "program:   $program"
echo "display:   Xvfb $DISPLAY"
echo "clock:     TZ=$zone (local $(TZ=$zone date +%H:%M)), place Lat=1 Long=$longitude"
echo "run:       $minutes minutes, memory every $sample_s s, warm-up $warmup_s s"

env "${bench_unset[@]}" "${env_args[@]}" "$program" >/dev/null 2>"$dir/stderr.log" &
program_pid=$!
bench_started "$program_pid" KILL
started_us=$(now_us)
end_us=$((started_us + minutes * 60 * 1000000))

# Memory, every sample_s seconds from the start, until the end of the run.
sample() {
    local t_s=$1 rss pss
    rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$program_pid/status")
    pss=$(awk '/^Pss:/ { print $2 }' "/proc/$program_pid/smaps_rollup")
    echo "$t_s $rss $pss"
}
(
    for ((t = 0; t <= minutes * 60; t += sample_s)); do
        wait_us=$((started_us + t * 1000000 - $(now_us)))
        if ((wait_us > 0)); then sleep "$((wait_us / 1000000)).$(printf '%06d' $((wait_us % 1000000)))"; fi
        sample "$t" || exit 0
    done
) >"$work/samples" 2>/dev/null &
sampler_pid=$!
bench_started "$sampler_pid" TERM

window=$(timeout "$wait_s" xdotool search --sync --onlyvisible --pid "$program_pid" | head -n1) ||
    die "no window within $wait_s s: $(cat "$dir/stderr.log")"
eval "$(xdotool getwindowgeometry --shell "$window")"  # X, Y
xdotool windowfocus --sync "$window"

click() { xdotool mousemove "$((X + $1))" "$((Y + $2))" click 1; }
# Types a line into the console's input line, replacing what it held, and runs it.
run_line() {
    xdotool mousemove "$((X + input_x))" "$((Y + input_y))" click 1 key ctrl+a type --delay 1 "$1"
    xdotool key Return
}
# The interval list opened and closed leaves the focus on it; the preview button comes next.
reload() {
    xdotool mousemove "$((X + list_x))" "$((Y + list_y))" click 1 key Escape Tab Tab space
}
# Waits up to $2 seconds until the line numbered $1 has reported itself, and sets reported_queries
# to the number of queries it saw. False when it has not reported by then.
wait_report() {
    local deadline=$(($(now_us) + $2 * 1000000)) seen=""
    while :; do
        [[ -f "$done_file" ]] && seen=$(<"$done_file")
        if [[ "${seen%% *}" == "$1" ]]; then
            reported_queries=${seen#* }
            return 0
        fi
        kill -0 "$program_pid" 2>/dev/null || die "the program ended: $(cat "$dir/stderr.log")"
        (($(now_us) < deadline)) || return 1
        pause_ms
    done
}
expect_report() {
    wait_report "$1" "$wait_s" || die "line $1 did not report within $wait_s s (last: \"$(cat "$done_file" 2>/dev/null)\")"
}

# The console page; the first lines count the bundled script's deliveries (one per query), define
# the report and fill the console.
click "$console_x" "$console_y"
run_line 'import geoapi; geoapi.queries = 0; geoapi.deliver_uncounted = geoapi.deliver'
run_line 'def deliver_counted(*args): geoapi.queries += 1; return geoapi.deliver_uncounted(*args)'
run_line 'geoapi.deliver = deliver_counted'
run_line "def leak_done(k): f = open(\"$done_file.tmp\", \"w\"); f.write(\"%d %d\" % (k, geoapi.queries)); f.close(); os.replace(\"$done_file.tmp\", \"$done_file\")"
run_line 'print("\n".join("warm-up %d" % i for i in range(1000))); leak_done(0)'
expect_report 0

# Lines that build lists, dictionaries and strings from the host module's functions and the
# bundled script's own, one after the other.
lines=(
    'rows = [r["Date"] + " " + r["Rise"] + " " + r["Set"] for r in GetSunriseSunset()]'
    'geo = GetGeoData(); curve = geoapi.brightness_curve(datetime.date.today(), geo["Lat"], geo["Long"], 1, 15, 85); text = ",".join("%3d" % v for v in curve)'
    'geo = GetGeoData(); names = {i: "%s %.3f" % (geo["Location"], geo["Lat"] * i) for i in range(5000)}'
    'print("\n".join("%4d %s %d %d" % (i, GetBrightnessLevel()[:3], GetBrightness(), len(GetBrightnessCurve())) for i in range(30)))'
)
run_line 'import datetime; leak_done(1)'
expect_report 1
click "$console_x" "$console_y"

# Now and then, on a loaded machine, the window misses a click or a key. A line that has not
# reported after a few seconds is given again, first with Return alone, then with the console
# button before it; a Reload the window missed shows in the count of queries the line reports.
line=1
queries=0
again=0
missed_reloads=0
while (($(now_us) < end_us)); do
    reload
    queries=$((queries + 1))
    click "$console_x" "$console_y"
    line=$((line + 1))
    run_line "${lines[line % ${#lines[@]}]}; leak_done($line)"
    if ! wait_report "$line" 5; then
        again=$((again + 1))
        xdotool mousemove "$((X + input_x))" "$((Y + input_y))" click 1 key Return
        if ! wait_report "$line" 5; then
            click "$console_x" "$console_y"
            xdotool mousemove "$((X + input_x))" "$((Y + input_y))" click 1 key Return
            expect_report "$line"
        fi
    fi
    if ((reported_queries != queries)); then
        ((reported_queries < queries)) || die "line $line saw $reported_queries queries, more than the $queries asked for"
        missed_reloads=$((missed_reloads + queries - reported_queries))
        queries=$reported_queries
    fi
    click "$console_x" "$console_y"
done

wait "$sampler_pid" || true
bench_ended "$sampler_pid"
bench_end_program "$program_pid" "$dir/stderr.log"

echo "rounds:    $((line - 1)) console lines and $queries queries after the warm-up lines"
echo "misses:    $again lines given again, $missed_reloads Reloads the window did not get"
echo
printf '%6s %10s %10s\n' t_s rss_kib pss_kib
while read -r t rss pss; do printf '%6s %10s %10s\n' "$t" "$rss" "$pss"; done <"$work/samples"
echo
awk -v from="$warmup_s" '
    { t[NR] = $1; rss[NR] = $2; pss[NR] = $3 }
    $1 == from { rss0 = $2; pss0 = $3 }
    END {
        n = 0; st = sr = sp = stt = str = stp = 0
        for (i = 1; i <= NR; i++) {
            if (t[i] < from) continue
            x = t[i] / 60; n++; st += x; sr += rss[i]; sp += pss[i]; stt += x * x; str += x * rss[i]; stp += x * pss[i]
        }
        d = n * stt - st * st
        if (n < 2 || d == 0) { print "too few samples after the warm-up for a fit"; exit 1 }
        printf "after the warm-up (%d s): VmRSS %d KiB, Pss %d KiB\n", from, rss0, pss0
        printf "at the end (%d s):      VmRSS %d KiB, Pss %d KiB\n", t[NR], rss[NR], pss[NR]
        printf "growth (least squares over %d samples from %d s): VmRSS %+.1f KiB/min, Pss %+.1f KiB/min\n",
            n, from, (n * str - st * sr) / d, (n * stp - st * sp) / d
    }' "$work/samples"
