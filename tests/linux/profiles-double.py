#!/usr/bin/python3
"""A stand-in for the power profiles daemon on the bus given by
DBUS_SYSTEM_BUS_ADDRESS, for what the real daemon cannot show: three
profiles, a refusal, the current name beside the older one, a degraded
performance.

  profiles-double.py --name current|older --profiles a,b,c --active a [--refuse] [--degraded REASON]

It writes each profile it is set to, one a line, to --log when given, and
announces each change of ActiveProfile as the daemon does. The tests change
its degradation and make it announce any property through the methods of
kvl.test.Double on its object:
  SetDegraded(s reason)   PerformanceDegraded becomes `reason`, announced with its value
  Announce(as names)      announces the names as invalidated, changing nothing
  Reach()                 sends its signal Reached, after every signal it sent before
"""
import argparse

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

NAMES = {
    "current": ("org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles"),
    "older": ("net.hadess.PowerProfiles", "/net/hadess/PowerProfiles"),
}
PROPERTIES = "org.freedesktop.DBus.Properties"
DOUBLE = "kvl.test.Double"


class Profiles(dbus.service.Object):
    def __init__(self, bus, name, path, profiles, active, refuse, log, degraded):
        super().__init__(bus, path)
        self.interface = name
        self.profiles = profiles
        self.active = active
        self.refuse = refuse
        self.log = log
        self.degraded = degraded

    def values(self):
        return {
            "ActiveProfile": dbus.String(self.active),
            "Profiles": dbus.Array(
                [dbus.Dictionary({"Profile": dbus.String(p), "Driver": dbus.String("double")}, signature="sv")
                 for p in self.profiles], signature="a{sv}"),
            "PerformanceDegraded": dbus.String(self.degraded),
            "ActiveProfileHolds": dbus.Array([], signature="a{sv}"),
        }

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface != self.interface or name not in self.values():
            raise dbus.exceptions.DBusException("no such property", name="org.freedesktop.DBus.Error.InvalidArgs")
        return self.values()[name]

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self.values() if interface == self.interface else {}

    @dbus.service.method(PROPERTIES, in_signature="ssv", out_signature="")
    def Set(self, interface, name, value):
        if self.refuse:
            raise dbus.exceptions.DBusException("Not Authorized", name="org.freedesktop.DBus.Error.AccessDenied")
        if interface != self.interface or name != "ActiveProfile" or str(value) not in self.profiles:
            raise dbus.exceptions.DBusException("invalid", name="org.freedesktop.DBus.Error.InvalidArgs")
        self.active = str(value)
        if self.log:
            with open(self.log, "a") as f:
                f.write(self.active + "\n")
        self.PropertiesChanged(self.interface, {"ActiveProfile": dbus.String(self.active)}, [])

    @dbus.service.signal(PROPERTIES, signature="sa{sv}as")
    def PropertiesChanged(self, interface, changed, invalidated):
        pass

    @dbus.service.method(DOUBLE, in_signature="s", out_signature="")
    def SetDegraded(self, reason):
        self.degraded = str(reason)
        self.PropertiesChanged(self.interface, {"PerformanceDegraded": dbus.String(self.degraded)}, [])

    @dbus.service.method(DOUBLE, in_signature="as", out_signature="")
    def Announce(self, names):
        self.PropertiesChanged(self.interface, dbus.Dictionary({}, signature="sv"), dbus.Array(names, signature="s"))

    @dbus.service.method(DOUBLE, in_signature="", out_signature="")
    def Reach(self):
        self.Reached()

    @dbus.service.signal(DOUBLE, signature="")
    def Reached(self):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--name", choices=NAMES, default="current")
    parser.add_argument("--profiles", default="power-saver,balanced,performance")
    parser.add_argument("--active", default="balanced")
    parser.add_argument("--refuse", action="store_true")
    parser.add_argument("--log")
    parser.add_argument("--degraded", default="")
    args = parser.parse_args()
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SystemBus()
    name, path = NAMES[args.name]
    service = Profiles(bus, name, path, args.profiles.split(","), args.active, args.refuse, args.log, args.degraded)
    owned = dbus.service.BusName(name, bus)  # last: callers find the name only when all is ready
    GLib.MainLoop().run()
    del owned, service


if __name__ == "__main__":
    main()
