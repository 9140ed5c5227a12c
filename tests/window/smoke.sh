#!/usr/bin/env bash
# Starts the built tool on a real X server with a simulated module offered in
# its port list, waits for its window by title, takes a screenshot, closes the
# window and expects the program to end with 0.
# Usage: smoke.sh TOOL SIMULATOR OUTPUT_DIR
set -euo pipefail
tool=$1 simulator=$2 out=$3
export QT_QPA_PLATFORM=xcb
mkdir -p "$out"
work=$(mktemp -d)
cleanup() { kill "${sim_pid:-}" "${tool_pid:-}" "${xvfb_pid:-}" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

# Without a display, a virtual one of our own. Xvfb picks a free number and
# writes it once it accepts clients, which holds on a loaded machine too.
if [ -z "${DISPLAY:-}" ]; then
    mkfifo "$work/displayfd"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/displayfd" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    read -r number <"$work/displayfd"
    export DISPLAY=":$number"
fi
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
    (cd "$work" && WIFITOOL_EXTRA_PORTS="$port" exec "$tool") &
    tool_pid=$!
    for _ in $(seq 300); do
        window=$(xdotool search --name "^Wifi配置工具 V1.0.1$" 2>/dev/null | head -n1) && [ -n "$window" ] && break
        kill -0 "$tool_pid" 2>/dev/null || break
        sleep 0.1
    done
    [ -n "$window" ] && break
    echo "start $start: the program ended before its window showed" >&2
    [ -s "${work}/xvfb.log" ] && sed 's/^/    Xvfb: /' "$work/xvfb.log" >&2
done
[ -n "$window" ] || { echo "no window titled Wifi配置工具 V1.0.1" >&2; exit 1; }
sleep 0.5 # let it paint
import -window "$window" "$out/window.png"
size=$(identify -format '%wx%h' "$out/window.png")
echo "screenshot $out/window.png ($size), simulated module on $port"
[ "$size" = "830x642" ] || { echo "unexpected window size $size" >&2; exit 1; }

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
