#!/usr/bin/env python3
"""Runs an installed helper in each of its modes and fails on any answer a
host could not use: calendar status and events over a small store (exact
lines), a short capture against the sound server named by PULSE_SERVER (a
listening status, then PCM frames of 4800 bytes, exit status 0 after the
hang-up), the watcher's first line, a recording through the installed
host tool, and the KDE calendar plugin where the helper looks for it
(beside itself), loading with every symbol resolved against the installed
libraries. Prints what it saw, for the record.

    installed_helper.py HELPER HOST_TOOL STORE EXPECTED_DIR
"""

import json
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time

KIND_PCM = 0
KIND_STATUS = 1
PCM_BYTES = 4800
# The private sound server's default output (scripts/server-pulseaudio.sh).
LISTENING = {"type": "listening", "device": "Talvenor Speakers", "inputRate": 48000, "channels": 2}
# 2026-03-23T00:00:00Z to 2026-03-30T00:00:00Z: the week the store's events fall in.
WINDOW = ("1774224000000", "1774828800000")

failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


def calendar(helper, store, expected_dir):
    with tempfile.TemporaryDirectory() as home:
        data = os.path.join(home, "data")
        shutil.copytree(store, os.path.join(data, "calendars"))
        # No session bus and a fixed zone: the store alone answers, the same
        # way on every machine.
        env = {"HOME": home, "XDG_DATA_HOME": data, "TZ": "UTC", "PATH": "/usr/bin:/bin"}
        for name, question in (("status", ["status"]), ("events", ["events", *WINDOW])):
            run = subprocess.run([helper, "--calendar", *question], env=env, capture_output=True, timeout=30)
            with open(os.path.join(expected_dir, f"calendar-{name}.json"), "rb") as file:
                expected = file.read()
            print(f"calendar {name}: {run.stdout.decode(errors='replace').rstrip()}")
            check(run.returncode == 0 and run.stdout == expected and run.stderr == b"",
                  f"calendar {name}: the expected line, exit status 0, nothing on standard error")


def read_exactly(connection, count):
    data = b""
    while len(data) < count:
        chunk = connection.recv(count - len(data))
        if not chunk:
            raise EOFError(f"end of stream after {len(data)} of {count} bytes")
        data += chunk
    return data


def capture(helper):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "host.sock")
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        listener.bind(path)
        listener.listen(1)
        listener.settimeout(10)
        process = subprocess.Popen([helper, path], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            connection, _ = listener.accept()
            connection.settimeout(10)
            length, kind = struct.unpack("<IB", read_exactly(connection, 5))
            status = json.loads(read_exactly(connection, length)) if kind == KIND_STATUS else None
            print(f"capture status: {json.dumps(status)}")
            check(status == LISTENING, "capture: the first frame is the listening status of the default output")
            sizes = []
            for _ in range(5):
                length, kind = struct.unpack("<IB", read_exactly(connection, 5))
                read_exactly(connection, length)
                sizes.append((kind, length))
            print(f"capture frames (kind, length): {sizes}")
            check(sizes == [(KIND_PCM, PCM_BYTES)] * 5, "capture: five PCM frames of 4800 bytes follow")
            connection.close()
            code = process.wait(timeout=10)
            stderr = process.stderr.read()
            check(code == 0 and stderr == b"", f"capture: exit status 0 after the hang-up (got {code}), "
                                               "nothing on standard error")
        except (OSError, EOFError, subprocess.TimeoutExpired, json.JSONDecodeError) as error:
            check(False, f"capture: {error}")
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
            process.stderr.close()
            listener.close()


def watcher(helper):
    process = subprocess.Popen([helper, "--watch-calls"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        line = process.stdout.readline()
        print(f"watcher first line: {line.decode(errors='replace').rstrip()}")
        try:
            message = json.loads(line)
        except json.JSONDecodeError:
            message = None
        # Nothing records from the private server's microphone; the camera
        # depends on the machine, so only its type is checked.
        check(isinstance(message, dict) and sorted(message) == ["apps", "camera", "microphone", "type"] and
              message["type"] == "calls" and message["apps"] == [] and message["microphone"] is False and
              isinstance(message["camera"], bool) and line == json.dumps(message, separators=(",", ":"),
                                                                      sort_keys=True).encode() + b"\n",
              "watcher: a compact calls line with sorted keys, no microphone users")
    finally:
        process.kill()
        process.wait()
        check(process.stderr.read() == b"", "watcher: nothing on standard error")
        process.stdout.close()
        process.stderr.close()


def host_tool(host):
    with tempfile.TemporaryDirectory() as folder:
        wav = os.path.join(folder, "heard.wav")
        started = time.monotonic()
        run = subprocess.run([host, "record", wav, "--seconds", "3"], capture_output=True, timeout=30)
        print(run.stdout.decode(errors="replace"), end="")
        pcm_bytes = os.path.getsize(wav) - 44 if os.path.exists(wav) else -1
        check(run.returncode == 0 and "helper: {" in run.stdout.decode() and pcm_bytes > 0 and
              pcm_bytes % PCM_BYTES == 0,
              f"host tool: records through the installed helper ({pcm_bytes} bytes of PCM in "
              f"{time.monotonic() - started:.1f} s)")
        version = subprocess.run([host, "--version"], capture_output=True, timeout=10)
        print(version.stdout.decode(errors="replace"), end="")
        check(version.returncode == 0 and version.stdout.startswith(b"talvenor-host "), "host tool: --version")


def kde_plugin(helper):
    # The helper opens the plugin only where an Akonadi server runs; loaded
    # here with RTLD_NOW (in a process of its own, as it brings Qt), a symbol
    # the installed libraries lack fails the load, as it would the helper's.
    plugin = os.path.join(os.path.dirname(helper), "talvenor-kde-calendars.so")
    probe = ("import ctypes, os, sys\n"
             "library = ctypes.CDLL(sys.argv[1], mode=os.RTLD_NOW | os.RTLD_LOCAL)\n"
             "library.talvenor_kde_read_calendars\n")
    run = subprocess.run([sys.executable, "-c", probe, plugin], capture_output=True, timeout=60)
    print(f"KDE calendar plugin {plugin}: {run.stderr.decode(errors='replace').strip() or 'loaded'}")
    check(run.returncode == 0, "KDE calendar plugin: beside the helper, every symbol resolved, its entry point there")


def main():
    helper, host, store, expected_dir = sys.argv[1:5]
    calendar(helper, store, expected_dir)
    capture(helper)
    watcher(helper)
    host_tool(host)
    kde_plugin(helper)
    print(f"{len(failures)} failed" if failures else "the installed helper works")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
