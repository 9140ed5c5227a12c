#!/usr/bin/env bash
# Measures start time, memory, idle CPU and the wall time of complete runs,
# beside CuteCom, on a virtual X screen; writes docs/benchmarks.md.
# BENCH_RUNS (default 10), BENCH_IDLE_SECONDS (default 30) and BENCH_POLL_RUNS
# (default 3, runs of each line and poll period) shorten it.
set -euo pipefail
cd "$(dirname "$0")/.."
WIFITOOL_EXTRA_PACKAGES="cutecom" scripts/setup.sh
xvfb-run -a -s "-screen 0 1024x768x24" /usr/bin/python3 bench/measure.py
