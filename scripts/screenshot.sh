#!/usr/bin/env bash
# Renders the screenshots in docs/ from the real program on a virtual screen,
# against the simulated module: a run that passed, a failed check, a run in
# progress, a stalled run's box and a refused form with its fields marked.
# Needs a build (scripts/setup.sh; another build folder in WIFITOOL_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi
export QT_QPA_PLATFORM=xcb
build=${WIFITOOL_BUILD_DIR:-build}
work=$(mktemp -d)
trap 'kill ${sim:-} ${tool:-} 2>/dev/null; rm -rf "$work"' EXIT

# Positions in the window's fixed 830 x 642 layout.
press() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.4; }
default_sta=(111 270)
custom_sta=(115 356)

# scene NAME SECONDS PROFILE-X PROFILE-Y [simulator options...]: presses the
# profile and "一键配置" on the automatic tab, waits, and captures the screen
# (the window and any message box over it) into docs/screenshot-NAME.png.
scene() {
    local name=$1 seconds=$2 x=$3 y=$4
    shift 4
    rm -f "$work/port"
    "$build/simulator/wifimodulesim" --port-file "$work/port" "$@" >"$work/sim.log" &
    sim=$!
    for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
    (cd "$work" && WIFITOOL_EXTRA_PORTS="$(cat port)" exec "$OLDPWD/$build/wificonfig") &
    tool=$!
    for _ in $(seq 100); do
        window=$(xdotool search --name "^Wifi配置工具 V1.0.1$" 2>/dev/null | head -n1) && [ -n "$window" ] && break
        sleep 0.1
    done
    xdotool windowmove "$window" 0 0
    sleep 0.5
    press 155 74 && xdotool key End Return && sleep 0.3   # 串口号: the simulated module, last
    press 66 136                                          # 打开串口
    press "$x" "$y"                                       # the profile
    press 140 444                                         # the 自动配置 tab
    press 115 518                                         # 一键配置
    sleep "$seconds"
    import -window root -crop 830x642+0+0 "docs/screenshot-$name.png"
    echo "wrote docs/screenshot-$name.png"
    kill "$tool" "$sim" 2>/dev/null || true
    wait "$tool" "$sim" 2>/dev/null || true
}

cp settings.ini "$work/"
scene passed 15 "${default_sta[@]}"
scene mismatch 15 "${default_sta[@]}" --answer WSSSID=OtherNet
scene running 4.5 "${default_sta[@]}"
# WANN is the sixth command; 10 s without an answer end the run with a box.
scene stalled 17 "${default_sta[@]}" --silent WANN
printf '[customSTA]\nWifiName=\nWifiPassword=short\nNetPort=0\n' >"$work/settings.ini"
scene badvalue 2 "${custom_sta[@]}"
