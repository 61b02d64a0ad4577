# shellcheck shell=bash
# A Linux desktop for the Linux program, as the tests, the benchmark and the
# run command make it: a virtual display with a tray host, and on the system
# bus in DBUS_SYSTEM_BUS_ADDRESS (tests/linux/with-system-bus.sh) a policy
# service that allows everything, Debian's power profiles daemon and a login
# manager stand-in. Sourced after scripts/lib/prefix.sh, display.sh and
# drive.sh; every process it starts is in desktop_pids, for the caller to end.

desktop_pids=()

# Xvfb (display_pid) and trayer, their logs in FOLDER.
start_desktop() {  # FOLDER
    start_virtual_display "$1" || return 1
    start_tray_host "$1"
}

# The tray host alone (tray_pid, also in desktop_pids), its log in FOLDER, and
# its end, after which the display has no tray: a desktop that shows no tray
# icons, as GNOME's without an extension.
tray_pid=""
start_tray_host() {  # FOLDER
    trayer --edge top --align right --widthtype request --height 24 >>"$1/trayer.log" 2>&1 &
    tray_pid=$!
    desktop_pids+=("$tray_pid")
}
tray_panel_shown() { xwininfo -root -tree 2>/dev/null | grep -q '"panel": ("panel" "trayer")'; }
tray_panel_gone() { ! tray_panel_shown; }
stop_tray_host() {
    [ -n "$tray_pid" ] || return 0
    kill "$tray_pid" 2>/dev/null
    wait "$tray_pid" 2>/dev/null
    local kept=() pid
    for pid in "${desktop_pids[@]}"; do [ "$pid" = "$tray_pid" ] || kept+=("$pid"); done
    desktop_pids=(${kept[@]+"${kept[@]}"})
    tray_pid=""
    # The server lets go of the tray's selection with the client's windows.
    wait_until 10 tray_panel_gone
}

name_on_bus() {
    gdbus call --system --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner "$1" 2>/dev/null | grep -q true
}

# The bus's services, their logs in FOLDER; says which one did not come.
start_bus_services() {  # FOLDER
    local root
    root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
    /usr/bin/python3 -m dbusmock --system --template polkitd >"$1/polkit.log" 2>&1 &
    desktop_pids+=($!)
    wait_until 10 name_on_bus org.freedesktop.PolicyKit1 || { say "no policy service"; return 1; }
    gdbus call --system --dest org.freedesktop.PolicyKit1 --object-path /org/freedesktop/PolicyKit1/Authority \
        --method org.freedesktop.DBus.Mock.AllowUnknown true >/dev/null || { say "the policy service refused"; return 1; }
    /usr/libexec/power-profiles-daemon >"$1/daemon.log" 2>&1 &
    desktop_pids+=($!)
    wait_until 10 name_on_bus net.hadess.PowerProfiles || { say "no power profiles daemon"; return 1; }
    /usr/bin/python3 "$root/tests/linux/login-double.py" >"$1/login.log" 2>&1 &
    desktop_pids+=($!)
    wait_until 10 name_on_bus org.freedesktop.login1 || { say "no login manager stand-in"; return 1; }
}
