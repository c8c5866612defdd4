#!/usr/bin/env python3
"""Benchmark of the helper against the desktop's calendar service.

Puts the 10 000-event generated store (bench/calendar/generate_store.py)
into three local calendars of the calendar service (home, team, work) of a
private session bus, lets the service load them, and then times, in
alternating runs:
  - `talvenor-helper --calendar events` for the 7-day window, against the
    floor: build/bench/calendar_service/calendar_service_floor, a minimal
    program on the same client library that lists the enabled calendars,
    opens them and expands the same window (target: helper within 1.3x);
  - `--calendar status` with the service running, with a bus that has no
    calendar service, and with no bus at all (targets: under 10 ms with the
    service, under 5 ms without).
It also checks that the helper's answer from the service equals its answer
from the same files in a vdir store.

With --peer, another build of the helper answers the same events question
in the same alternation (to compare a change with the build before it).

  python3 bench/calendar_service/bench.py [--helper PATH] [--floor PATH] [--peer PATH] [--runs N]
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

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "../.."))
WINDOW_START = dt.datetime(2026, 3, 23, tzinfo=dt.timezone.utc)
WINDOW_END = WINDOW_START + dt.timedelta(days=7)
SERVICE_FILES = "/usr/share/dbus-1/services"


def milliseconds(moment):
    return str(int(moment.timestamp() * 1000))


def calendar_text(folder):
    """The files of a generated calendar as one calendar: each zone once, then every event."""
    zones, events = {}, []
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".ics"):
            continue
        text = open(os.path.join(folder, name), encoding="utf-8").read()
        for kind, store in (("VTIMEZONE", None), ("VEVENT", events)):
            at = 0
            while (begin := text.find(f"BEGIN:{kind}", at)) >= 0:
                end = text.index(f"END:{kind}", begin) + len(f"END:{kind}")
                block = text[begin:end]
                if store is None:
                    zones.setdefault(block.split("TZID:", 1)[1].split("\r\n", 1)[0], block)
                else:
                    store.append(block)
                at = end
    body = "\r\n".join(list(zones.values()) + events)
    return f"BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Talvenor Bench//EN\r\n{body}\r\nEND:VCALENDAR\r\n"


def prepare(work):
    """A home whose calendar service holds the generated calendars; the vdir store beside it."""
    shutil.rmtree(work, ignore_errors=True)
    folders = {name: os.path.join(work, name) for name in ("home", "config", "data", "cache", "runtime", "services")}
    for folder in folders.values():
        os.makedirs(folder, mode=0o700)
    store = os.path.join(work, "vdir", "calendars")
    subprocess.run([sys.executable, os.path.join(ROOT, "bench/calendar/generate_store.py"), store], check=True)
    for calendar in sorted(os.listdir(store)):
        uid = f"bench-{calendar}"
        title = calendar
        if os.path.exists(os.path.join(store, calendar, "displayname")):
            title = open(os.path.join(store, calendar, "displayname"), encoding="utf-8").read().strip() or calendar
        data = os.path.join(folders["data"], "evolution", "calendar", uid)
        os.makedirs(data)
        with open(os.path.join(data, "calendar.ics"), "w", encoding="utf-8") as out:
            out.write(calendar_text(os.path.join(store, calendar)))
        sources = os.path.join(folders["config"], "evolution", "sources")
        os.makedirs(sources, exist_ok=True)
        with open(os.path.join(sources, f"{uid}.source"), "w", encoding="utf-8") as out:
            out.write(f"[Data Source]\nDisplayName={title}\nEnabled=true\nParent=local-stub\n\n"
                      "[Calendar]\nBackendName=local\n")
    for name in os.listdir(SERVICE_FILES):
        if name.startswith("org.gnome.evolution.dataserver."):
            shutil.copy(os.path.join(SERVICE_FILES, name), folders["services"])
    os.makedirs(os.path.join(work, "no-services"))
    environment = dict(os.environ, HOME=folders["home"], XDG_CONFIG_HOME=folders["config"],
                       XDG_DATA_HOME=folders["data"], XDG_CACHE_HOME=folders["cache"],
                       XDG_RUNTIME_DIR=folders["runtime"], TZ="UTC", LC_ALL="C.UTF-8", GSETTINGS_BACKEND="memory")
    return environment, store


def start_bus(work, services, environment):
    config = os.path.join(work, f"bus-{os.path.basename(services)}.conf")
    with open(config, "w", encoding="utf-8") as out:
        out.write('<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"\n'
                  ' "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n'
                  f"<busconfig><type>session</type><listen>unix:dir={work}</listen><auth>EXTERNAL</auth>"
                  f"<servicedir>{services}</servicedir><policy context=\"default\">"
                  '<allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/>'
                  "</policy></busconfig>\n")
    bus = subprocess.Popen(["dbus-daemon", f"--config-file={config}", "--nofork", "--nopidfile", "--print-address=1"],
                           env=environment, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return bus, bus.stdout.readline().strip()


def run_time(command, environment):
    started = time.perf_counter()
    result = subprocess.run(command, env=environment, capture_output=True, text=True, check=False)
    return (time.perf_counter() - started) * 1000, result.stdout


def alternate(commands, runs):
    """Median and minimum wall time of each (command, environment), the commands taking turns."""
    times = {name: [] for name in commands}
    for _ in range(runs):
        for name, (command, environment) in commands.items():
            times[name].append(run_time(command, environment)[0])
    return {name: (statistics.median(values), min(values)) for name, values in times.items()}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--helper", default=os.path.join(ROOT, "build/talvenor-helper"))
    parser.add_argument("--floor", default=os.path.join(ROOT, "build/bench/calendar_service/calendar_service_floor"))
    parser.add_argument("--peer", help="another helper build answering the events question alternately")
    parser.add_argument("--work", default="/tmp/talvenor-calendar-service-bench")
    parser.add_argument("--runs", type=int, default=15)
    args = parser.parse_args()

    environment, store = prepare(args.work)
    bus, address = start_bus(args.work, os.path.join(args.work, "services"), environment)
    bare_bus, bare_address = start_bus(args.work, os.path.join(args.work, "no-services"), environment)
    try:
        service = dict(environment, DBUS_SESSION_BUS_ADDRESS=address)
        without_service = dict(environment, DBUS_SESSION_BUS_ADDRESS=bare_address)
        no_bus = {k: v for k, v in environment.items() if k != "DBUS_SESSION_BUS_ADDRESS"}
        vdir_only = dict(without_service, XDG_DATA_HOME=os.path.dirname(store))

        window = ["events", milliseconds(WINDOW_START), milliseconds(WINDOW_END)]
        seconds = [str(int(WINDOW_START.timestamp())), str(int(WINDOW_END.timestamp()))]
        # The first question starts the service and lets it load the calendars.
        started = time.perf_counter()
        _, first = run_time([args.helper, "--calendar"] + window, service)
        print(f"first answer, service started by it: {(time.perf_counter() - started) * 1000:.0f} ms", file=sys.stderr)
        _, from_service = run_time([args.helper, "--calendar"] + window, service)
        _, from_vdir = run_time([args.helper, "--calendar"] + window, vdir_only)
        _, instances = run_time([args.floor] + seconds, service)
        # Events starting together keep each store's own order (files by name in the vdir store, the
        # service's order in a calendar), so the lists are compared as sets of records, then by starts.
        service_events, vdir_events = json.loads(from_service)["events"], json.loads(from_vdir)["events"]
        same = (sorted(map(json.dumps, service_events)) == sorted(map(json.dumps, vdir_events)) and
                [e["start"] for e in service_events] == [e["start"] for e in vdir_events])
        for name, answer in (("from-service.json", from_service), ("from-vdir.json", from_vdir)):
            with open(os.path.join(args.work, name), "w", encoding="utf-8") as out:
                out.write(answer)

        contenders = {
            "helper events": ([args.helper, "--calendar"] + window, service),
            "floor": ([args.floor] + seconds, service),
        }
        if args.peer:
            contenders["peer events"] = ([args.peer, "--calendar"] + window, service)
        results = alternate(contenders, args.runs)
        results.update(alternate({
            "status, service": ([args.helper, "--calendar", "status"], service),
            "status, bus only": ([args.helper, "--calendar", "status"], without_service),
            "status, no bus": ([args.helper, "--calendar", "status"], no_bus),
        }, args.runs))
    finally:
        for process in (bus, bare_bus):
            process.send_signal(signal.SIGTERM)
            process.wait()

    events = json.loads(from_service)["events"]
    print(f"{sum(len(f) for _, _, f in os.walk(store))} events in 3 calendars of the service; window "
          f"{WINDOW_START:%Y-%m-%d} + 7 days: the floor expands {instances.strip()} occurrences (from a day before it), the helper lists "
          f"{len(events)}; {args.runs} runs each")
    for name, (median, fastest) in results.items():
        print(f"  {name:17s} median {median:8.1f} ms   min {fastest:8.1f} ms")
    print(f"events vs floor: {results['helper events'][0] / results['floor'][0]:.2f}x (target <= 1.3x)")
    print(f"status: {results['status, service'][0]:.1f} ms with the service (target < 10 ms), "
          f"{results['status, bus only'][0]:.1f} ms / {results['status, no bus'][0]:.1f} ms without (target < 5 ms)")
    print(f"same records in the same start order from the service as from the same files in a vdir store: "
          f"{'OK' if same else 'MISMATCH (see from-service.json and from-vdir.json in ' + args.work + ')'}")
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
