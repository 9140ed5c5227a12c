#!/usr/bin/env bash
# Runs the whole suite N times (default 5) while other processes keep every
# core busy, and reports each failing test. Exits non-zero when any run failed.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
build_dir=${WIFITOOL_BUILD_DIR:-build}
scripts/setup.sh >/dev/null

hogs=()
trap 'kill "${hogs[@]}" 2>/dev/null || true' EXIT
for _ in $(seq "$(nproc)"); do
    (while :; do :; done) &
    hogs+=($!)
done

failed_runs=0
for run in $(seq "$runs"); do
    log="$build_dir/soak-$run.log"
    if ctest --test-dir "$build_dir" --output-on-failure -j4 >"$log" 2>&1; then
        echo "run $run: passed ($(grep -o 'Total Test time.*' "$log"))"
    else
        failed_runs=$((failed_runs + 1))
        echo "run $run: FAILED, see $log"
        grep -E '\*\*\*(Failed|Timeout)|FAIL!' "$log" | sed 's/^/    /' || true
    fi
done
echo "$((runs - failed_runs)) passed, $failed_runs failed"
((failed_runs == 0))
