#!/usr/bin/env python3
"""Calendar benchmark: whole-process times over a generated store of 10 000
events (one file each, three calendars), in one run:

  helper events   talvenor-helper --calendar events <7-day window>
  khal list       the terminal calendar over the same folders and window,
                  its cache already built
  grep            grep -rc BEGIN:VEVENT over the store: every file read once,
                  the floor for any reader of this layout
  helper status   talvenor-helper --calendar status

and a check that the helper's 50 events are the 50 earliest-starting
occurrences khal lists for the window. Targets: events at least 10 times
faster than khal and within 2 times of grep; status under 5 ms.

Run scripts/install-packages.sh scripts/packages/calendar-bench.list first (khal)."""

import argparse
import datetime as dt
import json
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
WINDOW_START = dt.datetime(2026, 3, 23, tzinfo=dt.timezone.utc)
WINDOW_END = WINDOW_START + dt.timedelta(days=7)
KHAL_FORMAT = "{start}|{uid}"


def milliseconds(moment):
    return str(int(moment.timestamp() * 1000))


def khal_config(work, store):
    calendars = sorted(name for name in os.listdir(store) if os.path.isdir(os.path.join(store, name)))
    lines = ["[calendars]"]
    for name in calendars:
        lines += [f"[[{name}]]", f"path = {os.path.join(store, name)}"]
    lines += ["[locale]", "timeformat = %H:%M", "dateformat = %Y-%m-%d", "longdateformat = %Y-%m-%d",
              "datetimeformat = %Y-%m-%d %H:%M", "longdatetimeformat = %Y-%m-%d %H:%M",
              "local_timezone = UTC", "default_timezone = UTC",
              "[sqlite]", f"path = {os.path.join(work, 'khal.db')}"]
    path = os.path.join(work, "khal.conf")
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")
    return path


def timed(command, environment, runs):
    """Median and minimum wall time of the whole process, in milliseconds."""
    subprocess.run(command, env=environment, stdout=subprocess.DEVNULL, check=False)  # warm the caches
    times = []
    for _ in range(runs):
        started = time.perf_counter()
        subprocess.run(command, env=environment, stdout=subprocess.DEVNULL, check=False)
        times.append((time.perf_counter() - started) * 1000)
    return statistics.median(times), min(times)


def khal_starts(lines):
    """(start as 'YYYY-MM-DD HH:MM', uid) per listed occurrence; all-day
    events show a date only and start at midnight (UTC here). khal lists an
    event once for each day it spans, so repeats are dropped."""
    occurrences = []
    for line in lines:
        if "|" not in line:
            continue
        start, uid = line.split("|", 1)
        start = start.strip()
        occurrence = (start if " " in start else start + " 00:00", uid.strip())
        if occurrence not in occurrences:
            occurrences.append(occurrence)
    return occurrences


def check_against_khal(helper_reply, khal_lines):
    ours = [(event["start"][:16].replace("T", " "), event["id"]) for event in helper_reply["events"]]
    theirs = sorted(khal_starts(khal_lines), key=lambda occurrence: occurrence[0])[:len(ours)]
    if len(ours) != 50:
        return False, f"the helper listed {len(ours)} events, not 50"
    if [start for start, _ in ours] != [start for start, _ in theirs]:
        return False, f"start times differ:\n ours   {ours}\n theirs {theirs}"
    # Occurrences starting together at the cut may be picked differently.
    boundary = ours[-1][0]
    mine = sorted(uid for start, uid in ours if start < boundary)
    khals = sorted(uid for start, uid in theirs if start < boundary)
    if mine != khals:
        return False, f"events differ: {set(mine) ^ set(khals)}"
    return True, f"same 50 earliest occurrences ({ours[0][0]} .. {boundary})"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--helper", default=os.path.join(HERE, "../../build/talvenor-helper"))
    parser.add_argument("--work", default="/tmp/talvenor-calendar-bench", help="store, khal cache and config")
    parser.add_argument("--runs", type=int, default=15)
    args = parser.parse_args()

    data_home = os.path.join(args.work, "data")
    store = os.path.join(data_home, "calendars")
    if not os.path.isdir(store):
        print(f"generating the store in {store} ...", file=sys.stderr)
        subprocess.run([sys.executable, os.path.join(HERE, "generate_store.py"), store], check=True)
    config = khal_config(args.work, store)
    environment = dict(os.environ, XDG_DATA_HOME=data_home, TZ="UTC", LC_ALL="C.UTF-8")

    window = ["events", milliseconds(WINDOW_START), milliseconds(WINDOW_END)]
    helper_events = [args.helper, "--calendar"] + window
    khal_list = ["khal", "-c", config, "list", "--format", KHAL_FORMAT, "--day-format", "",
                 WINDOW_START.strftime("%Y-%m-%d %H:%M"), WINDOW_END.strftime("%Y-%m-%d %H:%M")]
    grep = ["grep", "-rc", "BEGIN:VEVENT", store]
    helper_status = [args.helper, "--calendar", "status"]

    print("building the khal cache ...", file=sys.stderr)
    khal_lines = subprocess.run(khal_list, env=environment, capture_output=True, text=True,
                                check=True).stdout.splitlines()
    reply = json.loads(subprocess.run(helper_events, env=environment, capture_output=True, text=True,
                                      check=True).stdout)
    same, detail = check_against_khal(reply, khal_lines)

    results = {}
    for name, command in (("helper events", helper_events), ("khal list", khal_list), ("grep -rc", grep),
                          ("helper status", helper_status)):
        results[name] = timed(command, environment, args.runs)

    files = sum(len(files) for _, _, files in os.walk(store))
    print(f"store: {files} files in {store}; window {WINDOW_START:%Y-%m-%d} + 7 days; "
          f"khal lists {len(khal_starts(khal_lines))} occurrences; {args.runs} runs each")
    for name, (median, fastest) in results.items():
        print(f"  {name:14s} median {median:8.1f} ms   min {fastest:8.1f} ms")
    events, khal, floor, status = (results[name][0] for name in results)
    print(f"events vs khal: {khal / events:.1f}x faster (target >= 10x)")
    print(f"events vs grep floor: {events / floor:.2f}x (target <= 2x)")
    print(f"status: {status:.1f} ms (target < 5 ms)")
    print(f"check against khal: {'OK' if same else 'MISMATCH'}: {detail}")
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
