#!/usr/bin/python3
"""Measures the tool on a virtual X screen (run it under xvfb-run, see run.sh)
and writes docs/benchmarks.md:
  - start to window mapped, and peak resident memory, for the tool and for
    CuteCom, alternating, medians and ratios;
  - CPU time used while idle for 30 s with the port open;
  - wall time of a complete configure-restart-check run against the simulated
    module, beside its floor, for both Wi-Fi roles.
Public tools only: Xvfb, xdotool, python3-xlib, /proc."""
import datetime
import os
import platform
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from Xlib import X, display

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
TOOL = os.path.join(ROOT, "build", "wificonfig")
SIMULATOR = os.path.join(ROOT, "build", "simulator", "wifimodulesim")
TITLE = "Wifi配置工具 V1.0.1"
RUNS = int(os.environ.get("BENCH_RUNS", "10"))
IDLE_SECONDS = int(os.environ.get("BENCH_IDLE_SECONDS", "30"))
POLL_MS, RESTART_MS, SETTLE_MS = 500, 4000, 1500

disp = display.Display()
root = disp.screen().root
root.change_attributes(event_mask=X.SubstructureNotifyMask)
NET_WM_NAME = disp.intern_atom("_NET_WM_NAME")
UTF8 = disp.intern_atom("UTF8_STRING")


def window_name(window):
    try:
        prop = window.get_full_property(NET_WM_NAME, UTF8)
        if prop:
            return prop.value.decode("utf-8", "replace")
        return window.get_wm_name() or ""
    except Exception:
        return ""


def start_and_wait_mapped(command, title, cwd, env):
    """Starts command; returns (seconds until its titled window is mapped, process, window id)."""
    while disp.pending_events():
        disp.next_event()
    started = time.monotonic()
    process = subprocess.Popen(command, cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = started + 30
    while time.monotonic() < deadline:
        if not disp.pending_events():
            select.select([disp.fileno()], [], [], 0.05)
            continue
        event = disp.next_event()
        if event.type == X.MapNotify and title in window_name(event.window):
            return time.monotonic() - started, process, event.window.id
    process.kill()
    raise RuntimeError("no window titled %r" % title)


def peak_rss_kib(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def stop(process):
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(5)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def environment(home):
    env = dict(os.environ, HOME=home, QT_QPA_PLATFORM="xcb")
    env.pop("WIFITOOL_EXTRA_PORTS", None)
    return env


def start_programs():
    results = {"tool": ([], []), "cutecom": ([], [])}
    for _ in range(RUNS):
        for name, command, title in (("tool", [TOOL], TITLE), ("cutecom", ["cutecom"], "CuteCom")):
            work = tempfile.mkdtemp()
            shutil.copy(os.path.join(ROOT, "settings.ini"), work)
            seconds, process, _ = start_and_wait_mapped(command, title, work, environment(work))
            time.sleep(1.0)  # let it settle before reading its peak
            results[name][0].append(seconds)
            results[name][1].append(peak_rss_kib(process.pid))
            stop(process)
            shutil.rmtree(work, ignore_errors=True)
    return results


class Session:
    """The tool with a fresh simulated module offered, its port opened by clicks."""

    def __init__(self):
        self.work = tempfile.mkdtemp()
        shutil.copy(os.path.join(ROOT, "settings.ini"), self.work)
        self.log_path = os.path.join(self.work, "module.log")
        port_file = os.path.join(self.work, "port")
        self.simulator = subprocess.Popen([SIMULATOR, "--port-file", port_file],
                                          stdout=open(self.log_path, "w"), stderr=subprocess.DEVNULL)
        for _ in range(100):
            if os.path.exists(port_file) and os.path.getsize(port_file):
                break
            time.sleep(0.05)
        self.port = open(port_file).read().strip()
        env = environment(self.work)
        env["WIFITOOL_EXTRA_PORTS"] = self.port
        _, self.tool, self.window = start_and_wait_mapped([TOOL], TITLE, self.work, env)
        time.sleep(0.5)
        self.press(155, 74)  # 串口号: the simulated module is the last entry
        subprocess.run(["xdotool", "key", "End", "Return"], check=True)
        time.sleep(0.3)
        self.press(66, 136)  # 打开串口
        if not any(os.path.realpath(os.path.join("/proc/%d/fd" % self.tool.pid, fd)) == self.port
                   for fd in os.listdir("/proc/%d/fd" % self.tool.pid)):
            raise RuntimeError("the tool did not open " + self.port)

    def press(self, x, y):
        subprocess.run(["xdotool", "mousemove", "--window", str(self.window), str(x), str(y), "click", "1"],
                       check=True)
        time.sleep(0.3)

    def module_log(self):
        return open(self.log_path, encoding="utf-8", errors="replace").read().splitlines()

    def close(self):
        stop(self.tool)
        stop(self.simulator)
        shutil.rmtree(self.work, ignore_errors=True)


def idle_cpu():
    session = Session()
    try:
        time.sleep(1)
        before = cpu_seconds(session.tool.pid)
        time.sleep(IDLE_SECONDS)
        used = cpu_seconds(session.tool.pid) - before
    finally:
        session.close()
    return used


def ms_of_day(stamp):
    hours, minutes, rest = stamp.split(":")
    seconds, millis = rest.split(".")
    return ((int(hours) * 60 + int(minutes)) * 60 + int(seconds)) * 1000 + int(millis)


def full_run(profile_button, last_query):
    """Press to the module's answer to the last read-back query, in ms."""
    session = Session()
    try:
        session.press(111, profile_button)
        session.press(140, 444)  # the 自动配置 tab
        now = datetime.datetime.now()
        pressed = ((now.hour * 60 + now.minute) * 60 + now.second) * 1000 + now.microsecond // 1000
        session.press(115, 518)  # 一键配置
        deadline = time.monotonic() + 40
        while time.monotonic() < deadline:
            lines = session.module_log()
            for index, line in enumerate(lines):
                if ("<- " + last_query + "\\r\\n") in line and index + 1 < len(lines):
                    answered = ms_of_day(lines[index + 1][1:13])
                    return answered - pressed
            time.sleep(0.2)
        raise RuntimeError("the run did not reach " + last_query)
    finally:
        session.close()


# The lines the command line's poll period is measured on: name, simulator options.
LINES = [
    ("9600 baud, 16 ms packets", ["--baud", "9600", "--chunk", "16"]),
    ("9600 baud, 32 ms packets", ["--baud", "9600", "--chunk", "32"]),
    ("answers cut, 300 ms pause", ["--split-at", "2", "--split-pause", "300"]),
]
POLL_RUNS = int(os.environ.get("BENCH_POLL_RUNS", "3"))


def command_line_run(poll_ms, line):
    """Wall time in ms of one production command-line run against a simulated
    module whose line behaves as `line` (its options), and whether it passed."""
    work = tempfile.mkdtemp()
    port_file = os.path.join(work, "port")
    sim = subprocess.Popen([SIMULATOR, "--port-file", port_file] + line, stdout=subprocess.DEVNULL)
    try:
        for _ in range(50):
            if os.path.exists(port_file) and open(port_file).read().strip():
                break
            time.sleep(0.1)
        port = open(port_file).read().strip()
        started = time.monotonic()
        result = subprocess.run([TOOL, "--port", port, "--profile", "defaultSTA",
                                 "--settings", os.path.join(ROOT, "settings.ini"), "--poll", str(poll_ms)],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return (time.monotonic() - started) * 1000, result.returncode == 0
    finally:
        stop(sim)


def main():
    out = os.path.join(ROOT, "docs", "benchmarks.md")
    poll_runs = {}
    for name, line in LINES:
        for poll in (500, 100, 20):
            runs = [command_line_run(poll, line) for _ in range(POLL_RUNS)]
            poll_runs[(name, poll)] = (statistics.median(ms for ms, _ in runs), sum(passed for _, passed in runs))
    starts = start_programs()
    idle = idle_cpu()
    # Fixed waits: 1500 ms to the first command, 4000 ms restart, 1500 ms to the
    # check; then one poll per answer before the last query: 8 commands, 4 queries.
    floor = SETTLE_MS + RESTART_MS + SETTLE_MS + (8 + 4) * POLL_MS
    runs = {"access point (厂家默认AP配置)": full_run(227, "AT+WAKEY"),
            "station (厂家默认STA配置)": full_run(270, "AT+WSKEY")}

    tool_start, tool_rss = statistics.median(starts["tool"][0]), statistics.median(starts["tool"][1])
    cc_start, cc_rss = statistics.median(starts["cutecom"][0]), statistics.median(starts["cutecom"][1])
    cpu_model = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")), "?")
    lines = [
        "# Benchmarks",
        "",
        "Made by `bench/run.sh` on %s." % datetime.date.today().isoformat(),
        "Machine: %s, %d cores, %s, %s; Qt 5 on Xvfb (xcb)." % (
            cpu_model, os.cpu_count(), platform.platform(), "%.0f GiB" % (os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES") / 2**30)),
        "",
        "## Start and memory (%d runs each, alternating; medians)" % RUNS,
        "",
        "| program | start to window mapped | peak resident memory |",
        "|---|---|---|",
        "| this tool | %.0f ms | %.1f MiB |" % (tool_start * 1000, tool_rss / 1024),
        "| CuteCom %s | %.0f ms | %.1f MiB |" % (cutecom_version(), cc_start * 1000, cc_rss / 1024),
        "| ratio | %.2f (target at most 0.8) | %.2f (target at most 1) |" % (tool_start / cc_start, tool_rss / cc_rss),
        "",
        "The tool starts with Qt's GLX integration off (`QT_XCB_GL_INTEGRATION=none`",
        "unless set): it draws nothing with OpenGL, and the GLX probe made Mesa's",
        "software driver load LLVM, which was half of the tool's memory (88 MiB peak",
        "before, against CuteCom's 87 MiB) and a third of its start time.",
        "",
        "## Idle with the port open",
        "",
        "%.3f s of CPU in %d s: %.2f %% of one core (target under 0.5 %%); /proc counts" % (idle, IDLE_SECONDS, 100 * idle / IDLE_SECONDS),
        "CPU time in 10 ms ticks. The 500 ms poll reads whatever is pending and sleeps.",
        "",
        "## A complete configure-restart-check run against the simulated module",
        "",
        "From the press of \"一键配置\" on the automatic tab to the module's answer to the",
        "last read-back query. The floor is the fixed waits (1500 ms to the first command,",
        "4000 ms restart, 1500 ms to the check) plus one poll period (500 ms) for each of",
        "the 12 answers before the last query: %d ms (target: within 500 ms of it)." % floor,
        "",
        "| role | wall time | beside the floor |",
        "|---|---|---|",
    ]
    for role, ms in runs.items():
        lines.append("| %s | %d ms | %+d ms |" % (role, ms, ms - floor))
    fixed = SETTLE_MS + RESTART_MS + SETTLE_MS
    lines += [
        "",
        "## The receive poll period of the command line (`--poll`)",
        "",
        "`wificonfig --port … --profile defaultSTA --poll MS` against `wifimodulesim` on three",
        "kinds of line: bytes paced at 9600 baud and delivered in 16 ms or 32 ms packets, as USB",
        "adapters do, and answers cut after 2 bytes with a 300 ms pause inside the line. Median",
        "of %d runs from start to exit, and how many passed. The fixed waits the module needs" % POLL_RUNS,
        "stay as they are: %d ms (1500 ms after \"+++\", 4000 ms after \"AT+Z\", 1500 ms" % fixed,
        "again). An answer is judged once its line has ended, or after the line has been quiet",
        "for 500 ms, whatever the poll period: a short period is safe on a paced line, and a",
        "line that pauses inside an answer costs its pause, not a failed check.",
        "",
        "| line | poll period | wall time | beside the fixed waits | passed |",
        "|---|---|---|---|---|",
    ]
    for (name, poll), (ms, passed) in poll_runs.items():
        lines.append("| %s | %d ms | %d ms | %+.0f %% | %d of %d |"
                     % (name, poll, ms, 100.0 * (ms - fixed) / fixed, passed, POLL_RUNS))
    lines.append("")
    # What other scripts measured stays: their sections follow the first of
    # their markers (bench/section.sh).
    marker = "<!-- section: "
    if os.path.exists(out):
        previous = open(out, encoding="utf-8").read()
        if marker in previous:
            lines.append(previous[previous.index(marker):].rstrip("\n"))
            lines.append("")
    open(out, "w", encoding="utf-8").write("\n".join(lines))
    print("\n".join(lines))


def cutecom_version():
    try:
        out = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "cutecom"], capture_output=True, text=True).stdout
        return out.strip()
    except Exception:
        return ""


if __name__ == "__main__":
    sys.exit(main())
