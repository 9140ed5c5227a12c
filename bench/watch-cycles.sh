#!/usr/bin/env bash
# The station's watch over many units: BENCH_CYCLES (default 1000) plug and
# unplug cycles of simulated modules (restart in 100 ms) in BENCH_SLOTS
# (default 8) slots side by side, a slot being a symlink to a module's
# pseudo-terminal in a folder that `--watch` looks at. Prints a Markdown table
# of the watch's peak resident memory (VmHWM), resident memory (VmRSS) and
# open descriptors: idle at start, after the first unit of every slot, half
# way and after the last cycle; then the units seen, passed and the wall time.
# Writes it into docs/benchmarks.md, in its own section (bench/section.sh).
# WIFITOOL_BUILD_DIR names the build.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${WIFITOOL_BUILD_DIR:-build}
cycles=${BENCH_CYCLES:-1000}
slots=${BENCH_SLOTS:-8}
. bench/scratch.sh
mkdir "$work/slots"

for ((s = 0; s < slots; s++)); do
    "$build/simulator/wifimodulesim" --restart-time 100 --port-file "$work/port$s" >/dev/null 2>&1 &
    pids+=($!)
done
for ((s = 0; s < slots; s++)); do
    while [ ! -s "$work/port$s" ]; do sleep 0.05; done
done

"$build/wificonfig" --watch "$work/slots/*" --profile defaultSTA --settle 100 --restart-wait 200 --poll 20 \
    --record "$work/runs.csv" >"$work/units.txt" 2>/dev/null &
watch=$!
pids+=($watch)

sample() { # label
    local hwm rss fds
    hwm=$(awk '/^VmHWM/ {print $2}' "/proc/$watch/status")
    rss=$(awk '/^VmRSS/ {print $2}' "/proc/$watch/status")
    fds=$(find "/proc/$watch/fd" -mindepth 1 | wc -l)
    awk -v label="$1" -v units="$(wc -l <"$work/units.txt")" -v hwm="$hwm" -v rss="$rss" -v fds="$fds" \
        'BEGIN { printf "| %s | %d | %.1f MiB | %.1f MiB | %d |\n", label, units, hwm / 1024, rss / 1024, fds }'
}

units_of() { # slot: units ended there so far
    grep -c "^$work/slots/slot$1	" "$work/units.txt" || true
}

# One slot's cycles: plug, wait for its unit's line, unplug, leave the slot
# empty for longer than one look of the watch (500 ms).
cycle_slot() { # slot, cycles
    local slot=$1 count=$2 done_before
    for ((c = 0; c < count; c++)); do
        done_before=$(units_of "$slot")
        ln -s "$(cat "$work/port$slot")" "$work/slots/slot$slot"
        while [ "$(units_of "$slot")" -le "$done_before" ]; do sleep 0.05; done
        rm "$work/slots/slot$slot"
        sleep 0.6
    done
}

sleep 1
{
echo "| when | units ended | peak resident memory (VmHWM) | resident memory (VmRSS) | open descriptors |"
echo "|---|---|---|---|---|"
sample "start, no module plugged"
start=$(date +%s)
first=()
for ((s = 0; s < slots; s++)); do
    cycle_slot "$s" 1 &
    first+=($!)
done
wait "${first[@]}"
sample "after the first unit of each slot"
# The rest in two halves, sampled after each.
run_cycles() { # cycles, shared among the slots
    local total=$1 cyclers=() share
    for ((s = 0; s < slots; s++)); do
        share=$((total / slots + (s < total % slots ? 1 : 0)))
        cycle_slot "$s" "$share" &
        cyclers+=($!)
    done
    wait "${cyclers[@]}"
}
half=$(((cycles - slots) / 2))
run_cycles "$half"
sample "after $((slots + half)) cycles"
run_cycles "$((cycles - slots - half))"
sample "after $cycles cycles"
end=$(date +%s)
kill -TERM "$watch"
wait "$watch" && status=0 || status=$?
echo
echo "$(wc -l <"$work/units.txt") units, $(grep -c '	passed	' "$work/units.txt") passed, $((end - start)) s;" \
     "record lines $(($(wc -l <"$work/runs.csv") - 1)); exit status after SIGTERM $status."
} >"$work/table"
cat "$work/table"

section="## The station's watch over $cycles plug and unplug cycles

Made by \`bench/watch-cycles.sh\` on $(date +%F): one \`wificonfig --watch\` process
(\`--profile defaultSTA --settle 100 --restart-wait 200 --poll 20 --record runs.csv\`)
looking at a folder of $slots slots; each slot a symlink to a \`wifimodulesim
--restart-time 100\` pseudo-terminal, made to plug the module in and removed once
its unit's line is out, then left empty for 600 ms (more than one look of the
watch), the slots cycling side by side. Memory and descriptors of the watch
from /proc: peak and present resident memory (VmHWM, VmRSS) and the entries of
/proc/PID/fd. What each unit leaves behind shows between the half-way row and
the last one; the first units also fill Qt's and the allocator's caches.

$(cat "$work/table")"
. bench/section.sh
write_section bench/watch-cycles.sh "$section"
