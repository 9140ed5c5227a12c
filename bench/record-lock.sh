#!/usr/bin/env bash
# The record held by another program: BENCH_PORTS (default 70) simulated
# modules configured by one `wificonfig --ports-from … --record runs.csv
# --poll 20`, first with the record free, then with its lock held by another
# program (flock(1)) for BENCH_LOCK_SECONDS (default 20) from before the first
# byte. Each port's own seconds (the record's `seconds` column) are compared
# port by port: the lock must hold no module. Prints a Markdown table and
# writes it into docs/benchmarks.md, in its own section (bench/section.sh).
# WIFITOOL_BUILD_DIR names the build.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${WIFITOOL_BUILD_DIR:-build}
ports=${BENCH_PORTS:-70}
hold=${BENCH_LOCK_SECONDS:-20}
. bench/scratch.sh

for ((p = 0; p < ports; p++)); do
    "$build/simulator/wifimodulesim" --port-file "$work/port$p" >/dev/null 2>&1 &
    pids+=($!)
done
for ((p = 0; p < ports; p++)); do
    while [ ! -s "$work/port$p" ]; do sleep 0.05; done
    cat "$work/port$p"
done >"$work/ports.txt"

configure() { # record file; prints the wall time in ms and the exit status
    local start end status=0
    start=$(date +%s%N)
    "$build/wificonfig" --ports-from "$work/ports.txt" --profile defaultSTA --poll 20 --record "$1" \
        >/dev/null 2>"$work/err.txt" || status=$?
    end=$(date +%s%N)
    echo "$(((end - start) / 1000000)) $status"
}

read -r free_ms free_status < <(configure "$work/free.csv")
# The second record starts with the same header, so that it can be locked
# before the tool opens it.
head -n 1 "$work/free.csv" >"$work/locked.csv"
flock "$work/locked.csv" sleep "$hold" &
holder=$!
pids+=($holder)
while flock -n "$work/locked.csv" true; do sleep 0.05; done
read -r locked_ms locked_status < <(configure "$work/locked.csv")
wait "$holder" || true

table=$(python3 - "$work/free.csv" "$work/locked.csv" "$free_ms" "$free_status" "$locked_ms" "$locked_status" "$hold" <<'PY'
import csv, statistics, sys
free_file, locked_file, free_ms, free_status, locked_ms, locked_status, hold = sys.argv[1:]

def runs(path):
    with open(path, encoding="utf-8", newline="") as f:
        return {row["port"]: row for row in csv.DictReader(f)}

free, locked = runs(free_file), runs(locked_file)
print("| record | ports | passed | a port's own seconds: median | slowest | program's wall time | exit status |")
print("|---|---|---|---|---|---|---|")
for label, rows, ms, status in (("free", free, free_ms, free_status),
                                ("locked by another program for %s s" % hold, locked, locked_ms, locked_status)):
    seconds = [float(r["seconds"]) for r in rows.values()]
    passed = sum(r["outcome"] == "passed" for r in rows.values())
    print("| %s | %d | %d | %.2f s | %.2f s | %.1f s | %s |"
          % (label, len(rows), passed, statistics.median(seconds), max(seconds), int(ms) / 1000, status))
ratios = [float(locked[p]["seconds"]) / float(free[p]["seconds"]) for p in free if p in locked]
print()
print("Port by port, locked beside free: at most %.2f×, median %.2f×."
      % (max(ratios), statistics.median(ratios)))
PY
)
echo "$table"

section="## The record locked by another program

Made by \`bench/record-lock.sh\` on $(date +%F): $ports \`wifimodulesim\` modules configured
by one \`wificonfig --ports-from … --profile defaultSTA --poll 20 --record runs.csv\`,
first with the record free, then with its lock taken by another program
(\`flock runs.csv sleep $hold\`) before the tool started. The record's lines are
written by a thread of their own that tries the lock without waiting: each
port's own seconds (the record's \`seconds\` column, from its start to its
outcome) should not grow, while the program ends once the lock is free and
its lines are written.

$table"
. bench/section.sh
write_section bench/record-lock.sh "$section"
