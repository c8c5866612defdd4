"""Writes the Thunderbird profile fixture with a real Thunderbird.

Thunderbird runs headless with a throwaway HOME, creates its own default
profile, and is driven over its remote protocol (chrome context) through its
own calendar code: an identity, a local calendar "Work" and a cached CalDAV
calendar "personal" on a private Radicale server, each filled by its iCalendar
importer from the vdir fixture store, so both sources hold the same week. After
a clean quit the files the reader needs are copied into the fixture folder.

    python3 make_fixtures.py FIXTURE_STORE OUTPUT_FOLDER
"""

import os
import pathlib
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from marionette_client import Marionette  # noqa: E402

CALENDARS = [("Work", "work", "storage"), ("personal", "personal", "caldav")]


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


MARIONETTE_PORT = 2828


def port_free(port):
    with socket.socket() as probe:
        return probe.connect_ex(("127.0.0.1", port)) != 0


def start_radicale(root):
    port = free_port()
    config = root / "radicale.conf"
    # Anyone may do anything: Thunderbird then never asks for a password.
    rights = root / "rights"
    rights.write_text("[anyone]\nuser: .*\ncollection: .*\npermissions: RrWw\n")
    config.write_text(
        "[server]\nhosts = 127.0.0.1:%d\n[auth]\ntype = none\n[rights]\ntype = from_file\nfile = %s\n"
        "[storage]\nfilesystem_folder = %s\n[logging]\nlevel = warning\n" % (port, rights, root / "collections")
    )
    server = subprocess.Popen(["radicale", "--config", str(config)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    url = "http://127.0.0.1:%d/fixture/personal/" % port
    body = (
        '<?xml version="1.0"?><C:mkcalendar xmlns:D="DAV:" xmlns:C="urn:ietf:params:xml:ns:caldav">'
        "<D:set><D:prop><D:displayname>personal</D:displayname></D:prop></D:set></C:mkcalendar>"
    ).encode()
    for _ in range(100):
        try:
            # The principal's collection first: nobody logs in to make it.
            urllib.request.urlopen(urllib.request.Request(url.rsplit("/", 2)[0] + "/", method="MKCOL"))
            urllib.request.urlopen(urllib.request.Request(url, data=body, method="MKCALENDAR"))
            return server, url
        except urllib.error.HTTPError:
            raise
        except urllib.error.URLError:
            time.sleep(0.1)
    raise RuntimeError("radicale did not start")


SETUP = r"""
const [calendars, caldavUrl] = arguments;
const { cal } = ChromeUtils.importESModule("resource:///modules/calendar/calUtils.sys.mjs");
const { MailServices } = ChromeUtils.importESModule("resource:///modules/MailServices.sys.mjs");

const identity = MailServices.accounts.createIdentity();
identity.email = "Me@Example.org";
identity.fullName = "Me Myself";
// An identity needs an account to count as one of the user's.
const server = MailServices.accounts.createIncomingServer("me", "localhost", "none");
const account = MailServices.accounts.createAccount();
account.incomingServer = server;
account.addIdentity(identity);

// Radicale asks who is calling and lets anyone in; the saved login
// answers for Thunderbird instead of a prompt.
const login = Cc["@mozilla.org/login-manager/loginInfo;1"].createInstance(Ci.nsILoginInfo);
login.init(new URL(caldavUrl).origin, null, "Radicale - Password Required", "fixture", "fixture", "", "");
await Services.logins.addLoginAsync(login);

const manager = cal.manager;
for (const calendar of manager.getCalendars()) manager.unregisterCalendar(calendar);
for (const [title, folder, type] of calendars) {
    const uri = type == "storage" ? "moz-storage-calendar://" : caldavUrl;
    const calendar = manager.createCalendar(type, Services.io.newURI(uri));
    calendar.name = title;
    if (type != "storage") {
        calendar.setProperty("cache.enabled", true);
        calendar.setProperty("username", "fixture");
    }
    calendar.setProperty("imip.identity.key", identity.key);
    manager.registerCalendar(calendar);
}
Services.prefs.savePrefFile(null);
return manager.getCalendars().map(calendar => calendar.name);
"""

# Thunderbird's importer reads each file; its calendar stores every item
# (a series with its exceptions is one item).
ADD_ITEMS = r"""
const [title, texts] = arguments;
const { cal } = ChromeUtils.importESModule("resource:///modules/calendar/calUtils.sys.mjs");
const calendar = cal.manager.getCalendars().find(c => c.name == title);
let added = 0;
for (const text of texts) {
    const parser = Cc["@mozilla.org/calendar/ics-parser;1"].createInstance(Ci.calIIcsParser);
    parser.parseString(text);
    for (const item of parser.getItems()) {
        await calendar.addItem(item);
        added++;
    }
}
return added;
"""

# What a calendar holds now; for a cached one, what its cache holds.
ITEM_COUNT = r"""
const [title] = arguments;
const { cal } = ChromeUtils.importESModule("resource:///modules/calendar/calUtils.sys.mjs");
const calendar = cal.manager.getCalendars().find(c => c.name == title);
const items = await calendar.getItemsAsArray(Ci.calICalendar.ITEM_FILTER_ALL_ITEMS, 0, null, null);
return items.length;
"""


def main():
    store = pathlib.Path(sys.argv[1])
    output = pathlib.Path(sys.argv[2])
    stores = {
        folder: [p.read_text() for p in sorted((store / folder).glob("*.ics"))] for _, folder, _ in CALENDARS
    }
    with tempfile.TemporaryDirectory(prefix="thunderbird-fixture-") as temporary:
        root = pathlib.Path(temporary)
        home = root / "home"
        home.mkdir()
        radicale, caldav_url = start_radicale(root)
        environment = dict(os.environ, HOME=str(home), TZ="UTC", MOZ_HEADLESS="1", LANG="C.UTF-8")
        environment.pop("DISPLAY", None)
        environment.pop("WAYLAND_DISPLAY", None)
        # Thunderbird's first start makes the default profile and names it in
        # profiles.ini and installs.ini, as on a user's machine; its remote
        # protocol listens on its default port.
        if not port_free(MARIONETTE_PORT):
            raise RuntimeError("port %d is taken" % MARIONETTE_PORT)
        command = ["thunderbird", "--headless", "--marionette", "--remote-allow-system-access"]
        # Its first start only settles in: the calendar code is driven on
        # the second, which opens the profile as every later start does.
        first = subprocess.Popen(command, env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        print("first start", flush=True)
        Marionette(MARIONETTE_PORT).quit()
        first.wait(timeout=60)
        print("second start", flush=True)
        application = subprocess.Popen(command, env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            client = Marionette(MARIONETTE_PORT)
            print("calendars:", client.run_async(SETUP, [CALENDARS, caldav_url]), flush=True)
            for title, folder, _ in CALENDARS:
                added = client.run_async(ADD_ITEMS, [title, stores[folder]])
                for _ in range(100):
                    if client.run_async(ITEM_COUNT, [title]) == added:
                        break
                    time.sleep(0.2)
                print(title, "items:", added, flush=True)
            client.quit()
            application.wait(timeout=60)
        finally:
            if application.poll() is None:
                application.terminate()
                application.wait()
            radicale.terminate()
            radicale.wait()
        profile = next(p for p in (home / ".thunderbird").iterdir() if (p / "prefs.js").exists())
        shutil.rmtree(output, ignore_errors=True)
        target = output / ".thunderbird"
        (target / profile.name / "calendar-data").mkdir(parents=True)
        for name in ["profiles.ini", "installs.ini"]:
            if (home / ".thunderbird" / name).exists():
                shutil.copy(home / ".thunderbird" / name, target / name)
        shutil.copy(profile / "prefs.js", target / profile.name / "prefs.js")
        for database in sorted((profile / "calendar-data").glob("*.sqlite")):
            shutil.copy(database, target / profile.name / "calendar-data" / database.name)
        leftovers = list((profile / "calendar-data").glob("*-wal"))
        print("profile:", profile.name, "write-ahead logs left:", [p.name for p in leftovers if p.stat().st_size])


if __name__ == "__main__":
    main()
