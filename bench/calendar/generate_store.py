#!/usr/bin/env python3
"""Writes a calendar store for the calendar benchmark: one .ics file per
event across three calendars, as calendar applications write them.

A tenth of the events recur (weekly, daily or monthly, with EXDATEs and a
moved occurrence), most timed events carry a TZID with its VTIMEZONE, and
there are all-day and floating events. Starts spread over two years around
the benchmark window; the same seed always gives the same store."""

import argparse
import datetime as dt
import os
import random

CALENDARS = ("home", "team", "work")

# Each zone with its VTIMEZONE as desktop calendars embed it.
ZONES = {
    "Europe/Berlin": ("+0100", "+0200", "CET", "CEST", "-1SU", 3, "-1SU", 10, "020000", "030000"),
    "Europe/London": ("+0000", "+0100", "GMT", "BST", "-1SU", 3, "-1SU", 10, "010000", "020000"),
    "America/New_York": ("-0500", "-0400", "EST", "EDT", "2SU", 3, "1SU", 11, "020000", "020000"),
    "America/Los_Angeles": ("-0800", "-0700", "PST", "PDT", "2SU", 3, "1SU", 11, "020000", "020000"),
}
TITLES = ("Planning", "1:1", "Design review", "Lunch", "Dentist", "Stand-up", "Retro", "Call with supplier",
          "Football", "Reading group", "Budget", "Interview", "All hands", "Yoga", "Demo")
LINKS = ("https://example.zoom.us/j/{n}", "https://meet.google.com/abc-{n}", "https://teams.microsoft.com/l/{n}",
         "Room {n}", "")


def vtimezone(tzid):
    std_off, dst_off, std_name, dst_name, dst_day, dst_month, std_day, std_month, dst_at, std_at = ZONES[tzid]
    return "\r\n".join([
        "BEGIN:VTIMEZONE", f"TZID:{tzid}", f"X-LIC-LOCATION:{tzid}",
        "BEGIN:DAYLIGHT", f"TZOFFSETFROM:{std_off}", f"TZOFFSETTO:{dst_off}", f"TZNAME:{dst_name}",
        f"DTSTART:1970{dst_month:02d}08T{dst_at}",
        f"RRULE:FREQ=YEARLY;BYMONTH={dst_month};BYDAY={dst_day}", "END:DAYLIGHT",
        "BEGIN:STANDARD", f"TZOFFSETFROM:{dst_off}", f"TZOFFSETTO:{std_off}", f"TZNAME:{std_name}",
        f"DTSTART:1970{std_month:02d}01T{std_at}",
        f"RRULE:FREQ=YEARLY;BYMONTH={std_month};BYDAY={std_day}", "END:STANDARD",
        "END:VTIMEZONE"])


def fold(line):
    """Folds a content line at 75 octets, as the format asks."""
    data = line.encode()
    parts = []
    while len(data) > 75:
        cut = 75
        while (data[cut] & 0xC0) == 0x80:
            cut -= 1
        parts.append(data[:cut].decode())
        data = b" " + data[cut:]
    parts.append(data.decode())
    return "\r\n".join(parts)


def stamp(moment):
    return moment.strftime("%Y%m%dT%H%M%S")


def timed(name, moment, tzid):
    if tzid == "UTC":
        return f"{name}:{stamp(moment)}Z"
    if tzid is None:
        return f"{name}:{stamp(moment)}"
    return f"{name};TZID={tzid}:{stamp(moment)}"


def attendees(rng, n):
    lines = [f"ORGANIZER;CN=Organizer {n}:mailto:organizer{n}@example.org"]
    for k in range(rng.randrange(0, 5)):
        status = rng.choice(("ACCEPTED", "DECLINED", "TENTATIVE", "NEEDS-ACTION"))
        lines.append(fold(f"ATTENDEE;CN=Person {k};PARTSTAT={status};ROLE=REQ-PARTICIPANT;RSVP=TRUE:"
                          f"mailto:person{k}.{n}@example.org"))
    return lines


def event_lines(rng, n, uid, start, kind, tzid, minutes, extra):
    lines = ["BEGIN:VEVENT", f"UID:{uid}", "DTSTAMP:20260101T090000Z", "CREATED:20251201T090000Z",
             "LAST-MODIFIED:20260101T090000Z", f"SUMMARY:{rng.choice(TITLES)} {n}"]
    if kind == "allday":
        lines += [f"DTSTART;VALUE=DATE:{start:%Y%m%d}",
                  f"DTEND;VALUE=DATE:{start + dt.timedelta(days=rng.choice((1, 1, 2))):%Y%m%d}"]
    else:
        lines.append(timed("DTSTART", start, tzid))
        if rng.random() < 0.2:
            lines.append(f"DURATION:PT{minutes}M")
        else:
            lines.append(timed("DTEND", start + dt.timedelta(minutes=minutes), tzid))
    link = rng.choice(LINKS).format(n=n)
    if link:
        lines.append(fold(f"DESCRIPTION:Agenda and notes for meeting {n}. Join here: {link} "
                          "or dial in from the phone list in the team folder."))
    lines += attendees(rng, n) + extra + ["SEQUENCE:0", "STATUS:CONFIRMED", "TRANSP:OPAQUE",
                                           "BEGIN:VALARM", "ACTION:DISPLAY", "TRIGGER:-PT15M",
                                           "DESCRIPTION:Reminder", "END:VALARM", "END:VEVENT"]
    return lines


def recurring_lines(rng, n, uid, start, kind, tzid, minutes):
    frequency = rng.choice(("WEEKLY;BYDAY=MO,WE", "WEEKLY", "DAILY;INTERVAL=2", "MONTHLY"))
    if frequency.endswith("BYDAY=MO,WE"):
        # Applications start such a series on one of its days.
        while start.weekday() not in (0, 2):
            start += dt.timedelta(days=1)
    rule = f"RRULE:FREQ={frequency}"
    if rng.random() < 0.3:
        rule += f";COUNT={rng.randrange(5, 60)}"
    elif rng.random() < 0.3:
        # Read as UTC; the series simply ends some hours earlier or later.
        rule += f";UNTIL={stamp(start + dt.timedelta(days=rng.randrange(30, 400)))}Z"
    step = {"WEEKLY;BYDAY=MO,WE": 7, "WEEKLY": 7, "DAILY;INTERVAL=2": 2, "MONTHLY": 28}[frequency]
    excluded = start + dt.timedelta(days=step * rng.randrange(1, 6))
    moved = start + dt.timedelta(days=step * rng.randrange(6, 12))
    if kind == "allday":
        extra = [rule, f"EXDATE;VALUE=DATE:{excluded:%Y%m%d}"]
        override = [f"RECURRENCE-ID;VALUE=DATE:{moved:%Y%m%d}"]
    else:
        extra = [rule, timed("EXDATE", excluded, tzid)]
        override = [timed("RECURRENCE-ID", moved, tzid)]
    lines = event_lines(rng, n, uid, start, kind, tzid, minutes, extra)
    lines += event_lines(rng, n, uid, moved + dt.timedelta(hours=3), kind, tzid, minutes, override)
    return lines


def calendar_text(rng, n, around):
    uid = f"{n:05d}-{rng.getrandbits(64):016x}@bench.example.org"
    kind = rng.choices(("allday", "floating", "zoned", "utc"), weights=(10, 10, 60, 20))[0]
    tzid = {"allday": None, "floating": None, "utc": "UTC"}.get(kind) or rng.choice(sorted(ZONES))
    offset_days = rng.uniform(-365, 365)
    start = (around + dt.timedelta(days=offset_days)).replace(minute=rng.choice((0, 15, 30, 45)), second=0,
                                                               microsecond=0)
    start = start.replace(hour=rng.randrange(7, 20))
    minutes = rng.choice((15, 30, 45, 60, 90, 120))
    lines = ["BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//Talvenor Bench//Desktop Calendar 4.2//EN",
             "CALSCALE:GREGORIAN"]
    if kind == "zoned":
        lines.append(vtimezone(tzid))
    if n % 10 == 0:
        lines += recurring_lines(rng, n, uid, start, kind, tzid, minutes)
    else:
        lines += event_lines(rng, n, uid, start, kind, tzid, minutes, [])
    lines.append("END:VCALENDAR")
    return "\r\n".join(lines) + "\r\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("store", help="folder to create the calendars in")
    parser.add_argument("--events", type=int, default=10000)
    parser.add_argument("--around", default="2026-03-23", help="middle of the two years of events")
    parser.add_argument("--seed", type=int, default=7)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    around = dt.datetime.fromisoformat(args.around)
    for name in CALENDARS:
        os.makedirs(os.path.join(args.store, name), exist_ok=True)
        with open(os.path.join(args.store, name, "displayname"), "w") as out:
            out.write(name.capitalize())
    for n in range(args.events):
        calendar = CALENDARS[n % len(CALENDARS)]
        path = os.path.join(args.store, calendar, f"{rng.getrandbits(128):032x}.ics")
        with open(path, "w", newline="") as out:
            out.write(calendar_text(rng, n, around))


if __name__ == "__main__":
    main()
