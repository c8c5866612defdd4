#!/usr/bin/env python3
"""Benchmark of the helper over a Thunderbird calendar of 10 000 events.

Builds a profile from the Thunderbird-written fixture (its profile lists,
preferences and database schema, tests/linux_thunderbird/fixtures/home)
whose local calendar "Work" holds 10 000 generated events, stored row by row
as Thunderbird stores them (times in microseconds with their zone, rules,
participants and properties in their own tables): 9 000 single events over
the year, 1 000 weekly series in Berlin time with a moved occurrence each.
The rows are written with Python's sqlite3 module, not by Thunderbird.
Then times, in alternating runs, `talvenor-helper --calendar events` for a
7-day window against the floor, build/bench/thunderbird/thunderbird_floor (a
minimal program on libsqlite3 and libical selecting the same rows, with
their participants, properties and parameters, and expanding the same rules
in their zones), and reports median wall time and peak memory of
each (target: helper within 1.3x).

  python3 bench/thunderbird/bench.py [--helper PATH] [--floor PATH] [--runs N]
"""

import argparse
import datetime as dt
import glob
import os
import random
import shutil
import sqlite3
import statistics
import subprocess
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "../.."))
FIXTURE = os.path.join(ROOT, "tests/linux_thunderbird/fixtures/home")
WINDOW_START = dt.datetime(2026, 3, 23, tzinfo=dt.timezone.utc)
WINDOW_END = WINDOW_START + dt.timedelta(days=7)
YEAR_START = dt.datetime(2026, 1, 1, tzinfo=dt.timezone.utc)
MICRO = 1_000_000
BERLIN_WINTER = dt.timedelta(hours=1)  # the series start in January


def micro(moment):
    return int(moment.timestamp()) * MICRO


def fill(database, calendar):
    random.seed(20)
    connection = sqlite3.connect(database)
    for (table,) in connection.execute("SELECT name FROM sqlite_master WHERE type = 'table'").fetchall():
        if table.startswith("cal_") and table not in ("cal_calendar_schema_version", "cal_tz_version"):
            connection.execute(f"DELETE FROM {table}")
    events, attendees, properties, rules = [], [], [], []

    def event(uid, title, start, end, zone, flags, recurrence=None):
        events.append((calendar, uid, micro(YEAR_START), micro(YEAR_START), title, flags, micro(start),
                       micro(end), micro(YEAR_START), zone, zone, recurrence, zone if recurrence else None))

    def extras(uid, recurrence=None):
        properties.append((uid, "DESCRIPTION", f"Notes for {uid}\nJoin at https://meet.example.org/{uid}",
                           recurrence, "Europe/Berlin" if recurrence else None, calendar))
        properties.append((uid, "LOCATION", "Room 4", recurrence, "Europe/Berlin" if recurrence else None, calendar))
        if random.random() < 0.3:
            for n in range(3):
                attendees.append((uid, recurrence, "Europe/Berlin" if recurrence else None, calendar,
                                  f"ATTENDEE;CN=Person {n};PARTSTAT=ACCEPTED:mailto:person{n}@example.org"))
            attendees.append((uid, recurrence, "Europe/Berlin" if recurrence else None, calendar,
                              "ORGANIZER;CN=Organizer:mailto:organizer@example.org"))

    for n in range(9000):
        uid = f"single-{n}@bench.example"
        start = YEAR_START + dt.timedelta(minutes=15 * random.randrange(365 * 24 * 4))
        event(uid, f"Meeting {n}", start, start + dt.timedelta(minutes=30 * random.randint(1, 4)), "UTC", 4)
        extras(uid)
    for n in range(1000):
        uid = f"series-{n}@bench.example"
        local = dt.datetime(2026, 1, 5 + n % 7, 8 + n % 9, 0, tzinfo=dt.timezone.utc)
        start = local - BERLIN_WINTER
        event(uid, f"Series {n}", start, start + dt.timedelta(minutes=30), "Europe/Berlin", 4 | 16 | 32)
        rules.append((uid, calendar, "RRULE:FREQ=WEEKLY;INTERVAL=%d" % (1 + n % 3)))
        extras(uid)
        # One occurrence in February moved by an hour.
        original = start + dt.timedelta(weeks=6 - (6 % (1 + n % 3)))
        event(uid, f"Series {n} (moved)", original + dt.timedelta(hours=1),
              original + dt.timedelta(hours=1, minutes=30), "Europe/Berlin", 4, micro(original))
        extras(uid, micro(original))
    connection.executemany(
        "INSERT INTO cal_events (cal_id, id, time_created, last_modified, title, flags, event_start, event_end, "
        "event_stamp, event_start_tz, event_end_tz, recurrence_id, recurrence_id_tz) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", events)
    connection.executemany("INSERT INTO cal_attendees VALUES (?, ?, ?, ?, ?)", attendees)
    connection.executemany("INSERT INTO cal_properties VALUES (?, ?, ?, ?, ?, ?)", properties)
    connection.executemany("INSERT INTO cal_recurrence VALUES (?, ?, ?)", rules)
    connection.commit()
    connection.execute("VACUUM")
    connection.close()


def prepare(work):
    shutil.rmtree(work, ignore_errors=True)
    home = os.path.join(work, "home")
    shutil.copytree(FIXTURE, home)
    profile = next(p for p in glob.glob(os.path.join(home, ".thunderbird", "*")) if os.path.isdir(p))
    os.remove(os.path.join(profile, "calendar-data", "cache.sqlite"))
    prefs = open(os.path.join(profile, "prefs.js"), encoding="utf-8").read()
    calendar = next(line.split(".")[2] for line in prefs.splitlines()
                    if '.name", "Work"' in line and line.startswith('user_pref("calendar.registry.'))
    database = os.path.join(profile, "calendar-data", "local.sqlite")
    fill(database, calendar)
    return home, database, calendar


def run(command, environment):
    """Wall time in ms, CPU time (user and system) in ms, peak resident memory in KiB."""
    memory_file = os.path.join(os.path.dirname(environment["HOME"]), "peak-memory")
    # GNU time reports the program's own peak, not that of Python's copy of
    # itself before the program starts.
    started = time.perf_counter()
    process = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", memory_file] + command, env=environment,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, _, usage = os.wait4(process.pid, 0)
    wall = (time.perf_counter() - started) * 1000
    return wall, (usage.ru_utime + usage.ru_stime) * 1000, int(open(memory_file).read().split()[-1])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--helper", default=os.path.join(ROOT, "build/talvenor-helper"))
    parser.add_argument("--floor", default=os.path.join(ROOT, "build/bench/thunderbird/thunderbird_floor"))
    parser.add_argument("--work", default="/tmp/talvenor-thunderbird-bench")
    parser.add_argument("--runs", type=int, default=21)
    args = parser.parse_args()

    home, database, calendar = prepare(args.work)
    environment = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(args.work, "no-data"), TZ="UTC",
                       LC_ALL="C.UTF-8")
    environment.pop("DBUS_SESSION_BUS_ADDRESS", None)
    window = ["events", str(int(WINDOW_START.timestamp() * 1000)), str(int(WINDOW_END.timestamp() * 1000))]
    commands = {
        "helper": [args.helper, "--calendar"] + window,
        "floor": [args.floor, database, calendar, str(int(WINDOW_START.timestamp())),
                  str(int(WINDOW_END.timestamp()))],
    }
    answer = subprocess.run(commands["helper"], env=environment, capture_output=True, check=True).stdout
    counted = subprocess.run(commands["floor"], env=environment, capture_output=True, check=True).stdout
    listed = answer.count(b'"id":')
    print(f"helper lists {listed} events (at most 50); "
          f"floor counts {counted.split()[0].decode()} occurrences")
    results = {name: [] for name in commands}
    for _ in range(args.runs):
        for name, command in commands.items():
            results[name].append(run(command, environment))
    summary = {}
    for name, values in results.items():
        summary[name] = [statistics.median(v[i] for v in values) for i in range(2)] + [max(v[2] for v in values)]
        print(f"{name:7s} median wall {summary[name][0]:7.1f} ms  median CPU {summary[name][1]:7.1f} ms  "
              f"peak memory {summary[name][2] / 1024:6.1f} MiB")
    print("helper / floor: wall %.2fx, CPU %.2fx (target 1.3x), peak memory %.2fx" % tuple(
        summary["helper"][i] / summary["floor"][i] for i in range(3)))


if __name__ == "__main__":
    main()
