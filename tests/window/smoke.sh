#!/usr/bin/env bash
# Starts the built tool on a real X server with a simulated module offered in
# its port list, waits for the window of the process it started, takes a
# screenshot, closes that window and expects the program to end with 0.
# Other programs may show windows on the same display meanwhile, the same
# title among them (the other tests, run in parallel): only the window whose
# _NET_WM_PID is our process counts.
# Usage: smoke.sh TOOL SIMULATOR OUTPUT_DIR
set -euo pipefail
# Without a display, a virtual one of our own.
if [ -z "${DISPLAY:-}" ]; then
    exec "$(dirname "$0")/with-xvfb.sh" "$0" "$@"
fi
tool=$1 simulator=$2 out=$3
export QT_QPA_PLATFORM=xcb
mkdir -p "$out"
work=$(mktemp -d)
cleanup() { kill "${sim_pid:-}" "${tool_pid:-}" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
title="Wifi配置工具 V1.0.1"
# A client of our own first: the tool should meet a server that answers.
for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

"$simulator" --port-file "$work/port" >"$work/sim.log" &
sim_pid=$!
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")

# The first start on a fresh machine may build the font cache: allow 30 s. On
# a loaded machine the X connection itself has failed now and then: a program
# that ended before its window showed is started once more, and said so.
window=""
for start in 1 2; do
    # A first start: nothing remembered from an earlier one.
    (cd "$work" && XDG_CONFIG_HOME="$work/config" WIFITOOL_EXTRA_PORTS="$port" exec "$tool") &
    tool_pid=$!
    for _ in $(seq 300); do
        # Mapped, of our process, with the main window's title; not there yet
        # while the program starts: asked again.
        window=$(xdotool search --all --onlyvisible --pid "$tool_pid" --name "^$title\$" 2>/dev/null | head -n1) \
            && [ -n "$window" ] && break
        kill -0 "$tool_pid" 2>/dev/null || break
        sleep 0.1
    done
    [ -n "$window" ] && break
    if kill -0 "$tool_pid" 2>/dev/null; then
        echo "process $tool_pid runs but showed no window titled $title in 30 s" >&2
        exit 1
    fi
    echo "start $start: the program ended before its window showed" >&2
    if [ -s "${WITH_XVFB_LOG:-}" ]; then sed 's/^/    Xvfb: /' "$WITH_XVFB_LOG" >&2; fi
done
[ -n "$window" ] || { echo "process $tool_pid showed no window titled $title" >&2; exit 1; }
sleep 0.5 # let it paint
# import asks for a window to be clicked, holding the whole display, when the
# one named is gone: bounded, so that it cannot stall the other tests.
timeout 30 import -window "$window" "$out/window.png"
size=$(identify -format '%wx%h' "$out/window.png")
echo "screenshot $out/window.png ($size), simulated module on $port"
# 830 x 642, or wider on a screen with the room for a whole transcript entry.
width=${size%x*} height=${size#*x}
{ [ "$width" -ge 830 ] && [ "$height" = 642 ]; } || { echo "unexpected window size $size" >&2; exit 1; }

# Generous: on a loaded machine the close event and the exit wait their turn.
# A second request after 10 s, as a user would click the close button again.
for attempt in 1 2; do
    /usr/bin/python3 "$(dirname "$0")/close_window.py" "$window" 2>/dev/null || true
    for _ in $(seq $((attempt == 1 ? 100 : 200))); do kill -0 "$tool_pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$tool_pid" 2>/dev/null || break
    echo "still running $((attempt * 10)) s after close request $attempt" >&2
done
if kill -0 "$tool_pid" 2>/dev/null; then
    echo "the window closed but the program is still running" >&2
    command -v gdb >/dev/null && gdb -p "$tool_pid" -batch -ex "thread apply all bt" 2>/dev/null | grep -E "^#|^Thread" >&2
    exit 1
fi
wait "$tool_pid"
echo "the program ended with $?"
