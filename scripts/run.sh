#!/usr/bin/env bash
# Builds the program and starts it.
#
# On Windows (a Git Bash or MSYS shell) the 32-bit build runs as it is.
# On Linux the x86_64 build runs under Wine, on the current display or on a
# virtual one when there is none; with KVL_WINE_BUILD=i686, the shipped
# 32-bit build, through Wine's 32-bit loader under emulation (set up by
# scripts/setup.sh), in a prefix of its own. Wine has no power schemes of its own, so it
# uses the test stand-in for the power-management library, which offers the
# three standard schemes and logs every activation. Settings persist in a
# Wine prefix of the project's own (build/wine/user-prefix).
#
# Stop it with Ctrl+C here, with its Exit button or tray menu, or by running
# this command again with any argument (which asks the running copy to end).
#
# With --linux first, it builds and starts the Linux program instead (Qt),
# which switches the profiles of the system's power profiles daemon; any
# further argument is passed on to it. Without a display it runs on a virtual
# one with a tray host; without a daemon on the system bus, with Debian's on
# a private bus. What it starts ends with the program. Settings persist in
# ~/.config/KVLPowerCtrl.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

case "$(uname -s)" in
    MINGW* | MSYS* | CYGWIN*)
        cmake --preset i686 >/dev/null && cmake --build --preset i686
        exec build/i686/KVLPowerCtrl.exe "$@"
        ;;
esac

if [ "${1:-}" = --linux ]; then
    shift
    bash scripts/setup.sh
    cmake --preset linux >/dev/null
    cmake --build --preset linux --target KVLPowerCtrl
    # Any argument is a request to the running copy, which needs nothing more.
    [ $# -eq 0 ] || exec build/linux/KVLPowerCtrl "$@"
    . scripts/lib/prefix.sh
    . scripts/lib/display.sh
    display_apart=1  # a Ctrl+C ends the program first, then the display
    . scripts/lib/drive.sh
    . scripts/lib/desktop.sh
    run=build/linux/run
    mkdir -p "$run"
    bus_pid="" app_pid="" display_pid=""
    # Everything this command started ends with the program, whichever way
    # it ended; a step that finds its process gone already stops nothing.
    cleanup() {
        trap - EXIT INT TERM
        set +e
        if [ -n "$app_pid" ]; then
            kill "$app_pid" 2>/dev/null  # the program saves and ends on the signal
            wait "$app_pid" 2>/dev/null
        fi
        for pid in ${desktop_pids[@]+"${desktop_pids[@]}"} $display_pid $bus_pid; do kill "$pid" 2>/dev/null; done
        return 0
    }
    trap cleanup EXIT
    trap 'exit 130' INT TERM
    if [ -z "${DISPLAY:-}" ]; then
        start_desktop "$run"
        echo "run: no display here; the program runs on the virtual display $DISPLAY."
        echo "run: look at it with: DISPLAY=$DISPLAY import -window root shot.png"
    fi
    # Without a power profiles daemon the program could switch nothing: then
    # Debian's daemon runs on a private system bus of this command's own, as
    # in the tests, with a policy stand-in that allows every switch.
    if ! name_on_bus net.hadess.PowerProfiles && ! name_on_bus org.freedesktop.UPower.PowerProfiles; then
        dbus-daemon --config-file="$root/tests/linux/system-bus.conf" --print-address=3 --print-pid=4 --fork \
            3>"$run/bus-address" 4>"$run/bus-pid"
        bus_pid=$(cat "$run/bus-pid")
        DBUS_SYSTEM_BUS_ADDRESS=$(head -1 "$run/bus-address")
        export DBUS_SYSTEM_BUS_ADDRESS
        start_bus_services "$run"
        echo "run: no power profiles daemon answers on the system bus; Debian's runs on a private one"
        echo "run: ($DBUS_SYSTEM_BUS_ADDRESS), its profiles switched by the program alone"
    fi
    echo "run: stop with Ctrl+C, the program's Exit, or: bash scripts/run.sh --linux --quit"
    build/linux/KVLPowerCtrl &
    app_pid=$!
    status=0
    wait "$app_pid" || status=$?
    app_pid=""
    exit "$status"
fi

arch=${KVL_WINE_BUILD:-x86_64}
case "$arch" in
    x86_64) prefix_name=user-prefix ;;
    i686) prefix_name=user-prefix-i686 ;;  # booted with the 32-bit loader there
    *) echo "run: KVL_WINE_BUILD is '$arch', not x86_64 or i686" >&2; exit 2 ;;
esac
bash scripts/setup.sh
cmake --preset "$arch" >/dev/null
cmake --build --preset "$arch" --target KVLPowerCtrl kvl_powrprof_standin

. scripts/lib/prefix.sh
. scripts/lib/display.sh
display_apart=1  # a Ctrl+C ends the program first, then the display
# The build's own loader (scripts/lib/prefix.sh says why not /usr/bin/wine).
program_loader=$wine64_loader
[ "$arch" = x86_64 ] || program_loader=$wine32_loader
program() { "$program_loader" "$@"; }
export WINEPREFIX=${KVL_WINEPREFIX:-$root/build/wine/$prefix_name}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES
WINEDLLOVERRIDES=$(wine_dll_overrides "")
export KVL_POWRPROF_LOG
KVL_POWRPROF_LOG=$(winpath "$root/build/wine/activations.log")
exe="$root/build/$arch/KVLPowerCtrl.exe"

if [ $# -gt 0 ]; then
    # Passed on to the program: any argument asks a running copy to end.
    program "$exe" "$@" </dev/null >/dev/null 2>&1
    exit 0
fi

display_pid=
started=0
cleanup() {
    trap - EXIT INT TERM
    if [ "$started" = 1 ]; then
        program "$exe" /quit </dev/null >/dev/null 2>&1 || true  # a running copy saves and ends
        wineserver -w 2>/dev/null || true                      # the registry reaches the disk
    fi
    [ -n "$display_pid" ] && kill "$display_pid" 2>/dev/null || true
}
trap cleanup EXIT INT TERM

mkdir -p build/wine
if [ -z "${DISPLAY:-}" ]; then
    start_virtual_display build/wine
    echo "run: no display here; the program runs on the virtual display $DISPLAY."
    echo "run: look at it with: DISPLAY=$DISPLAY import -window root shot.png (or a VNC server on that display)"
fi
# The same preparation as the tests' template; a prefix an older run left
# without it is brought up to date, its settings kept.
if ! prefix_booted "$WINEPREFIX"; then
    echo "run: preparing the Wine prefix $WINEPREFIX, once"
    boot_prefix "$WINEPREFIX" build/wine/boot.log
fi

echo "run: starting $exe under Wine on display $DISPLAY"
echo "run: power schemes come from the test stand-in (Power saver, Balanced, High performance);"
echo "run: activations are logged to build/wine/activations.log"
echo "run: stop with Ctrl+C, the program's Exit, or: ${KVL_WINE_BUILD:+KVL_WINE_BUILD=$arch }bash scripts/run.sh --quit"
started=1
program "$exe" </dev/null >build/wine/program.log 2>&1 &
wait $! || true
