#!/usr/bin/env python3
"""What a host that floods the socket costs the helper: a host writes to the
socket as fast as it can (and reads the frames) while the test-only helper
build streams simulated audio; the helper's CPU time over the window is
reported as a share of one core, beside how fast the host managed to push
and the helper's CPU time per megabyte pushed.

Usage: flood.py HELPER_SIM [SECONDS] [MB_PER_SECOND]
  HELPER_SIM: build/talvenor-helper-sim; without MB_PER_SECOND the host
  writes as fast as the helper takes the bytes.
"""
import json
import os
import socket
import sys
import tempfile
import threading
import time


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks  # utime + stime


def main():
    helper = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
    rate = float(sys.argv[3]) * 1e6 if len(sys.argv) > 3 else None
    folder = tempfile.mkdtemp(prefix="talvenor-flood-")
    scenario = os.path.join(folder, "scenario.json")
    with open(scenario, "w") as out:
        json.dump({"devices": [{"id": 50, "uid": "speakers", "name": "Speakers", "rate": 48000, "channels": 2,
                                "levels": [0.5, -0.1]}]}, out)
    path = os.path.join(folder, "host.sock")
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(path)
    listener.listen(1)
    pid = os.posix_spawn(helper, [helper, path], dict(os.environ, TALVENOR_SIM_SCENARIO=scenario))
    connection, _ = listener.accept()

    stop = threading.Event()
    received = [0]

    def drain():
        while not stop.is_set():
            data = connection.recv(65536)
            if not data:
                return
            received[0] += len(data)

    reader = threading.Thread(target=drain, daemon=True)
    reader.start()
    time.sleep(1.0)  # the capture is up
    block = b"x" * (4096 if rate else 65536)
    sent = 0
    start_cpu, start = cpu_seconds(pid), time.monotonic()
    while time.monotonic() - start < seconds:
        sent += connection.send(block)
        if rate:
            ahead = sent / rate - (time.monotonic() - start)
            if ahead > 0:
                time.sleep(ahead)
    elapsed = time.monotonic() - start
    used = cpu_seconds(pid) - start_cpu
    stop.set()
    connection.shutdown(socket.SHUT_RDWR)
    connection.close()
    _, status = os.waitpid(pid, 0)
    print(f"helper CPU {used:.2f} s over {elapsed:.1f} s = {100 * used / elapsed:.1f} % of a core; "
          f"host pushed {sent / elapsed / 1e6:.2f} MB/s ({1000 * used / max(sent / 1e6, 1e-9):.1f} ms CPU per MB); "
          f"frames received {received[0]} bytes; "
          f"exit {os.waitstatus_to_exitcode(status)}")


if __name__ == "__main__":
    main()
