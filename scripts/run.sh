#!/usr/bin/env bash
# Builds the program and starts it.
#
# On Windows (a Git Bash or MSYS shell) the 32-bit build runs as it is.
# On Linux the x86_64 build runs under Wine, on the current display or on a
# virtual one when there is none. Wine has no power schemes of its own, so it
# uses the test stand-in for the power-management library, which offers the
# three standard schemes and logs every activation. Settings persist in a
# Wine prefix of the project's own (build/wine/user-prefix).
#
# Stop it with Ctrl+C here, with its Exit button or tray menu, or by running
# this command again with any argument (which asks the running copy to end).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

case "$(uname -s)" in
    MINGW* | MSYS* | CYGWIN*)
        cmake --preset i686 >/dev/null && cmake --build --preset i686
        exec build/i686/KVLPowerCtrl.exe "$@"
        ;;
esac

bash scripts/setup.sh
cmake --preset x86_64 >/dev/null
cmake --build --preset x86_64 --target KVLPowerCtrl kvl_powrprof_standin

export WINEPREFIX=${KVL_WINEPREFIX:-$root/build/wine/user-prefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;powrprof=n,b"
export KVL_POWRPROF_LOG="Z:${root//\//\\}\\build\\wine\\activations.log"
exe="$root/build/x86_64/KVLPowerCtrl.exe"

if [ $# -gt 0 ]; then
    # Passed on to the program: any argument asks a running copy to end.
    wine "$exe" "$@" </dev/null >/dev/null 2>&1
    exit 0
fi

xvfb_pid=
cleanup() {
    wine "$exe" /quit </dev/null >/dev/null 2>&1 || true  # a running copy saves and ends
    wineserver -w 2>/dev/null || true                      # the registry reaches the disk
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}

if [ -z "${DISPLAY:-}" ]; then
    mkdir -p build/wine
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>build/wine/run-display >build/wine/xvfb.log 2>&1 </dev/null &
    xvfb_pid=$!
    for _ in $(seq 50); do [ -s build/wine/run-display ] && break; sleep 0.1; done
    export DISPLAY=":$(cat build/wine/run-display)"
    echo "run: no display here; the program runs on the virtual display $DISPLAY."
    echo "run: look at it with: DISPLAY=$DISPLAY import -window root shot.png (or a VNC server on that display)"
fi
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "run: preparing the Wine prefix $WINEPREFIX, once"
    wineboot -i </dev/null >/dev/null 2>&1
    cp /usr/share/wine/fonts/tahoma*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"  # the window's font
    wineserver -w
fi
trap cleanup EXIT INT TERM

echo "run: starting $exe under Wine on display $DISPLAY"
echo "run: power schemes come from the test stand-in (Power saver, Balanced, High performance);"
echo "run: activations are logged to build/wine/activations.log"
echo "run: stop with Ctrl+C, the program's Exit, or: bash scripts/run.sh --quit"
wine "$exe" </dev/null >build/wine/program.log 2>&1 &
wait $! || true
