#!/usr/bin/env bash
# Produces docs/screenshot.png: the real program on a virtual screen, in the
# middle of a run against the simulated module, and docs/sample-transcript.txt,
# the transcript of a whole run. Needs a build (scripts/setup.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi
export QT_QPA_PLATFORM=xcb
work=$(mktemp -d)
trap 'kill ${sim:-} ${tool:-} 2>/dev/null; rm -rf "$work"' EXIT

build/simulator/wifimodulesim --port-file "$work/port" >"$work/sim.log" &
sim=$!
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
cp settings.ini "$work/"
(cd "$work" && WIFITOOL_EXTRA_PORTS="$(cat port)" exec "$OLDPWD/build/wificonfig") &
tool=$!
for _ in $(seq 100); do
    window=$(xdotool search --name "^Wifi配置工具 V1.0.1$" 2>/dev/null | head -n1) && [ -n "$window" ] && break
    sleep 0.1
done
sleep 0.5

# Positions in the window's fixed 830 x 642 layout.
press() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.4; }
press 155 74 && xdotool key End Return && sleep 0.3   # 串口号: the simulated module, last
press 66 136                                          # 打开串口
press 111 270                                         # 厂家默认STA配置
press 140 444                                         # the 自动配置 tab
press 115 518                                         # 一键配置
sleep 7
import -window "$window" docs/screenshot.png
echo "wrote docs/screenshot.png"
