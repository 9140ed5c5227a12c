#!/usr/bin/env bash
# Renders the screenshots in docs/ from the real program on a virtual screen,
# against the simulated module: a run that passed, a failed check, a run in
# progress, a stalled run's box, a refused form with its fields marked, the
# module's settings read ("模块当前配置"), and the window at its first-start
# size and at a remembered wider size.
# Needs a build (scripts/setup.sh; another build folder in WIFITOOL_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
# A screen with the room for the wider first start.
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi
export QT_QPA_PLATFORM=xcb
build=${WIFITOOL_BUILD_DIR:-build}
work=$(mktemp -d)
trap 'kill ${sim:-} ${tool:-} 2>/dev/null; rm -rf "$work"' EXIT

# Positions in the window's form, which keeps its place and size whatever
# the window's width (the transcript takes the rest).
press() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.4; }
default_sta=(120 293)
custom_sta=(120 371)
manual_tab=(64 451)
read_module=(120 557)

# start NAME [simulator options...]: a simulated module and the program, in a
# configuration folder of the scene's own (a first start unless the scene
# wrote one), its window at the screen's top left.
start() {
    local name=$1
    shift
    rm -f "$work/port"
    "$build/simulator/wifimodulesim" --port-file "$work/port" "$@" >"$work/sim.log" &
    sim=$!
    for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
    (cd "$work" && XDG_CONFIG_HOME="$work/config-$name" WIFITOOL_EXTRA_PORTS="$(cat port)" \
        exec "$OLDPWD/$build/wificonfig") &
    tool=$!
    for _ in $(seq 100); do
        window=$(xdotool search --name "^Wifi配置工具 V1.0.1$" 2>/dev/null | head -n1) && [ -n "$window" ] && break
        sleep 0.1
    done
    xdotool windowmove "$window" 0 0
    sleep 0.5
}

# open_port: 串口号 (the simulated module, last), then 打开串口.
open_port() {
    press 155 74 && xdotool key End Return && sleep 0.3
    press 65 167
}

# capture NAME: the screen over the window (and any box over it).
capture() {
    local size
    size=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
    import -window root -crop "$size+0+0" "docs/screenshot-$1.png"
    echo "wrote docs/screenshot-$1.png ($size)"
}

stop() {
    kill "$tool" "$sim" 2>/dev/null || true
    wait "$tool" "$sim" 2>/dev/null || true
}

# scene NAME SECONDS PROFILE-X PROFILE-Y [simulator options...]: presses the
# profile and "一键配置" on the automatic tab, waits, and captures.
scene() {
    local name=$1 seconds=$2 x=$3 y=$4
    shift 4
    start "$name" "$@"
    open_port
    press "$x" "$y"                                       # the profile
    press 140 451                                         # the 自动配置 tab
    press 120 525                                         # 一键配置
    sleep "$seconds"
    capture "$name"
    stop
}

cp settings.ini "$work/"

# The first start, nothing remembered: as wide as a whole entry needs.
start start
capture start
stop
# A size the technician chose, remembered from the last start.
mkdir -p "$work/config-restored/wificonfig"
printf '[General]\nsize=@Size(1240 720)\nposition=@Point(0 0)\nprofile=defaultSTA\n' \
    >"$work/config-restored/wificonfig/wificonfig.conf"
start restored
capture restored
stop

scene passed 15 "${default_sta[@]}"
scene mismatch 15 "${default_sta[@]}" --answer WSSSID=OtherNet
scene running 4.5 "${default_sta[@]}"
# WANN is the sixth command; 10 s without an answer end the run with a box.
scene stalled 17 "${default_sta[@]}" --silent WANN

# 读取模块配置 on the manual tab against a module set up by hand.
start reading --answer WSSSID=Line-3 --answer NETP=UDP,SERVER,8899,10.10.100.254
open_port
press "${default_sta[@]}"
press "${manual_tab[@]}"
press "${read_module[@]}"
for _ in $(seq 100); do
    xdotool search --name "^模块当前配置$" >/dev/null 2>&1 && break
    sleep 0.1
done
if xdotool search --name "^模块当前配置$" >/dev/null 2>&1; then
    sleep 0.5
    capture reading
else
    echo "no 模块当前配置 dialog: docs/screenshot-reading.png left as it was" >&2
fi
stop

printf '[customSTA]\nWifiName=\nWifiPassword=short\nNetPort=0\n' >"$work/settings.ini"
scene badvalue 2 "${custom_sta[@]}"
