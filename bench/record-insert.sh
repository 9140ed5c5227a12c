#!/usr/bin/env bash
# Measures rows inserted into one PostgreSQL database by many station
# processes at once (default 16 processes of 200 rows: BENCH_STATIONS,
# BENCH_ROWS) and writes the figure into docs/benchmarks.md, in its own
# section after the marker, which bench/measure.py keeps.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh >/dev/null
cmake --build build --target recordbench >/dev/null
section=$(build/recordbench "${BENCH_STATIONS:-16}" "${BENCH_ROWS:-200}")
echo "$section"
marker="<!-- sections below: bench/record-insert.sh -->"
out=docs/benchmarks.md
kept=$(awk -v marker="$marker" '$0 == marker { exit } { print }' "$out") # the marker holds "/"
# bench/watch-cycles.sh's section, the last of the file, stays.
watch_section=$(awk '$0 == "<!-- sections below: bench/watch-cycles.sh -->" { found = 1 } found' "$out")
printf '%s\n\n%s\n\n%s\n' "$kept" "$marker" "$section" >"$out"
[ -z "$watch_section" ] || printf '\n%s\n' "$watch_section" >>"$out"
