#!/usr/bin/env python3
"""A series repeating every minute with a 1 MB description, in a local
calendar of the desktop's calendar service on a private session bus:
wall time and peak memory (maximum resident set) of one
`talvenor-helper --calendar events` over a 7-day and a 6-hour window, for
the helper under test and, with --peer, another build of it (alternating).
Targets for the 7-day window: within 2 s and under 100 MB.

  python3 bench/calendar_service/minutely.py [--helper PATH] [--peer PATH] [--runs N]
"""

import argparse
import datetime as dt
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import time

from bench import ROOT, SERVICE_FILES, milliseconds, start_bus

WINDOW_START = dt.datetime(2026, 3, 23, tzinfo=dt.timezone.utc)
WINDOWS = {"7 days": dt.timedelta(days=7), "6 hours": dt.timedelta(hours=6)}
DESCRIPTION_BYTES = 1 << 20


def calendar_text():
    # Folded at 74 octets as a writer folds it: a 1 MB line is no test of the reader.
    words = ("Minutes of the minute. " * (DESCRIPTION_BYTES // 23 + 1))[:DESCRIPTION_BYTES]
    line = "DESCRIPTION:" + words
    folded = "\r\n ".join(line[i:i + 74] for i in range(0, len(line), 74))
    return ("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Talvenor Bench//Minutely//EN\r\n"
            "BEGIN:VEVENT\r\nUID:every-minute@example.org\r\nDTSTAMP:20260301T000000Z\r\n"
            "DTSTART;TZID=Europe/Berlin:20260301T000000\r\nDURATION:PT1M\r\nRRULE:FREQ=MINUTELY\r\n"
            f"SUMMARY:Every minute\r\n{folded}\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")


def prepare(work):
    shutil.rmtree(work, ignore_errors=True)
    folders = {name: os.path.join(work, name) for name in ("home", "config", "data", "cache", "runtime", "services")}
    for folder in folders.values():
        os.makedirs(folder, mode=0o700)
    data = os.path.join(folders["data"], "evolution", "calendar", "bench-minutely")
    os.makedirs(data)
    with open(os.path.join(data, "calendar.ics"), "w", encoding="utf-8", newline="") as out:
        out.write(calendar_text())
    sources = os.path.join(folders["config"], "evolution", "sources")
    os.makedirs(sources)
    with open(os.path.join(sources, "bench-minutely.source"), "w", encoding="utf-8") as out:
        out.write("[Data Source]\nDisplayName=minutely\nEnabled=true\nParent=local-stub\n\n"
                  "[Calendar]\nBackendName=local\n")
    for name in os.listdir(SERVICE_FILES):
        if name.startswith("org.gnome.evolution.dataserver."):
            shutil.copy(os.path.join(SERVICE_FILES, name), folders["services"])
    return dict(os.environ, HOME=folders["home"], XDG_CONFIG_HOME=folders["config"], XDG_DATA_HOME=folders["data"],
                XDG_CACHE_HOME=folders["cache"], XDG_RUNTIME_DIR=folders["runtime"], TZ="Europe/Berlin",
                LC_ALL="C.UTF-8", GSETTINGS_BACKEND="memory")


def measured(command, environment):
    """Wall time in seconds, peak resident memory in MB, and the output of one run."""
    started = time.perf_counter()
    process = subprocess.Popen(command, env=environment, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    output = process.stdout.read()
    _, _, usage = os.wait4(process.pid, 0)
    return time.perf_counter() - started, usage.ru_maxrss / 1024, output


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--helper", default=os.path.join(ROOT, "build/talvenor-helper"))
    parser.add_argument("--peer", help="another helper build to measure alternately")
    parser.add_argument("--work", default="/tmp/talvenor-calendar-service-minutely")
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()

    environment = prepare(args.work)
    bus, address = start_bus(args.work, os.path.join(args.work, "services"), environment)
    helpers = {"helper": args.helper}
    if args.peer:
        helpers["peer"] = args.peer
    figures = {}
    try:
        service = dict(environment, DBUS_SESSION_BUS_ADDRESS=address)
        # The first question starts the service and lets it load the calendar.
        window = ["events", milliseconds(WINDOW_START), milliseconds(WINDOW_START + WINDOWS["6 hours"])]
        measured([args.helper, "--calendar"] + window, service)
        for _ in range(args.runs):
            for label, length in WINDOWS.items():
                window = ["events", milliseconds(WINDOW_START), milliseconds(WINDOW_START + length)]
                for name, helper in helpers.items():
                    seconds, megabytes, output = measured([helper, "--calendar"] + window, service)
                    events = len(json.loads(output)["events"]) if output else 0
                    figures.setdefault((name, label), []).append((seconds, megabytes, events))
    finally:
        bus.send_signal(signal.SIGTERM)
        bus.wait()

    print(f"one series every minute, 1 MB description, in the calendar service; {args.runs} runs each")
    for (name, label), runs in figures.items():
        print(f"  {name:6s} {label:7s}: median {statistics.median(r[0] for r in runs):6.2f} s, "
              f"peak {max(r[1] for r in runs):7.1f} MB, {runs[0][2]} events listed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
