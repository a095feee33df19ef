#!/usr/bin/python3
"""A desktop notification service for tests, on a private session bus of its own (never the user's).

Starts dbus-daemon with a configuration that activates no services, owns
org.freedesktop.Notifications and org.gnome.ScreenSaver there and prints JSON lines on stdout: first
{"address": ...} once it owns the names, then one line per Notify call (the notification) and one
per question to the screen saver ({"screenSaverAsked": locked}). Reads commands on stdin:
"invoke ID ACTION" emits ActionInvoked as a desktop does when the user clicks the notification;
"lock" and "unlock" lock and unlock the screen, which starts unlocked (locked with --locked).
Ends, with its bus, when stdin closes.
"""
import json
import os
import signal
import subprocess
import sys
import tempfile

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:dir={folder}</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
"""


def plain(value):
    """A D-Bus value as plain JSON-able Python."""
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.String, dbus.ObjectPath, dbus.Signature)):
        return str(value)
    if isinstance(value, (dbus.Byte, dbus.Int16, dbus.Int32, dbus.Int64, dbus.UInt16, dbus.UInt32, dbus.UInt64)):
        return int(value)
    if isinstance(value, dbus.Double):
        return float(value)
    if isinstance(value, (dbus.Dictionary, dict)):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (dbus.Array, dbus.Struct, list, tuple)):
        return [plain(v) for v in value]
    return str(value)


class Notifications(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PATH)
        self.next_id = 1

    @dbus.service.method(NAME, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, icon, summary, body, actions, hints, timeout):
        nid = int(replaces_id)
        if not nid:
            nid = self.next_id
            self.next_id += 1
        print(json.dumps({"id": nid, "appName": str(app_name), "summary": str(summary), "body": str(body),
                          "actions": plain(actions), "hints": plain(hints)}), flush=True)
        return dbus.UInt32(nid)

    @dbus.service.method(NAME, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["actions", "body"]

    @dbus.service.method(NAME, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("test-notifications", "tests", "1", "1.2")

    @dbus.service.method(NAME, in_signature="u", out_signature="")
    def CloseNotification(self, nid):
        self.NotificationClosed(nid, dbus.UInt32(3))

    @dbus.service.signal(NAME, signature="us")
    def ActionInvoked(self, nid, action):
        pass

    @dbus.service.signal(NAME, signature="uu")
    def NotificationClosed(self, nid, reason):
        pass


class ScreenSaver(dbus.service.Object):
    def __init__(self, bus, locked):
        super().__init__(bus, "/org/gnome/ScreenSaver")
        self.locked = locked

    @dbus.service.method("org.gnome.ScreenSaver", in_signature="", out_signature="b")
    def GetActive(self):
        print(json.dumps({"screenSaverAsked": self.locked}), flush=True)
        return self.locked


def start_bus(folder):
    config = os.path.join(folder, "bus.conf")
    with open(config, "w") as f:
        f.write(BUS_CONFIG.format(folder=folder))
    daemon = subprocess.Popen(["dbus-daemon", "--nofork", "--nosyslog", f"--config-file={config}", "--print-address=1"],
                              stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              text=True)
    address = daemon.stdout.readline().strip()
    if not address:
        sys.exit("notification-server: the bus did not start")
    return daemon, address


def main():
    with tempfile.TemporaryDirectory(prefix="bw-notify-bus.") as folder:
        daemon, address = start_bus(folder)
        try:
            serve(address, "--locked" in sys.argv)
        finally:
            daemon.terminate()
            daemon.wait()


def serve(address, locked):
    DBusGMainLoop(set_as_default=True)
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
    bus = dbus.SessionBus()
    names = [dbus.service.BusName(NAME, bus, do_not_queue=True),
             dbus.service.BusName("org.gnome.ScreenSaver", bus, do_not_queue=True)]
    notifications = Notifications(bus)
    screen_saver = ScreenSaver(bus, locked)
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)

    def on_input(channel, condition):
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        parts = line.split()
        if len(parts) == 3 and parts[0] == "invoke":
            notifications.ActionInvoked(dbus.UInt32(int(parts[1])), parts[2])
        elif parts in (["lock"], ["unlock"]):
            screen_saver.locked = parts[0] == "lock"
            print(json.dumps({"screenLocked": screen_saver.locked}), flush=True)
        return True

    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP,
                      on_input)
    print(json.dumps({"address": address}), flush=True)
    loop.run()
    del names


if __name__ == "__main__":
    main()
