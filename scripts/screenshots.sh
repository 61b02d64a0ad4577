#!/usr/bin/env bash
# Makes the README's pictures from the real programs, so that they can be
# made again after a change of the window:
#
#   bash scripts/screenshots.sh
#
# writes docs/linux-window.png, docs/linux-tray.png and docs/linux-history.png
# (the Linux program on a virtual display with a tray host, the power
# profiles daemon on a private bus) and docs/windows-window.png,
# docs/windows-tray.png and docs/windows-history.png (the x86_64 Windows
# program under Wine, with the stand-in power library's schemes). The
# history window is taken after two switches by hand and a minute of checks.
# The tray pictures show the tray host's corner, enlarged four times. The
# load shown is whatever the machine's is while the pictures are taken.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
for preset in linux x86_64; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
done
mkdir -p docs

if [ -z "${KVL_SCREENSHOT_STEP:-}" ]; then
    KVL_SCREENSHOT_STEP=linux bash tests/linux/with-system-bus.sh bash "$0"
    KVL_SCREENSHOT_STEP=windows KVL_WINE_XVFB=1 bash scripts/wine-env.sh bash "$0"
    echo "screenshots: docs/{linux,windows}-{window,tray,history}.png"
    exit 0
fi

. scripts/lib/prefix.sh
. scripts/lib/display.sh
. scripts/lib/drive.sh
work=$(mktemp -d)
pids=()
trap 'kill ${pids[@]+"${pids[@]}"} 2>/dev/null || true; rm -rf "$work"' EXIT

# Settings that show both schemes chosen and the load checked every second.
title='Korvalune Power Control'
window_of() {  # PROGRAM NAME: its main window, the one of the window's size
    local w
    for w in $(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null); do
        [ "$(xwininfo -id "$w" | awk '/Width:/ { print $2 }')" = 609 ] && echo "$w" && return
    done
    return 1
}
shown() { window_of >/dev/null; }
history_title='History - Korvalune Power Control'
history_window() { xdotool search --onlyvisible --name "^$history_title\$" 2>/dev/null | head -1; }
history_shown() { [ -n "$(history_window)" ]; }
# The history window once the program has checked the load for a while.
history_picture() {  # NAME
    sleep 60
    import -window "$(history_window)" "docs/$1-history.png"
}
# The window as it is on the screen, and the tray host's corner enlarged.
pictures() {  # NAME
    local w
    w=$(window_of)
    sleep 3  # a few load checks, so that the status line shows a load
    import -window "$w" "docs/$1-window.png"
    import -window root -crop 32x24+992+0 -filter point -resize 400% "docs/$1-tray.png"
}

if [ "$KVL_SCREENSHOT_STEP" = linux ]; then
    . scripts/lib/desktop.sh
    start_desktop "$work"
    pids+=("${desktop_pids[@]}" "$display_pid")
    start_bus_services "$work"
    pids+=("${desktop_pids[@]}")
    export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    build/linux/KVLPowerCtrl >"$work/app.log" 2>&1 </dev/null &
    pids+=($!)
    wait_until 20 shown || { say "the Linux window did not appear"; exit 1; }
    pictures linux
    # Two switches by hand on the tray icon, then the tray menu's History.
    icon=$(xwininfo -root -tree | awk '/"KVLPowerCtrl": \("KVLPowerCtrl" "KVLPowerCtrl"\)  22x22/ { print $1; exit }')
    eval "$(xdotool getwindowgeometry --shell "$icon")"
    for button in 1 1 3; do
        xdotool mousemove $((X + 11)) $((Y + 11)) click "$button"
        sleep 2
    done
    xdotool key h
    wait_until 10 history_shown || { say "the Linux history window did not appear"; exit 1; }
    history_picture linux
else
    . scripts/lib/program.sh
    program_session "$work"
    # Wine docks its tray icons into the tray host.
    trayer --edge top --align right --widthtype request --height 24 >"$work/trayer.log" 2>&1 &
    trayer_pid=$!
    run_program "$exe" >"$work/app.log" 2>&1 </dev/null &
    pids+=($!)
    probe wait-window 20000 >/dev/null || { say "the Windows window did not appear"; exit 1; }
    wait_until 20 shown || { say "the Windows window is not shown"; exit 1; }
    pictures windows
    # Without the tray host, Wine keeps the icon in its own tray window,
    # where the probe hands it clicks.
    kill "$trayer_pid" 2>/dev/null || true
    sleep 3
    probe tray ldown lup >/dev/null && sleep 2 && probe tray ldown lup >/dev/null && sleep 2
    probe tray rdown rup >/dev/null && probe menu 5000 >/dev/null && probe menu-key h >/dev/null
    wait_until 10 history_shown || { say "the Windows history window did not appear"; exit 1; }
    history_picture windows
    quiet_program "$exe" /quit || true
    probe wait-gone 20000 >/dev/null || true
fi
