#!/usr/bin/env bash
# Runs a command with DISPLAY set to a virtual X server of its own, stops that
# server afterwards and exits with the command's status.
# Xvfb picks a free display number itself and writes it once it accepts
# clients (-displayfd): nothing here guesses a number that another server may
# take first, as `xvfb-run -a` does. The command finds the server's messages
# in the file named by WITH_XVFB_LOG; they are shown when the command fails.
# Usage: with-xvfb.sh COMMAND [ARGUMENT...]
set -euo pipefail
work=$(mktemp -d)
export WITH_XVFB_LOG="$work/xvfb.log"
cleanup() {
    [ -z "${command_pid:-}" ] || kill "$command_pid" 2>/dev/null || true
    if [ -n "${xvfb_pid:-}" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

mkfifo "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/displayfd" 2>"$WITH_XVFB_LOG" &
xvfb_pid=$!
number=""
read -r number <"$work/displayfd" || true
if [ -z "$number" ]; then
    echo "with-xvfb.sh: Xvfb did not start" >&2
    sed 's/^/    Xvfb: /' "$WITH_XVFB_LOG" >&2
    exit 1
fi
export DISPLAY=":$number"
# A client of our own first: the command should meet a server that answers.
answered=""
for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && answered=1 && break; sleep 0.1; done
if [ -z "$answered" ]; then
    echo "with-xvfb.sh: Xvfb on $DISPLAY does not answer" >&2
    sed 's/^/    Xvfb: /' "$WITH_XVFB_LOG" >&2
    exit 1
fi

# In the background (its standard input is then empty), so that INT and TERM
# reach the traps above at once and the server does not outlive this script.
"$@" &
command_pid=$!
status=0
wait "$command_pid" || status=$?
command_pid=""
if [ "$status" -ne 0 ] && [ -s "$WITH_XVFB_LOG" ]; then
    echo "with-xvfb.sh: the command ended with $status; Xvfb on $DISPLAY said:" >&2
    sed 's/^/    Xvfb: /' "$WITH_XVFB_LOG" >&2
fi
exit "$status"
