#!/usr/bin/env bash
# Sets up, builds and starts the tool, in this folder so that it finds
# settings.ini here.
set -euo pipefail
cd "$(dirname "$0")/.."
WIFITOOL_EXTRA_PACKAGES="fonts-wqy-microhei" scripts/setup.sh

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: the tool is a desktop window. Start it from a desktop session," >&2
    echo "or on a virtual screen:  xvfb-run -a build/wificonfig" >&2
    exit 1
fi
exec build/wificonfig
