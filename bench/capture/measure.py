#!/usr/bin/env python3
"""What recording the played audio costs, and how late the helper's frames
are, against parec on the same sound server in one run.

One player plays a tone with a click every 250 ms for the whole run. Each
round runs these phases, in an order that rotates from round to round:

  baseline       no recorder: what the server spends on the player alone
  helper         talvenor-helper streaming to a host socket
  parec 20 ms    parec on the monitor at 20 ms latency, the sink's own format
  parec 100 ms   the same at 100 ms latency
  parec 24k      parec asking the server for 24 kHz mono s16 (100 ms latency)
  delay          the helper again, with a click clock beside it

A phase starts its recorder, lets it settle, then counts CPU time over a
fixed window: the recorder's threads plus the sound server's processes
(/proc/PID/task/*/schedstat, nanoseconds). A phase's cost is that total less
the server's CPU in the same round's baseline, as a share of one core. The
same windows count wake-ups (times a thread was put on a CPU), which stay
steady where the cost of each wake-up does not.

Frame delay: the click clock is a parec with 1 ms fragments noting when each
click reaches a client. A helper frame holding a click's start holds audio
up to (samples after the click) / 24000 s later; its delay is its arrival
time minus that end of audio. The clock runs only in the delay phase, since
its 1 ms wake-ups would swamp the server's CPU in the others.

Usage: measure.py HELPER --server-pids PID[,PID...] [--window S] [--rounds N]
(the sound server comes from PULSE_SERVER)
"""
import argparse
import array
import math
import os
import socket
import statistics
import struct
import subprocess
import tempfile
import threading
import time

PLAY_RATE = 48000
CLICK_EVERY = 0.25
CLICK_LENGTH = 0.002
CLICK_LEVEL = 0.8
TONE_LEVEL = 0.1
THRESHOLD = 0.5
# A new stream sets the session manager working for a moment (linking,
# stored stream settings); measuring starts after that.
SETTLE = 3.0


def default_sink():
    """Name and sample spec (format, channels, rate) of the default sink."""
    name = subprocess.run(["pactl", "get-default-sink"], capture_output=True, text=True, check=True).stdout.strip()
    listing = subprocess.run(["pactl", "list", "sinks", "short"], capture_output=True, text=True, check=True).stdout
    for line in listing.splitlines():
        fields = line.split("\t")
        if len(fields) >= 4 and fields[1] == name:
            sample_format, channels, rate = fields[3].split()
            return name, sample_format, int(channels.rstrip("ch")), int(rate.rstrip("Hz"))
    raise SystemExit("measure: default sink %s not listed" % name)


class Player:
    """pacat playing a tone with a click every 250 ms until stopped; one
    250 ms period holds exactly 110 cycles of 440 Hz, so it repeats cleanly."""

    def __init__(self):
        period = int(CLICK_EVERY * PLAY_RATE)
        click = int(CLICK_LENGTH * PLAY_RATE)
        samples = array.array("f")
        for i in range(period):
            value = CLICK_LEVEL if i < click else TONE_LEVEL * math.sin(2 * math.pi * 440 * i / PLAY_RATE)
            samples.extend((value, value))
        self.period = samples.tobytes()
        self.process = subprocess.Popen(
            ["pacat", "--playback", "--raw", "--format=float32le", "--rate=%d" % PLAY_RATE, "--channels=2",
             "--client-name=bench-player"], stdin=subprocess.PIPE)
        self.thread = threading.Thread(target=self.feed, daemon=True)
        self.thread.start()

    def feed(self):
        try:
            while True:
                self.process.stdin.write(self.period)
        except (BrokenPipeError, ValueError, OSError):
            pass

    def stop(self):
        self.process.terminate()
        self.process.wait()


def read_exactly(connection, size):
    data = b""
    while len(data) < size:
        try:
            piece = connection.recv(size - len(data))
        except OSError:  # closed by stop() while waiting
            return None
        if not piece:
            return None
        data += piece
    return data


class HelperHost:
    """The host's side: starts the helper, notes when each frame arrives and
    where in it a click starts."""

    def __init__(self, helper, folder):
        path = os.path.join(folder, "host.sock")
        if os.path.exists(path):
            os.unlink(path)
        listener = socket.socket(socket.AF_UNIX)
        listener.bind(path)
        listener.listen(1)
        self.process = subprocess.Popen([helper, path])
        listener.settimeout(10)
        self.connection, _ = listener.accept()
        listener.close()
        self.frames = 0
        self.onsets = []  # (arrival time, seconds of audio after the click's start)
        self.first_frame = threading.Event()
        self.thread = threading.Thread(target=self.receive, daemon=True)
        self.thread.start()

    def receive(self):
        loud = False
        limit = int(THRESHOLD * 32767)
        while True:
            header = read_exactly(self.connection, 5)
            if header is None:
                return
            length, kind = struct.unpack("<IB", header)
            payload = read_exactly(self.connection, length)
            if payload is None:
                return
            arrived = time.monotonic()
            if kind != 0:
                continue
            self.frames += 1
            self.first_frame.set()
            samples = array.array("h", payload)
            if max(samples) <= limit:
                loud = False
                continue
            for index, value in enumerate(samples):
                if value > limit and not loud:
                    self.onsets.append((arrived, (len(samples) - index) / 24000.0))
                loud = value > limit

    def stop(self):
        self.connection.shutdown(socket.SHUT_RDWR)
        self.process.wait()
        self.thread.join(5)
        self.connection.close()


class ClickClock:
    """A recorder with 1 ms fragments noting when each click reaches a client."""

    def __init__(self, monitor):
        self.process = subprocess.Popen(
            ["parec", "--raw", "--format=float32le", "--rate=%d" % PLAY_RATE, "--channels=1", "--latency-msec=1",
             "--device=" + monitor, "--client-name=bench-click-clock"], stdout=subprocess.PIPE, bufsize=0)
        self.clicks = []
        self.thread = threading.Thread(target=self.receive, daemon=True)
        self.thread.start()

    def receive(self):
        loud = False
        rest = b""
        while True:
            data = self.process.stdout.read(4096)
            if not data:
                return
            arrived = time.monotonic()
            data = rest + data
            usable = len(data) // 4 * 4
            rest = data[usable:]
            values = array.array("f", data[:usable])
            if not values or (max(values) <= THRESHOLD and not loud):
                loud = False
                continue
            for value in values:
                if value > THRESHOLD and not loud:
                    self.clicks.append(arrived)
                loud = value > THRESHOLD

    def stop(self):
        self.process.terminate()
        self.process.wait()
        self.thread.join(5)


def frame_delays(onsets, clicks, since):
    """Each helper frame holding a click's start, against the click clock's
    note of that click: the nearest click to where the frame's audio ends."""
    delays = []
    for arrived, after in onsets:
        if arrived < since or not clicks:
            continue
        end_of_audio = arrived - after
        click = min(clicks, key=lambda c: abs(end_of_audio - c))
        if abs(end_of_audio - click) < CLICK_EVERY / 2:
            delays.append(arrived - (click + after))
    return delays


def schedstat(pids):
    """CPU time of every thread of these processes in nanoseconds, and how
    many times they were put on a CPU (schedstat's first and third fields),
    from one read of each thread's file."""
    time_ns = runs = 0
    for pid in pids:
        try:
            tasks = os.listdir("/proc/%d/task" % pid)
        except FileNotFoundError:
            continue
        for task in tasks:
            try:
                with open("/proc/%d/task/%s/schedstat" % (pid, task)) as stat:
                    fields = stat.read().split()
            except (FileNotFoundError, ProcessLookupError):
                continue
            time_ns += int(fields[0])
            runs += int(fields[2])
    return time_ns, runs


def resident_kib(pid):
    values = {}
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith(("VmHWM:", "VmRSS:")):
                key, value = line.split()[:2]
                values[key.rstrip(":")] = int(value)
    return values


class Phase:
    def __init__(self, name, start):
        self.name = name
        self.start = start  # () -> (pids to count, stop function, details) or None for the baseline


def run_window(server_pids, recorder_pids, window, wakes):
    """Server and recorder CPU seconds over the window; their wake-ups are
    appended to `wakes` as (server, recorder)."""
    server_ns, server_runs = schedstat(server_pids)
    recorder_ns, recorder_runs = schedstat(recorder_pids)
    time.sleep(window)
    server_ns_after, server_runs_after = schedstat(server_pids)
    recorder_ns_after, recorder_runs_after = schedstat(recorder_pids)
    wakes.append((server_runs_after - server_runs, recorder_runs_after - recorder_runs))
    return (server_ns_after - server_ns) / 1e9, (recorder_ns_after - recorder_ns) / 1e9


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("helper")
    parser.add_argument("--server-pids", required=True)
    parser.add_argument("--window", type=float, default=10.0)
    parser.add_argument("--rounds", type=int, default=3)
    options = parser.parse_args()
    server_pids = [int(pid) for pid in options.server_pids.split(",") if pid]
    window = options.window

    sink, sink_format, sink_channels, sink_rate = default_sink()
    monitor = sink + ".monitor"
    own_format = ["--format=" + sink_format, "--rate=%d" % sink_rate, "--channels=%d" % sink_channels]
    print("sink %s: %s %d ch %d Hz; server pids %s; %d rounds of %.0f s windows"
          % (sink, sink_format, sink_channels, sink_rate, options.server_pids, options.rounds, window))

    folder = tempfile.mkdtemp(prefix="talvenor-bench-")
    memory = {"VmHWM": 0, "VmRSS": 0}
    delays = []
    helper_frames = []

    def parec(name, *arguments):
        def start():
            process = subprocess.Popen(
                ["parec", "--raw", "--device=" + monitor, "--client-name=" + name] + list(arguments),
                stdout=subprocess.DEVNULL)
            time.sleep(SETTLE)

            def stop():
                process.terminate()
                process.wait()
            return [process.pid], stop
        return start

    def helper(with_clock):
        def start():
            clock = ClickClock(monitor) if with_clock else None
            host = HelperHost(options.helper, folder)
            host.first_frame.wait(10)
            time.sleep(SETTLE)
            since = time.monotonic()
            frames_before = host.frames

            def stop():
                if with_clock:
                    delays.extend(frame_delays(list(host.onsets), list(clock.clicks), since))
                else:
                    helper_frames.append((host.frames - frames_before) / window)
                    for key, value in resident_kib(host.process.pid).items():
                        memory[key] = max(memory[key], value)
                host.stop()
                if clock:
                    clock.stop()
            return [host.process.pid], stop
        return start

    phases = [
        Phase("baseline", None),
        Phase("helper", helper(False)),
        Phase("parec 20 ms", parec("bench-parec-20", *own_format, "--latency-msec=20")),
        Phase("parec 100 ms", parec("bench-parec-100", *own_format, "--latency-msec=100")),
        Phase("parec 24k s16", parec("bench-parec-24k", "--format=s16le", "--rate=24000", "--channels=1",
                                     "--latency-msec=100")),
        Phase("delay", helper(True)),
    ]
    measured = [phase for phase in phases if phase.name != "delay"]
    costs = {phase.name: [] for phase in measured}  # per round: (server s, recorder s)
    wakes = {phase.name: [] for phase in measured}  # per round: (server, recorder) times put on a CPU

    player = Player()
    try:
        time.sleep(2)  # the player is running before anything is measured
        for round_index in range(options.rounds):
            shift = round_index % len(phases)
            for phase in phases[shift:] + phases[:shift]:
                if phase.start is None:
                    costs[phase.name].append(run_window(server_pids, [], window, wakes[phase.name]))
                    continue
                recorder_pids, stop = phase.start()
                server, recorder = run_window(server_pids, recorder_pids, window, wakes.setdefault(phase.name, []))
                stop()
                if phase.name in costs:
                    costs[phase.name].append((server, recorder))
                time.sleep(0.5)
            print("round %d done" % (round_index + 1), flush=True)
    finally:
        player.stop()

    def share(seconds):
        return 100.0 * seconds / window

    baselines = [server for server, _ in costs["baseline"]]
    print()
    print("CPU per phase, %% of one core (median over %d rounds; server = above the round's baseline)"
          % options.rounds)
    print("  %-14s %8s %8s %8s" % ("", "server", "recorder", "total"))
    totals = {}
    for phase in measured:
        if phase.name == "baseline":
            print("  %-14s %8.2f %8s %8s" % ("baseline", share(statistics.median(baselines)), "-", "-"))
            continue
        rounds = costs[phase.name]
        server = [s - b for (s, _), b in zip(rounds, baselines)]
        recorder = [r for _, r in rounds]
        totals[phase.name] = [s + r for s, r in zip(server, recorder)]
        print("  %-14s %8.2f %8.2f %8.2f   rounds: %s" % (
            phase.name, share(statistics.median(server)), share(statistics.median(recorder)),
            share(statistics.median(totals[phase.name])),
            " ".join("%.2f" % share(t) for t in totals[phase.name])))
    print()
    print("helper / peer, total CPU over all rounds, the median of the rounds' ratios (each round's ratio)")
    for name in ("parec 20 ms", "parec 100 ms", "parec 24k s16"):
        per_round = [h / p for h, p in zip(totals["helper"], totals[name]) if p > 0]
        ratios = " ".join("%.2f" % (h / p) if p > 0 else "-" for h, p in zip(totals["helper"], totals[name]))
        whole = sum(totals[name])
        print("  helper / %-14s %s  median of rounds %s  (%s)" % (
            name, "%.2f" % (sum(totals["helper"]) / whole) if whole > 0 else "-",
            "%.2f" % statistics.median(per_round) if per_round else "-", ratios))
    # The time one wake-up costs swings by up to ten times within seconds on a
    # shared virtual machine; how often each side is woken does not.
    print()
    print("wake-ups per second (median over rounds; server = above the round's baseline)")
    print("  %-14s %8s %8s %8s" % ("", "server", "recorder", "total"))
    base_wakes = [server for server, _ in wakes["baseline"]]
    wake_totals = {}
    for phase in measured:
        if phase.name == "baseline":
            print("  %-14s %8.1f %8s %8s" % ("baseline", statistics.median(base_wakes) / window, "-", "-"))
            continue
        server = [(s - b) / window for (s, _), b in zip(wakes[phase.name], base_wakes)]
        recorder = [r / window for _, r in wakes[phase.name]]
        wake_totals[phase.name] = statistics.median([s + r for s, r in zip(server, recorder)])
        print("  %-14s %8.1f %8.1f %8.1f" % (phase.name, statistics.median(server), statistics.median(recorder),
                                             wake_totals[phase.name]))
    print("  helper / peer: " + ", ".join(
        "%s %.2f" % (name, wake_totals["helper"] / wake_totals[name])
        for name in ("parec 20 ms", "parec 100 ms", "parec 24k s16") if wake_totals[name] > 0))
    print()
    print("helper frames per second: %s" % " ".join("%.1f" % f for f in helper_frames))
    print("helper resident memory: peak %.1f MiB, at the end %.1f MiB"
          % (memory["VmHWM"] / 1024.0, memory["VmRSS"] / 1024.0))
    if delays:
        print("frame delay after the end of its audio: median %.1f ms, max %.1f ms, min %.1f ms (%d frames)"
              % (1000 * statistics.median(delays), 1000 * max(delays), 1000 * min(delays), len(delays)))
    else:
        print("frame delay: no click matched")


if __name__ == "__main__":
    main()
