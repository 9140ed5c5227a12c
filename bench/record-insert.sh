#!/usr/bin/env bash
# Measures rows inserted into one PostgreSQL database by many station
# processes at once (default 16 processes of 200 rows: BENCH_STATIONS,
# BENCH_ROWS) and writes the figure into docs/benchmarks.md, in its own
# section (bench/section.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh >/dev/null
cmake --build build --target recordbench >/dev/null
section=$(build/recordbench "${BENCH_STATIONS:-16}" "${BENCH_ROWS:-200}")
echo "$section"
. bench/section.sh
write_section bench/record-insert.sh "$section"
