#!/usr/bin/python3
"""A stand-in for the login manager on the bus given by
DBUS_SYSTEM_BUS_ADDRESS: once it owns its name it announces one sleep and
the wake after it (PrepareForSleep true, then false) at each call of Sleep().
"""
import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

MANAGER = "org.freedesktop.login1.Manager"


class Manager(dbus.service.Object):
    @dbus.service.signal(MANAGER, signature="b")
    def PrepareForSleep(self, start):
        pass

    @dbus.service.method(MANAGER, in_signature="", out_signature="")
    def Sleep(self):
        self.PrepareForSleep(True)
        self.PrepareForSleep(False)


dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SystemBus()
manager = Manager(bus, "/org/freedesktop/login1")
name = dbus.service.BusName("org.freedesktop.login1", bus)
GLib.MainLoop().run()
