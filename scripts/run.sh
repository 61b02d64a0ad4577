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
# one with a tray host. Settings persist in ~/.config/KVLPowerCtrl.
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
    if [ -z "${DISPLAY:-}" ] && [ $# -eq 0 ]; then
        . scripts/lib/prefix.sh
        . scripts/lib/display.sh
        . scripts/lib/drive.sh
        . scripts/lib/desktop.sh
        mkdir -p build/linux/run
        start_desktop build/linux/run
        echo "run: no display here; the program runs on the virtual display $DISPLAY."
        echo "run: look at it with: DISPLAY=$DISPLAY import -window root shot.png"
        build/linux/KVLPowerCtrl &
        app_pid=$!
        # The program saves and ends on the signal; the display goes after it.
        trap 'kill "$app_pid" 2>/dev/null; wait "$app_pid"; kill "${desktop_pids[@]}" "$display_pid" 2>/dev/null || true' EXIT
        trap 'exit 130' INT TERM
        wait "$app_pid"
        exit $?
    fi
    exec build/linux/KVLPowerCtrl "$@"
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
