#!/usr/bin/env bash
# Builds the libFuzzer target with clang and runs it for a bounded time
# (seconds, default 60) from the corpus of real answers in fuzz/corpus.
# Exits non-zero on a crash, a leak, undefined behaviour or a hang.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
CC=clang CXX=clang++ WIFITOOL_BUILD_DIR=build-fuzz WIFITOOL_EXTRA_PACKAGES="clang libclang-rt-14-dev" \
    scripts/setup.sh -DWIFITOOL_FUZZ=ON -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp fuzz/corpus/* "$work/"
mkdir -p build-fuzz/findings
# Memory stays flat over a long run: a small quarantine (use-after-free is
# still caught within the few inputs' worth of memory that one input frees)
# and short allocation stacks (the stack depot otherwise grows with every new
# path through Qt). A finding replays alone with fuller stacks:
#   ASAN_OPTIONS=fast_unwind_on_malloc=0 build-fuzz/fuzz/fuzz_replies FILE
ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=16:malloc_context_size=8 LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp \
    build-fuzz/fuzz/fuzz_replies -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix=build-fuzz/findings/ "$work"
