#!/usr/bin/python3
"""UPower's own daemon on the bus given by DBUS_SYSTEM_BUS_ADDRESS, on a
machine that umockdev makes up: a mains supply and, with --battery, a
laptop's battery. SIGUSR1 unplugs the mains, SIGUSR2 plugs it in again, as
the kernel announces it. The daemon ends with this program (SIGTERM) and
keeps its history in a folder of its own.

  umockdev-wrapper upower-machine.py [--battery] [--unplugged]

umockdev-wrapper lets this program announce the changes to the daemon.
"""
import argparse
import os
import signal
import subprocess
import tempfile

import gi

gi.require_version("UMockdev", "1.0")
from gi.repository import GLib, UMockdev  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--battery", action="store_true")
    parser.add_argument("--unplugged", action="store_true")
    args = parser.parse_args()

    loop = GLib.MainLoop()
    testbed = UMockdev.Testbed.new()
    mains = testbed.add_device("power_supply", "AC", None,
                               ["type", "Mains", "online", "0" if args.unplugged else "1"], [])
    battery = None
    if args.battery:
        battery = testbed.add_device("power_supply", "BAT0", None, [
            "type", "Battery", "present", "1", "status", "Discharging" if args.unplugged else "Charging",
            "energy_full", "60000000", "energy_full_design", "60000000", "energy_now", "48000000",
            "voltage_now", "12000000"], [])

    def plug(online):
        testbed.set_attribute(mains, "online", "1" if online else "0")
        testbed.uevent(mains, "change")
        if battery is not None:
            testbed.set_attribute(battery, "status", "Charging" if online else "Discharging")
            testbed.uevent(battery, "change")
        return GLib.SOURCE_CONTINUE

    # Before the daemon is there: a caller that sees its name may signal.
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, plug, False)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR2, plug, True)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    with tempfile.TemporaryDirectory() as history:
        env = dict(os.environ, UMOCKDEV_DIR=testbed.get_root_dir(), UPOWER_HISTORY_DIR=history)
        daemon = subprocess.Popen(["/usr/libexec/upowerd"], env=env)
        loop.run()
        daemon.terminate()
        daemon.wait()


if __name__ == "__main__":
    main()
