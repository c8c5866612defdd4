#!/usr/bin/env python3
"""Captures the same played audio with talvenor-helper and with parec in one
run, and reports the CPU time ratio (helper / parec), the helper's peak
resident memory and how long after the end of its audio each PCM frame
reaches the host (median).

Frame delay: the played signal carries a short click every 250 ms. A third
recorder with 1 ms fragments notes when each click reaches a client; the
helper's frame holding that click holds audio up to (samples after the click)
/ 24000 s later, so its delay is its arrival time minus that end of audio.

Usage: measure.py HELPER SECONDS   (the sound server comes from PULSE_SERVER)
"""
import math
import os
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

RATE = 48000
CLICK_EVERY = 0.25
CLICK_LENGTH = 0.002
CLICK_LEVEL = 0.8
TONE_LEVEL = 0.1
THRESHOLD = 0.5


def default_monitor():
    sink = subprocess.run(["pactl", "get-default-sink"], capture_output=True, text=True, check=True).stdout.strip()
    return sink + ".monitor"


def make_signal(path, seconds):
    frames = int(seconds * RATE)
    click_frames = int(CLICK_LENGTH * RATE)
    period = int(CLICK_EVERY * RATE)
    with open(path, "wb") as out:
        chunk = []
        for i in range(frames):
            value = TONE_LEVEL * math.sin(2 * math.pi * 440 * i / RATE)
            if (i % period) < click_frames and i >= RATE // 2:
                value = CLICK_LEVEL
            chunk.append(value)
            chunk.append(value)
            if len(chunk) >= 2 * RATE:
                out.write(struct.pack("<%df" % len(chunk), *chunk))
                chunk = []
        out.write(struct.pack("<%df" % len(chunk), *chunk))


def read_exactly(connection, size):
    data = b""
    while len(data) < size:
        piece = connection.recv(size - len(data))
        if not piece:
            return None
        data += piece
    return data


class HelperHost:
    """The host's side: accepts the helper and notes when each frame arrives."""

    def __init__(self, helper, folder):
        path = os.path.join(folder, "host.sock")
        self.listener = socket.socket(socket.AF_UNIX)
        self.listener.bind(path)
        self.listener.listen(1)
        self.process = subprocess.Popen([helper, path])
        self.connection, _ = self.listener.accept()
        self.frames = []  # (arrival time, samples)
        self.statuses = []
        self.thread = threading.Thread(target=self.receive, daemon=True)
        self.thread.start()

    def receive(self):
        while True:
            header = read_exactly(self.connection, 5)
            if header is None:
                return
            length, kind = struct.unpack("<IB", header)
            payload = read_exactly(self.connection, length)
            if payload is None:
                return
            arrived = time.monotonic()
            if kind == 0:
                self.frames.append((arrived, struct.unpack("<%dh" % (length // 2), payload)))
            else:
                self.statuses.append(payload.decode())

    def hang_up(self):
        self.connection.shutdown(socket.SHUT_RDWR)
        self.connection.close()


class ClickClock:
    """A recorder with 1 ms fragments noting when each click reaches a client."""

    def __init__(self, monitor):
        self.process = subprocess.Popen(
            ["parec", "--raw", "--format=float32le", "--rate=%d" % RATE, "--channels=1", "--latency-msec=1",
             "--device=" + monitor], stdout=subprocess.PIPE, bufsize=0)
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
            for value in struct.unpack("<%df" % (usable // 4), data[:usable]):
                if value > THRESHOLD and not loud:
                    self.clicks.append(arrived)
                loud = value > THRESHOLD

    def stop(self):
        self.process.terminate()
        self.process.wait()


def frame_delays(frames, clicks):
    """Delay of each frame holding a click's start, after the end of its audio."""
    onsets = []
    loud = False
    for arrived, samples in frames:
        for index, value in enumerate(samples):
            if value > THRESHOLD * 32767 and not loud:
                onsets.append((arrived, (len(samples) - index) / 24000.0))
            loud = value > THRESHOLD * 32767
    count = min(len(onsets), len(clicks))
    return [arrived - (click + after) for (arrived, after), click in zip(onsets[-count:], clicks[-count:])]


def cpu_seconds_of(process):
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = status
    return usage.ru_utime + usage.ru_stime


def peak_resident_kib(pid):
    """VmHWM, read while the process runs: the rusage of a child also counts
    the copy of this interpreter it was forked from before exec."""
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def main():
    helper, seconds = sys.argv[1], float(sys.argv[2])
    monitor = default_monitor()
    with tempfile.TemporaryDirectory() as folder:
        signal = os.path.join(folder, "signal.raw")
        make_signal(signal, seconds)
        clock = ClickClock(monitor)
        host = HelperHost(helper, folder)
        peer = subprocess.Popen(["parec", "--format=s16le", "--rate=24000", "--channels=1", "--raw",
                                 "--device=" + monitor], stdout=subprocess.DEVNULL)
        time.sleep(2)  # every recorder is running before the audio starts
        subprocess.run(["paplay", "--raw", "--format=float32le", "--rate=%d" % RATE, "--channels=2", signal],
                       check=True)
        time.sleep(0.5)
        helper_peak_kib = peak_resident_kib(host.process.pid)
        host.hang_up()
        peer.terminate()
        helper_cpu = cpu_seconds_of(host.process)
        parec_cpu = cpu_seconds_of(peer)
        clock.stop()
        host.thread.join(5)

    delays = frame_delays(host.frames, clock.clicks)
    print("captured %.0f s of played audio (%d helper frames, %d clicks)" % (seconds, len(host.frames), len(delays)))
    print("CPU time: helper %.3f s, parec %.3f s, ratio helper/parec %.2f"
          % (helper_cpu, parec_cpu, helper_cpu / parec_cpu if parec_cpu > 0 else float("inf")))
    print("helper peak resident memory: %.1f MiB" % (helper_peak_kib / 1024.0))
    if delays:
        print("frame delay after the end of its audio: median %.1f ms, max %.1f ms (over %d frames)"
              % (1000 * statistics.median(delays), 1000 * max(delays), len(delays)))


if __name__ == "__main__":
    main()
