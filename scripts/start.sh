#!/usr/bin/env bash
# Sets up, builds and starts the tool in this folder (where settings.ini is),
# with a simulated module offered as the last entry of its port list. A
# technician with a real module simply picks the real port instead.
# The build says nothing unless it fails. WIFITOOL_BUILD_DIR names another
# build folder (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${WIFITOOL_BUILD_DIR:-build}

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: the tool is a desktop window. Start it from a desktop session," >&2
    echo "or on a virtual screen:  xvfb-run -a scripts/start.sh" >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! WIFITOOL_BUILD_DIR="$build" scripts/setup.sh >"$work/build.log" 2>&1; then
    cat "$work/build.log" >&2
    echo "The build failed (above); nothing was started." >&2
    exit 1
fi

"$build/simulator/wifimodulesim" --port-file "$work/port" >"$work/simulated-module.log" &
simulator=$!
trap 'kill $simulator 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")
echo "A simulated module is offered as $port, the last entry of 串口号."
echo "Its side of the conversation is logged in $work/simulated-module.log."

WIFITOOL_EXTRA_PORTS="$port${WIFITOOL_EXTRA_PORTS:+:$WIFITOOL_EXTRA_PORTS}" "$build/wificonfig"
