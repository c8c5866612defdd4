#!/usr/bin/python3
"""A stand-in for KDE's wallet service on a test's private session bus.

KDE's DAV resource reads the password of every calendar address from the
wallet, and a missing wallet makes it drop the address (or, with wallets
turned off, ask in a dialog). This service holds every entry, with one
password, and asks nobody; the tests' CalDAV server takes any password.
Started by the bus on the first call, it ends with the bus.
"""

import os

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

INTERFACE = "org.kde.KWallet"
PASSWORD = "unused"


class Wallet(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/modules/kwalletd5")
        self.folders = {"Passwords"}

    @dbus.service.method(INTERFACE, in_signature="sxs", out_signature="i")
    def open(self, wallet, window, application):
        return 1

    @dbus.service.method(INTERFACE, in_signature="sxsb", out_signature="i")
    def openAsync(self, wallet, window, application, handleSession):
        return 1

    @dbus.service.method(INTERFACE, in_signature="i", out_signature="b")
    def isOpen(self, handle):
        return True

    @dbus.service.method(INTERFACE, in_signature="ibs", out_signature="i")
    def close(self, handle, force, application):
        return 0

    @dbus.service.method(INTERFACE, in_signature="is", out_signature="")
    def sync(self, handle, application):
        pass

    @dbus.service.method(INTERFACE, in_signature="iss", out_signature="b")
    def hasFolder(self, handle, folder, application):
        return True

    @dbus.service.method(INTERFACE, in_signature="iss", out_signature="b")
    def createFolder(self, handle, folder, application):
        return True

    @dbus.service.method(INTERFACE, in_signature="isss", out_signature="b")
    def hasEntry(self, handle, folder, key, application):
        return True

    @dbus.service.method(INTERFACE, in_signature="isss", out_signature="s")
    def readPassword(self, handle, folder, key, application):
        return PASSWORD

    @dbus.service.method(INTERFACE, in_signature="issss", out_signature="i")
    def writePassword(self, handle, folder, key, value, application):
        return 0


def main():
    DBusGMainLoop(set_as_default=True)
    # Started by the bus, it is told the bus through the starter's address.
    bus = dbus.StarterBus() if "DBUS_STARTER_ADDRESS" in os.environ else dbus.SessionBus()
    name = dbus.service.BusName("org.kde.kwalletd5", bus)
    wallet = Wallet(bus)
    loop = GLib.MainLoop()
    bus.add_signal_receiver(loop.quit, signal_name="Disconnected")
    loop.run()
    del name, wallet


if __name__ == "__main__":
    main()
