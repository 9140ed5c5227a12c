#!/usr/bin/env bash
# The module's fixed waits on the command line: a simulated module that
# restarts in 1 s, configured with the default waits and with
# `--restart-wait 1200 --settle 100 --poll 20`. Prints a Markdown table of the
# median time per run (start to exit) and the runs that passed, and writes it
# into docs/benchmarks.md, in its own section (bench/section.sh).
# BENCH_RUNS (default 5) runs of each; WIFITOOL_BUILD_DIR names the build.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${WIFITOOL_BUILD_DIR:-build}
runs=${BENCH_RUNS:-5}
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT

measure() { # label, options...
    local label=$1 times=() passed=0
    shift
    for ((i = 0; i < runs; i++)); do
        rm -f "$work/port"
        "$build/simulator/wifimodulesim" --restart-time 1000 --port-file "$work/port" >/dev/null 2>&1 &
        local sim=$!
        while [ ! -s "$work/port" ]; do sleep 0.05; done
        local start end
        start=$(date +%s%N)
        if "$build/wificonfig" --port "$(cat "$work/port")" --profile defaultSTA "$@" >/dev/null 2>&1; then
            passed=$((passed + 1))
        fi
        end=$(date +%s%N)
        times+=($(((end - start) / 1000000)))
        kill "$sim"; wait "$sim" 2>/dev/null || true
    done
    local median
    median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p")
    echo "| $label | \`${*:-(none)}\` | $median ms | $passed of $runs |"
}

{
echo "| waits | options | time per run (median) | passed |"
echo "|---|---|---|---|"
measure "defaults"
measure "defaults, fast poll" --poll 20
measure "tuned" --restart-wait 1200 --settle 100 --poll 20
} >"$work/table"
cat "$work/table"

section="## The module's fixed waits on the command line (\`--restart-wait\`, \`--settle\`)

\`bench/tuned-waits.sh\` on $(date +%F): \`wificonfig --port … --profile defaultSTA\` against a
\`wifimodulesim --restart-time 1000\` (a module that restarts in 1 s), a fresh
module per run; median of $runs runs from start to exit, and how many passed. The
defaults wait 1500 ms after each \"+++\" and 4000 ms after \"AT+Z\" whatever the
module does; a line that knows its module restarts in 1 s waits 1200 ms after
\"AT+Z\" and 100 ms after \"+++\". The read-back still checks every setting: a wait
too short for the module ends the run without a pass.

$(cat "$work/table")"
. bench/section.sh
write_section bench/tuned-waits.sh "$section"
