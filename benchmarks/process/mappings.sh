#!/usr/bin/env bash
# Where a running process's memory lies: its mappings grouped by what backs them (a file, [heap],
# [stack], [anon] for anonymous memory without a name), with resident and proportional size in KiB,
# largest resident first, from /proc/PID/smaps.
#
#   benchmarks/process/mappings.sh PID [COUNT]
#
# COUNT (default 20) groups are listed, then the total over all mappings. A library appears once
# however many mappings (code, data, relro) it has; "maps" says how many.
set -euo pipefail
export LC_ALL=C.UTF-8

die() {
    echo "mappings.sh: $*" >&2
    exit 1
}

pid="${1:-}"
count="${2:-20}"
[[ "$pid" =~ ^[1-9][0-9]*$ ]] || die "usage: mappings.sh PID [COUNT]"
[[ "$count" =~ ^[1-9][0-9]*$ ]] || die "COUNT must be a positive number, got $count"
smaps="/proc/$pid/smaps"
[[ -r "$smaps" ]] || die "cannot read $smaps"

table=$(awk '
    /^[0-9a-f]+-[0-9a-f]+ / {
        name = ""
        for (i = 6; i <= NF; i++) name = name (i > 6 ? " " : "") $i
        if (name == "") name = "[anon]"
        maps[name]++
        current = name
        next
    }
    /^Rss:/ { rss[current] += $2 }
    /^Pss:/ { pss[current] += $2 }
    END { for (name in maps) printf "%d\t%d\t%d\t%s\n", rss[name], pss[name], maps[name], name }
    ' "$smaps" 2>/dev/null) || die "cannot read $smaps (has the process ended?)"
[[ -n "$table" ]] || die "no mappings in $smaps"

printf '%10s %10s %5s  %s\n' rss_kib pss_kib maps backing
# awk rather than head takes the first rows: sort must not be cut off in mid-write under pipefail.
sort -t $'\t' -k1,1nr -k4,4 <<<"$table" |
    awk -F '\t' -v count="$count" 'NR <= count { printf "%10d %10d %5d  %s\n", $1, $2, $3, $4 }'
awk -F '\t' '{ rss += $1; pss += $2; maps += $3; groups++ }
              END { printf "%10d %10d %5d  (all %d groups)\n", rss, pss, maps, groups }' <<<"$table"
