#!/usr/bin/env python3
"""Benchmark of one `events` answer over four sources read side by side.

Loads each source as its own benchmark does: the desktop's calendar service
and KDE's Akonadi each hold the 10 000-event generated store
(bench/calendar/generate_store.py; bench/calendar_service, bench/kde_calendar),
Thunderbird's "Work" calendar its 10 000 generated events
(bench/thunderbird), and the vdir store is the generated store itself. Then
times `talvenor-helper --calendar events` over the 7-day window with all four
sources, against each source alone, in alternating runs, and reports the
answer with all four against the slowest source alone (target: <= 1.1x).

Akonadi runs inside its own test runner (akonaditest). The calendar service
runs twice over the same files: on a private bus of its own (the service
alone), and on the runner's bus, started there after Akonadi alone has been
timed (a source the bus can start counts as present).

  python3 bench/side_by_side/bench.py [--helper PATH] [--floor PATH] [--runs N]

--floor is the KDE benchmark's floor, which tells when Akonadi holds every
event.
"""

import argparse
import importlib.util
import os
import shlex
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "../.."))


def load(name, path):
    """One of the other benchmarks as a module (they share the file name bench.py)."""
    spec = importlib.util.spec_from_file_location(name, os.path.join(ROOT, path))
    module = importlib.util.module_from_spec(spec)
    sys.path.insert(0, os.path.dirname(os.path.join(ROOT, path)))
    spec.loader.exec_module(module)
    sys.path.pop(0)
    return module


SERVICE = load("service_bench", "bench/calendar_service/bench.py")
sys.modules["bench"] = SERVICE  # what the KDE benchmark imports by that name
KDE = load("kde_bench", "bench/kde_calendar/bench.py")
THUNDERBIRD = load("thunderbird_bench", "bench/thunderbird/bench.py")


def machine_busy_seconds():
    """CPU time every core of the machine has spent busy so far, in seconds."""
    with open("/proc/stat", encoding="ascii") as stat:
        fields = [int(value) for value in stat.readline().split()[1:]]
    idle = fields[3] + fields[4]  # idle and waiting for I/O
    return (sum(fields[:8]) - idle) / os.sysconf("SC_CLK_TCK")


def measure(command, environment):
    """Wall time, the helper's own CPU time and the whole machine's busy CPU time of one run, in ms."""
    busy = machine_busy_seconds()
    started = time.perf_counter()
    process = subprocess.Popen(command, env=environment, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    process.stdout.read()
    _, _, usage = os.wait4(process.pid, 0)
    wall = (time.perf_counter() - started) * 1000
    return wall, (usage.ru_utime + usage.ru_stime) * 1000, (machine_busy_seconds() - busy) * 1000


def alternate(commands, runs):
    """Medians of wall time, the helper's CPU time and the machine's busy CPU time of each, taking turns."""
    results = {name: [] for name in commands}
    for _ in range(runs):
        for name, (command, environment) in commands.items():
            results[name].append(measure(command, environment))
    return {name: tuple(statistics.median(values[i] for values in runs_of) for i in range(3))
            for name, runs_of in results.items()}


def wait_for_name(name, environment):
    for _ in range(600):
        answer = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                 "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", f"string:{name}"],
                                env=environment, capture_output=True, text=True, check=False).stdout
        if "true" in answer:
            return
        time.sleep(0.1)
    raise SystemExit(f"{name} did not appear on the bus")


def service_environment(work, environment):
    """The environment bench/calendar_service's prepare() gives the service's processes."""
    folders = {name: os.path.join(work, name) for name in ("home", "config", "data", "cache", "runtime")}
    return dict(environment, HOME=folders["home"], XDG_CONFIG_HOME=folders["config"], XDG_DATA_HOME=folders["data"],
                XDG_CACHE_HOME=folders["cache"], XDG_RUNTIME_DIR=folders["runtime"], TZ="UTC", LC_ALL="C.UTF-8",
                GSETTINGS_BACKEND="memory")


def inside(args):
    """Runs in the runner's environment, Akonadi up; writes its results to a file."""
    sys.stdout = open(os.path.join(args.work, "results.txt"), "w", encoding="utf-8")
    runner = dict(os.environ, TZ="UTC", LC_ALL="C.UTF-8")
    KDE.synchronise(argparse.Namespace(work=os.path.join(args.work, "kde"), floor=args.floor), runner)
    service = service_environment(os.path.join(args.work, "service"), runner)
    store = os.path.join(args.work, "kde", "vdir", "calendars")
    nothing = os.path.join(args.work, "nothing")
    os.makedirs(nothing, exist_ok=True)
    window = [args.helper, "--calendar", "events", SERVICE.milliseconds(SERVICE.WINDOW_START),
              SERVICE.milliseconds(SERVICE.WINDOW_END)]
    service_bus, service_address = SERVICE.start_bus(args.work, os.path.join(args.work, "service", "services"),
                                                     service)
    bare_bus, bare_address = SERVICE.start_bus(args.work, nothing, runner)
    started = []
    try:
        # Only the source named has something to read in each of these.
        base = dict(runner, TZ="UTC", LC_ALL="C.UTF-8", HOME=nothing, XDG_DATA_HOME=nothing)
        alone = {
            "vdir alone": dict(base, DBUS_SESSION_BUS_ADDRESS=bare_address,
                               XDG_DATA_HOME=os.path.dirname(store)),
            "Thunderbird alone": dict(base, DBUS_SESSION_BUS_ADDRESS=bare_address, HOME=args.thunderbird_home),
            "service alone": dict(base, DBUS_SESSION_BUS_ADDRESS=service_address),
        }
        akonadi_alone = {"Akonadi alone": (window, base)}
        SERVICE.run_time(window, base)  # warms Akonadi's caches
        akonadi_times = alternate(akonadi_alone, args.runs)

        # The service joins the runner's bus, over the same files.
        for program in ("evolution-source-registry", "evolution-calendar-factory"):
            started.append(subprocess.Popen([f"/usr/libexec/{program}"], env=dict(service, **{
                "DBUS_SESSION_BUS_ADDRESS": runner["DBUS_SESSION_BUS_ADDRESS"]}), stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL))
        wait_for_name("org.gnome.evolution.dataserver.Sources5", runner)
        wait_for_name("org.gnome.evolution.dataserver.Calendar8", runner)
        four = dict(base, HOME=args.thunderbird_home, XDG_DATA_HOME=os.path.dirname(store))
        commands = {"all four": (window, four)}
        commands.update({name: (window, environment) for name, environment in alone.items()})
        for command, environment in commands.values():
            SERVICE.run_time(command, environment)  # warms each
        times = alternate(commands, args.runs)
        times.update(akonadi_times)
        _, answer = SERVICE.run_time(window, four)
    finally:
        for process in started + [service_bus, bare_bus]:
            process.terminate()
            process.wait()

    listed = answer.count('"id"')
    print(f"7-day window from {SERVICE.WINDOW_START:%Y-%m-%d}; {args.runs} runs each; the answer with all four "
          f"lists {listed} events")
    for name, (wall, helper_cpu, machine_cpu) in times.items():
        print(f"  {name:20s} median wall {wall:8.1f} ms   helper CPU {helper_cpu:8.1f} ms   "
              f"machine busy CPU {machine_cpu:8.1f} ms")
    slowest = max((name for name in times if name != "all four"), key=lambda name: times[name][0])
    print(f"all four vs the slowest alone ({slowest}): {times['all four'][0] / times[slowest][0]:.2f}x "
          "(target <= 1.1x)")
    cores = os.cpu_count()
    needed = times["all four"][2] / cores
    print(f"all four kept the machine's {cores} cores busy for {times['all four'][2]:.0f} ms of CPU: at least "
          f"{needed:.0f} ms of wall time however the sources are read")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--helper", default=os.path.join(ROOT, "build/talvenor-helper"))
    parser.add_argument("--floor", default=os.path.join(ROOT, "build/bench/kde_calendar/kde_calendar_floor"))
    parser.add_argument("--work", default="/tmp/talvenor-side-by-side-bench")
    parser.add_argument("--runs", type=int, default=11)
    parser.add_argument("--thunderbird-home", help=argparse.SUPPRESS)
    parser.add_argument("--inside", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.inside:
        return inside(args)

    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    SERVICE.prepare(os.path.join(args.work, "service"))
    home, _, _ = THUNDERBIRD.prepare(os.path.join(args.work, "thunderbird"))
    KDE.prepare(os.path.join(args.work, "kde"))
    started = time.perf_counter()
    command = [sys.executable, os.path.abspath(__file__), "--inside", "--helper", os.path.abspath(args.helper),
               "--floor", os.path.abspath(args.floor), "--work", args.work, "--runs", str(args.runs),
               "--thunderbird-home", home]
    kde_work = os.path.join(args.work, "kde")
    script = os.path.join(kde_work, "inside.sh")
    with open(script, "w", encoding="utf-8") as out:
        out.write("exec " + " ".join(shlex.quote(part) for part in command) + "\n")
    with open(os.path.join(args.work, "runner.log"), "w", encoding="utf-8") as log:
        result = subprocess.run(["dbus-run-session", f"--config-file={kde_work}/bus.conf", "--", "akonaditest", "-c",
                                 os.path.join(kde_work, "config.xml"), "-b", "sqlite", "/bin/sh", script],
                                env=dict(os.environ, QT_QPA_PLATFORM="offscreen"), stdout=subprocess.PIPE,
                                stderr=log, text=True, check=False)
    with open(os.path.join(args.work, "results.txt"), encoding="utf-8") as results:
        print(results.read(), end="")
    print(f"(sources set up, loaded and measured in {time.perf_counter() - started:.0f} s; runner log: "
          f"{args.work}/runner.log)", file=sys.stderr)
    return result.returncode


if __name__ == "__main__":
    sys.exit(main())
