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
# A small quarantine keeps memory flat over a long run; use-after-free is still
# caught for the few inputs' worth of memory that one input frees. A leak found
# here is best replayed alone with fast_unwind_on_malloc=0 for its full stack.
ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=16 LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp \
    build-fuzz/fuzz/fuzz_replies -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix=build-fuzz/findings/ "$work"
