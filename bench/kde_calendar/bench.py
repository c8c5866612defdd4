#!/usr/bin/env python3
"""Benchmark of the helper against KDE's Akonadi.

Puts the 10 000-event generated store (bench/calendar/generate_store.py)
into three ical-file resources of a private Akonadi started by Akonadi's own
test runner (akonaditest, SQLite backend), and then times, in alternating
runs, with the peak resident memory of each run:
  - `talvenor-helper --calendar events` for the 7-day window, against the
    floor: build/bench/kde_calendar/kde_calendar_floor, a minimal program on
    the same client library that fetches the same items with their payloads
    (target: helper within 1.3x);
  - `--calendar status` with Akonadi running and without it (a bus where
    nothing runs), and, given --baseline, the same of a helper built
    without the Akonadi source (say, the main branch's build).
It also checks that the helper's answer from Akonadi equals its answer from
the same files in a vdir store.

  python3 bench/kde_calendar/bench.py [--helper PATH] [--floor PATH] [--runs N]
"""

import argparse
import datetime as dt
import json
import os
import shlex
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "../.."))
sys.path.insert(0, os.path.join(ROOT, "bench/calendar_service"))
from bench import calendar_text, milliseconds, start_bus, WINDOW_START, WINDOW_END  # noqa: E402


def run_measured(command, environment):
    """Wall time in ms, peak resident memory in MiB and standard output of one run."""
    started = time.perf_counter()
    process = subprocess.Popen(command, env=environment, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    output = process.stdout.read().decode()
    _, _, usage = os.wait4(process.pid, 0)
    return (time.perf_counter() - started) * 1000, usage.ru_maxrss / 1024, output


def prepare(work):
    """The runner's configuration: one ical-file resource per generated calendar."""
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "xdgconfig"))
    os.makedirs(os.path.join(work, "xdgdata"))
    store = os.path.join(work, "vdir", "calendars")
    subprocess.run([sys.executable, os.path.join(ROOT, "bench/calendar/generate_store.py"), store], check=True)
    agents = ""
    for index, calendar in enumerate(sorted(os.listdir(store))):
        title = calendar
        if os.path.exists(os.path.join(store, calendar, "displayname")):
            title = open(os.path.join(store, calendar, "displayname"), encoding="utf-8").read().strip() or calendar
        path = os.path.join(work, f"{calendar}.ics")
        with open(path, "w", encoding="utf-8") as out:
            out.write(calendar_text(os.path.join(store, calendar)))
        with open(os.path.join(work, "xdgconfig", f"akonadi_ical_resource_{index}rc"), "w", encoding="utf-8") as out:
            out.write(f"[General]\nPath={path}\nDisplayName={title}\nReadOnly=true\nMonitorFile=false\n")
        # The runner waits only so long for a resource to synchronise; the
        # measuring half starts and awaits the synchronisation itself.
        agents += '<agent synchronize="false">akonadi_ical_resource</agent>\n'
    with open(os.path.join(work, "config.xml"), "w", encoding="utf-8") as out:
        out.write(f"<config>\n<confighome>xdgconfig</confighome>\n<datahome>xdgdata</datahome>\n{agents}"
                  '<envvar name="QT_QPA_PLATFORM">offscreen</envvar>\n<dbbackend>sqlite</dbbackend>\n</config>\n')
    open(os.path.join(work, "results.txt"), "w", encoding="utf-8").close()
    # The runner's bus starts nothing of the machine's (the desktop's calendar service would join in).
    os.makedirs(os.path.join(work, "empty"))
    with open(os.path.join(work, "bus.conf"), "w", encoding="utf-8") as out:
        out.write('<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"\n'
                  ' "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n'
                  "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>"
                  f"<servicedir>{work}/empty</servicedir><policy context=\"default\">"
                  '<allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/>'
                  "</policy></busconfig>\n")
    return store


def synchronise(args, environment):
    """Asks each resource to read its file, then waits until Akonadi holds every event."""
    expected = 0
    for index, calendar in enumerate(sorted(os.listdir(os.path.join(args.work, "vdir", "calendars")))):
        expected += open(os.path.join(args.work, f"{calendar}.ics"), encoding="utf-8").read().count("BEGIN:VEVENT")
        subprocess.run(["dbus-send", "--session", "--type=method_call",
                        f"--dest=org.freedesktop.Akonadi.Resource.akonadi_ical_resource_{index}."
                        f"{environment['AKONADI_INSTANCE']}", "/", "org.freedesktop.Akonadi.Resource.synchronize"],
                       env=environment, check=False)
    started = time.perf_counter()
    while time.perf_counter() - started < 900:
        _, _, items = run_measured([args.floor], environment)
        if items.strip() and int(items) >= expected:
            print(f"Akonadi holds the {expected} events after {time.perf_counter() - started:.0f} s", file=sys.stderr)
            return items
        time.sleep(5)
    raise SystemExit(f"Akonadi did not take in the {expected} events in 900 s")


def inside(args):
    """Runs in the runner's environment, Akonadi up; writes its results to a file."""
    sys.stdout = open(os.path.join(args.work, "results.txt"), "w", encoding="utf-8")
    environment = dict(os.environ, TZ="UTC", LC_ALL="C.UTF-8")
    store = os.path.join(args.work, "vdir", "calendars")
    items = synchronise(args, environment)
    bare_bus, bare_address = start_bus(args.work, os.path.join(args.work, "empty"), environment)
    try:
        without = dict(environment, DBUS_SESSION_BUS_ADDRESS=bare_address)
        vdir_only = dict(without, XDG_DATA_HOME=os.path.dirname(store))
        window = ["events", milliseconds(WINDOW_START), milliseconds(WINDOW_END)]
        # A first answer of each warms the caches (Akonadi's and the files').
        _, _, from_akonadi = run_measured([args.helper, "--calendar"] + window, environment)
        _, _, from_vdir = run_measured([args.helper, "--calendar"] + window, vdir_only)
        akonadi_events, vdir_events = json.loads(from_akonadi)["events"], json.loads(from_vdir)["events"]
        same = (sorted(map(json.dumps, akonadi_events)) == sorted(map(json.dumps, vdir_events)) and
                [e["start"] for e in akonadi_events] == [e["start"] for e in vdir_events])
        commands = {
            "helper events": ([args.helper, "--calendar"] + window, environment),
            "floor": ([args.floor], environment),
            "status, Akonadi": ([args.helper, "--calendar", "status"], environment),
            "status, no Akonadi": ([args.helper, "--calendar", "status"], without),
        }
        if args.baseline:
            commands["baseline status, Akonadi"] = ([args.baseline, "--calendar", "status"], environment)
            commands["baseline status, no Akonadi"] = ([args.baseline, "--calendar", "status"], without)
        times = {name: [] for name in commands}
        memory = {name: [] for name in commands}
        for _ in range(args.runs):
            for name, (command, env) in commands.items():
                wall, peak, _ = run_measured(command, env)
                times[name].append(wall)
                memory[name].append(peak)
    finally:
        bare_bus.terminate()
        bare_bus.wait()

    print(f"{items.strip()} items in 3 ical-file resources; window {WINDOW_START:%Y-%m-%d} + 7 days: the helper "
          f"lists {len(akonadi_events)}; {args.runs} runs each")
    for name in commands:
        print(f"  {name:28s} median {statistics.median(times[name]):8.1f} ms   min {min(times[name]):8.1f} ms   "
              f"peak memory median {statistics.median(memory[name]):6.1f} MiB")
    print(f"events vs floor: {statistics.median(times['helper events']) / statistics.median(times['floor']):.2f}x "
          f"time, {statistics.median(memory['helper events']) / statistics.median(memory['floor']):.2f}x memory "
          "(target <= 1.3x)")
    print("same records in the same start order from Akonadi as from the same files in a vdir store: "
          f"{'OK' if same else 'MISMATCH'}")
    return 0 if same else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--helper", default=os.path.join(ROOT, "build/talvenor-helper"))
    parser.add_argument("--floor", default=os.path.join(ROOT, "build/bench/kde_calendar/kde_calendar_floor"))
    parser.add_argument("--work", default="/tmp/talvenor-kde-calendar-bench")
    parser.add_argument("--runs", type=int, default=11)
    parser.add_argument("--baseline", help="another helper whose status is timed beside this one's")
    parser.add_argument("--inside", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.inside:
        return inside(args)

    prepare(args.work)
    started = time.perf_counter()
    # The runner reads every option on its command line as its own: the
    # measuring half gets its options through a script.
    command = [sys.executable, os.path.abspath(__file__), "--inside", "--helper", os.path.abspath(args.helper),
               "--floor", os.path.abspath(args.floor), "--work", args.work, "--runs", str(args.runs)]
    if args.baseline:
        command += ["--baseline", os.path.abspath(args.baseline)]
    script = os.path.join(args.work, "inside.sh")
    with open(script, "w", encoding="utf-8") as out:
        out.write("exec " + " ".join(shlex.quote(part) for part in command) + "\n")
    with open(os.path.join(args.work, "runner.log"), "w", encoding="utf-8") as log:
        result = subprocess.run(["dbus-run-session", f"--config-file={args.work}/bus.conf", "--", "akonaditest", "-c", os.path.join(args.work, "config.xml"),
                                 "-b", "sqlite", "/bin/sh", script], env=dict(os.environ, QT_QPA_PLATFORM="offscreen"),
                                stdout=subprocess.PIPE, stderr=log, text=True, check=False)
    # The measuring half's output reaches the runner's log, not its caller.
    with open(os.path.join(args.work, "results.txt"), encoding="utf-8") as results:
        print(results.read(), end="")
    print(f"(Akonadi set up, loaded and measured in {time.perf_counter() - started:.0f} s; runner log: "
          f"{args.work}/runner.log)", file=sys.stderr)
    return result.returncode


if __name__ == "__main__":
    sys.exit(main())
