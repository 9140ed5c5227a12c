#!/usr/bin/env bash
# Sets up, builds and runs every test. Exits non-zero when any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh "$@"
ctest --test-dir "${WIFITOOL_BUILD_DIR:-build}" --output-on-failure -j"$(nproc)"
