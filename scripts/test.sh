#!/usr/bin/env bash
# Sets up, builds and runs every test. Exits non-zero when any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh "$@"
# Most tests wait on the 500 ms poll rather than compute: run them wide.
ctest --test-dir "${WIFITOOL_BUILD_DIR:-build}" --output-on-failure -j4
