#!/usr/bin/env bash
# End-to-end tests of the Linux program, driven from outside as a user would:
# on a virtual display with a tray host (trayer), with Debian's power profiles
# daemon on a private system bus that a permissive policy stand-in serves.
# The cases of a desktop without a tray end the tray host and run a window
# manager (openbox), which minimizes a window as a desktop does.
#
#   bash tests/linux/with-system-bus.sh bash tests/linux/e2e.sh [CASE...]
#
# Every case starts from no settings file and leaves no copy running.
set -uo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/scripts/lib/prefix.sh"
. "$root/scripts/lib/display.sh"
. "$root/scripts/lib/drive.sh"
. "$root/scripts/lib/desktop.sh"
exe=${KVL_LINUX_EXE:-$root/build/linux/KVLPowerCtrl}  # or an installed one
work=$(mktemp -d)
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run"
settings="$XDG_CONFIG_HOME/KVLPowerCtrl/settings.ini"
title='Korvalune Power Control'
app_pid=""


log() { echo "    $*"; }
fail() {
    log "FAILED: $*"
    return 1
}

# ---- the daemon ----

profiles_call() {  # METHOD ARGUMENTS...
    gdbus call --system --dest net.hadess.PowerProfiles --object-path /net/hadess/PowerProfiles \
        --method "org.freedesktop.DBus.Properties.$1" net.hadess.PowerProfiles "${@:2}"
}
active_profile() { profiles_call Get ActiveProfile | sed -n "s/^(<'\(.*\)'>,)$/\1/p"; }
active_is() { [ "$(active_profile)" = "$1" ]; }
set_profile() { profiles_call Set ActiveProfile "<'$1'>" >/dev/null; }
# The policy stand-in's answer to every question the daemon asks it.
policy_allows() {  # true|false
    gdbus call --system --dest org.freedesktop.PolicyKit1 --object-path /org/freedesktop/PolicyKit1/Authority \
        --method org.freedesktop.DBus.Mock.AllowUnknown "$1" >/dev/null
}
# Another program's hold of a profile, as powerprofilesctl launch takes it:
# held while the command it launched runs. Its end releases the hold.
holder_pid=""
hold_profile() {  # PROFILE REASON APPLICATION
    powerprofilesctl launch -p "$1" -r "$2" -i "$3" -- sleep 600 >>"$work/holder.log" 2>&1 &
    holder_pid=$!
}
release_hold() {
    [ -n "$holder_pid" ] || return 0
    kill "$holder_pid" 2>/dev/null  # it ends the command, then releases (ReleaseProfile)
    wait "$holder_pid" 2>/dev/null
    holder_pid=""
}
sleep_and_wake() {
    gdbus call --system --dest org.freedesktop.login1 --object-path /org/freedesktop/login1 \
        --method org.freedesktop.login1.Manager.Sleep >/dev/null
}

# ---- the power source: python-dbusmock's UPower, for the cases that start it ----

upower_pid=""
upower_call() {  # OBJECT METHOD ARGUMENTS...
    gdbus call --system --dest org.freedesktop.UPower --object-path "$1" --method "$2" "${@:3}" >/dev/null
}
# The mock takes its name before its template has made the display device.
upower_ready() {
    upower_call /org/freedesktop/UPower/devices/DisplayDevice org.freedesktop.DBus.Properties.GetAll \
        org.freedesktop.UPower.Device 2>/dev/null
}
start_upower() {  # laptop|desktop: a laptop on mains, or a desktop with mains only
    /usr/bin/python3 -m dbusmock --system --template upower >>"$work/upower.log" 2>&1 &
    upower_pid=$!
    wait_until 10 upower_ready || fail "no UPower mock" || return 1
    upower_call /org/freedesktop/UPower org.freedesktop.DBus.Mock.AddAC ac Mains || return 1
    [ "$1" = laptop ] || return 0
    upower_call /org/freedesktop/UPower org.freedesktop.DBus.Mock.AddChargingBattery battery Battery 80.0 3600 &&
        upower_call /org/freedesktop/UPower org.freedesktop.DBus.Mock.SetupDisplayDevice \
            2 1 80.0 48.0 60.0 10.0 0 3600 true battery-good-charging 1  # Type 2: a battery; State 1: charging
}
# As UPower says it: the battery's state on its display device, then OnBattery.
power_on() {  # battery|mains
    local state=1 on=false
    [ "$1" = battery ] && state=2 on=true
    upower_call /org/freedesktop/UPower org.freedesktop.DBus.Mock.SetDeviceProperties \
        /org/freedesktop/UPower/devices/DisplayDevice "{'State': <uint32 $state>}" &&
        upower_call /org/freedesktop/UPower org.freedesktop.DBus.Properties.Set org.freedesktop.UPower OnBattery "<$on>"
}
stop_upower() {
    [ -n "$upower_pid" ] || return 0
    kill "$upower_pid" 2>/dev/null
    wait "$upower_pid" 2>/dev/null
    upower_pid=""
}

# ---- the program ----

running() { [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; }
# What the running copy has handled by the time it answers, as one line
# (paused=0 side=high wakes=0 visible=1 source=none markers=high held=0
# stopped=0 readings=12 note=(changed by another program) reason=...), asked over its socket.
status() {
    /usr/bin/python3 - "$XDG_RUNTIME_DIR/KVLPowerCtrl.socket" <<'EOF' 2>/dev/null
import socket, sys
s = socket.socket(socket.AF_UNIX)
s.settimeout(3)
s.connect(sys.argv[1])
s.sendall(b"status\n")
print(s.makefile().readline().strip())
EOF
}
status_has() {  # WORD...: the status holds every one
    local now w
    now=" $(status) "
    for w in "$@"; do [[ $now == *" $w "* ]] || return 1; done
}
# The status line's notes (its second line), which the status answer ends with.
status_note() {
    local now
    now=$(status)
    now=${now% reason=*}  # the last decision's reason follows the notes
    [[ $now == *" note="* ]] && echo "${now#* note=}"
}
note_is() { [ "$(status_note)" = "$1" ]; }
note_has() { [[ $(status_note) == *"$1"* ]]; }
# How often the program has read the processor times: each check of the load,
# and the baseline after a hold.
readings() { status | sed -n 's/.* readings=\([0-9]*\) .*/\1/p'; }
read_since() {  # COUNT: the times have been read that often by now
    local now
    now=$(readings)
    [ -n "$now" ] && [ "$now" -ge "$1" ]
}
# Visible windows by title; the main window is the one of its size (a box
# shares its title).
titled() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null; }
width_of() { xwininfo -id "$1" 2>/dev/null | awk '/Width:/ { print $2 }'; }
main_window() {
    local w
    for w in $(titled "$title"); do
        [ "$(width_of "$w")" = 609 ] && echo "$w" && return
    done
}
visible() { [ -n "$(main_window)" ]; }
hidden() { running && [ -z "$(main_window)" ]; }
ended() { ! running; }
# The main window mapped or not, and its state as the window manager keeps it
# (ICCCM's WM_STATE): Iconic is minimized; a window hidden into the tray has
# none. A window on the taskbar is in the manager's list of its windows.
any_main_window() {
    local w
    for w in $(xdotool search --name "^$title\$" 2>/dev/null); do
        [ "$(width_of "$w")" = 609 ] && echo "$w" && return
    done
}
wm_state() {
    local w
    w=$(any_main_window)
    [ -n "$w" ] && xprop -id "$w" WM_STATE 2>/dev/null | awk '/window state:/ { print $3 }'
}
on_taskbar() {
    local w
    w=$(any_main_window)
    [ -n "$w" ] && xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -qw "$(printf '0x%x' "$w")"
}
minimized() { running && [ "$(wm_state)" = Iconic ] && on_taskbar; }
in_the_tray_alone() { hidden && [ -z "$(wm_state)" ] && ! on_taskbar; }

# The program's stored settings as its own table has them, one line each:
# name, place in a save (0: a save does not write it) and default in the
# file's notation, tab-separated (tests/common/SettingRowsText.h).
setting_rows=$("$root/build/linux/tests/linux/settings_rows") && [ -n "$setting_rows" ] ||
    { say "no settings rows from build/linux/tests/linux/settings_rows: build the linux preset"; exit 2; }

plant() {  # NAME=DWORD...: a settings file with what a save writes, these in place of their defaults
    mkdir -p "$(dirname "$settings")"
    local -A values=()
    local name place data pair
    while IFS=$'\t' read -r name place data; do
        [ "$place" = 0 ] || values[$name]=$data
    done <<<"$setting_rows"
    for pair in "$@"; do values[${pair%%=*}]=$(printf 'dword:%08x' "${pair#*=}"); done
    {
        echo '[Software\KVLPowerCtrl]'
        for name in "${!values[@]}"; do printf '"%s"=%s\n' "$name" "${values[$name]}"; done
    } >"$settings"
}
stored() { grep -s "^\"$1\"=" "$settings" | cut -d= -f2-; }
stored_is() { [ "$(stored "$1")" = "$2" ]; }
# A value as the rows' default has it, in the file's notation.
default_of() { awk -F'\t' -v name="$1" '$1 == name { print $3 }' <<<"$setting_rows"; }
# The battery set, after plant: the six values of the subkey Battery, each the
# planted mains value unless named (NAME=DATA, in the file's notation).
plant_battery() {
    local -A values=()
    local name pair
    for name in lowcpu highcpu checkstime mintime lowscheme highscheme; do values[$name]=$(stored "$name"); done
    for pair in "$@"; do values[${pair%%=*}]=${pair#*=}; done
    {
        echo '[HKEY_CURRENT_USER\Software\KVLPowerCtrl\Battery]'
        for name in "${!values[@]}"; do printf '"%s"=%s\n' "$name" "${values[$name]}"; done
    } >>"$settings"
}
stored_battery() {  # NAME: its data in the section of the subkey Battery
    awk -v name="\"$1\"=" '
        /^\[/ { battery = tolower($0) == tolower("[HKEY_CURRENT_USER\\Software\\KVLPowerCtrl\\Battery]") }
        battery && index($0, name) == 1 { print substr($0, length(name) + 1) }' "$settings"
}
# Every value a save writes holds its default.
defaults_saved() {
    local name place data
    while IFS=$'\t' read -r name place data; do
        [ "$place" = 0 ] || stored_is "$name" "$data" || fail "$name is stored as '$(stored "$name")', not $data" ||
            return 1
    done <<<"$setting_rows"
}

start_app() {
    "$exe" >>"$work/app.log" 2>&1 </dev/null &
    app_pid=$!
    wait_until 10 visible || fail "the window did not appear"
}
stop_app() {
    running || return 0
    kill "$app_pid" 2>/dev/null
    wait_until 10 ended
    wait "$app_pid" 2>/dev/null
    app_pid=""
}

# The tray icon: the program's window inside the tray host's panel.
tray_icon() {
    xwininfo -root -tree | awk '/"KVLPowerCtrl": \("KVLPowerCtrl" "KVLPowerCtrl"\)  22x22/ { print $1; exit }'
}
in_tray() { [ -n "$(tray_icon)" ]; }
click_tray() {
    local icon x y
    icon=$(tray_icon)
    [ -n "$icon" ] || return 1
    eval "$(xdotool getwindowgeometry --shell "$icon")"
    xdotool mousemove $((X + 11)) $((Y + 11)) click "$@"
}
double_click_tray() { click_tray --repeat 2 --delay 120 1; }
# The tray icon's menu, open: a mapped top-level window of the program's
# named after it, which xdotool's search does not find.
menu_window() {
    local w
    for w in $(xwininfo -root -children | awk '/"KVLPowerCtrl": \("KVLPowerCtrl" "KVLPowerCtrl"\)/ { print $1 }'); do
        xwininfo -id "$w" 2>/dev/null | grep -q 'Map State: IsViewable' && echo "$w" && return
    done
}
menu_open() { [ -n "$(menu_window)" ]; }
pick_from_tray_menu() {  # KEY: the mnemonic of the item
    click_tray 3 || return 1
    wait_until 5 menu_open || return 1
    xdotool key "$1"
}
# A button of the window, by its row's place (left top width height).
click_at() {  # LEFT TOP WIDTH HEIGHT
    local window
    window=$(main_window)
    [ -n "$window" ] || return 1
    xdotool mousemove --window "$window" $(($1 + $3 / 2)) $(($2 + $4 / 2)) click 1
}
click_pause() { click_at 152 264 120 20; }
click_exit() { click_at 286 264 120 20; }
click_close() { click_at 417 264 120 20; }

box() {
    local w
    for w in $(titled "$1"); do
        [ "$(width_of "$w")" != 609 ] && echo "$w" && return
    done
}
box_open() { [ -n "$(box "$1")" ]; }
no_box() { [ -z "$(box "$1")" ]; }
answer_box() {  # TITLE KEY
    local b
    b=$(box "$1")
    [ -n "$b" ] || return 1
    xdotool windowfocus --sync "$b" key --clearmodifiers "$2"
}

# ---- a desktop without a tray ----

wm_pid=""
wm_running() {
    local check
    check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | awk '/window id/ { print $NF }')
    [ -n "$check" ] && xprop -id "$check" _NET_WM_NAME 2>/dev/null | grep -q '"Openbox"'
}
without_tray() {
    stop_tray_host
    openbox --sm-disable >>"$work/openbox.log" 2>&1 &
    wm_pid=$!
    wait_until 10 wm_running || fail "no window manager"
}
# Back to the desktop of the other cases: the tray host, no window manager.
with_tray() {
    if [ -n "$wm_pid" ]; then
        kill "$wm_pid" 2>/dev/null
        wait "$wm_pid" 2>/dev/null
        wm_pid=""
    fi
    [ -n "$tray_pid" ] || start_tray_host "$work"
    wait_until 10 tray_panel_shown || say "the tray host did not come back"
}

reset() {
    busy_stop
    stop_app
    stop_client
    stop_upower
    release_hold
    with_tray
    rm -rf "$XDG_CONFIG_HOME" "$work/app.log"
    mkdir -p "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    policy_allows true
    set_profile power-saver
}

# ---- program rules: another program's window ----

client="$root/build/linux/tests/linux/kvl_front_client"
client_title='kvl front client'
client_pid=""
client_window() { xdotool search --onlyvisible --name "^$client_title\$" 2>/dev/null | head -1; }
client_shown() { [ -n "$(client_window)" ]; }
start_client() {
    "$client" "$client_title" >>"$work/client.log" 2>&1 </dev/null &
    client_pid=$!
    wait_until 5 client_shown || fail "the client's window did not appear"
}
stop_client() {
    [ -n "$client_pid" ] || return 0
    kill "$client_pid" 2>/dev/null
    wait "$client_pid" 2>/dev/null
    client_pid=""
}
# After plant: one rule for the client's program. SIDE 0 low, 1 high; WHEN
# 0 in front, 1 running.
plant_rule() {  # SIDE WHEN
    {
        echo '[HKEY_CURRENT_USER\Software\KVLPowerCtrl\Programs]'
        echo '"1"="kvl_front_client"'
        printf '"1 side"=dword:%08x\n"1 when"=dword:%08x\n' "$1" "$2"
        echo "\"1 path\"=\"$client\""
    } >>"$settings"
}
# The window the window manager names as the one in front.
front_is() {  # WINDOW
    local id
    id=$(xprop -root _NET_ACTIVE_WINDOW 2>/dev/null | awk '/window id/ { print $NF }')
    [ -n "$id" ] && [ $((id)) = $(($1)) ]
}
activate() {  # WINDOW: brought to the front as a click on it would
    [ -n "$1" ] || return 1
    xdotool windowactivate "$1" 2>/dev/null
    wait_until 5 front_is "$1"
}
stored_rule_is() { grep -qx "$1" "$settings"; }  # LINE: in the file as it is
rule_lines() { history | grep -c "  kvl_front_client $1\$"; }  # WHEN: the rule's switches

# ---- cases ----

case_start_shows_the_window_and_the_tray_icon() {
    start_app || return 1
    local geometry
    geometry=$(xwininfo -id "$(main_window)" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
    [ "$geometry" = 609x298 ] || fail "the window is $geometry" || return 1
    wait_until 10 in_tray || fail "no icon in the tray" || return 1
    [ ! -e "$settings" ] || fail "a first run wrote settings before its end"
}

# From power-saver, taken by hand while paused, to balanced once the
# processors are busy, and only after the hold.
case_load_switches_from_power_saver_to_balanced_after_the_hold() {
    set_profile balanced
    plant paused=1 lowcpu=5 highcpu=40 checkstime=500 mintime=3000
    start_app || return 1
    wait_until 10 in_tray || fail "no icon in the tray" || return 1
    click_tray 1 || fail "no tray icon to click" || return 1
    wait_until 5 active_is power-saver || fail "the click did not switch to power-saver" || return 1
    local switched
    switched=$(date +%s%3N)
    busy_start
    sleep 0.5  # past the double-click time
    click_pause || fail "no window" || return 1
    wait_until 20 active_is balanced || fail "the load did not switch to balanced" || return 1
    busy_stop
    local held=$(($(date +%s%3N) - switched))
    [ "$held" -ge 2900 ] || fail "balanced came within the hold, after $held ms"
}

# Started on balanced, which the program holds as its high side: the first
# click goes to power-saver, the second back.
case_tray_clicks_switch_by_hand() {
    set_profile balanced
    plant paused=1
    start_app || return 1
    wait_until 10 in_tray || fail "no icon in the tray" || return 1
    local want side
    for want in power-saver balanced; do
        click_tray 1 || fail "no tray icon to click" || return 1
        wait_until 5 active_is "$want" || fail "a click gave $(active_profile), not $want" || return 1
        side=low && [ "$want" = balanced ] && side=high
        status_has "side=$side" || fail "after the click to $want: $(status)" || return 1
        sleep 1  # past the double-click time
    done
}

# The first press switches, the double click shows the hidden window and
# switches nothing more.
case_a_tray_double_click_shows_the_window_and_switches_once() {
    set_profile balanced
    plant paused=1
    start_app || return 1
    wait_until 10 in_tray || fail "no icon in the tray" || return 1
    click_close || fail "no window" || return 1
    wait_until 10 box_open "$title" || fail "no notice" || return 1
    answer_box "$title" Return || fail "could not answer" || return 1
    wait_until 10 hidden || fail "the window did not hide" || return 1
    double_click_tray || fail "no tray icon to click" || return 1
    wait_until 5 visible || fail "the double click did not show the window" || return 1
    status_has side=low visible=1 || fail "after the double click: $(status)" || return 1
    active_is power-saver || fail "the double click left $(active_profile)"
}

# The daemon may come back from a sleep on a profile of its own; the program
# puts the one of the side it holds back, and only when it is not paused.
case_a_wake_activates_the_held_profile_again() {
    plant paused=1 lowcpu=5 highcpu=95  # no switch by load after the pause ends
    start_app || return 1
    wait_until 10 in_tray || fail "no icon in the tray" || return 1
    set_profile balanced
    click_tray 1 || fail "no tray icon to click" || return 1
    wait_until 5 active_is power-saver || fail "the click did not switch to power-saver" || return 1
    set_profile balanced
    sleep_and_wake
    wait_until 5 status_has wakes=1 || fail "the wake was not seen: $(status)" || return 1
    active_is balanced || fail "a wake while paused activated $(active_profile)" || return 1
    click_pause || fail "no window" || return 1
    wait_until 5 status_has paused=0 || fail "the pause did not end: $(status)" || return 1
    set_profile balanced
    sleep_and_wake
    wait_until 5 status_has wakes=2 || fail "the second wake was not seen: $(status)" || return 1
    wait_until 5 active_is power-saver || fail "the wake did not put power-saver back"
}

# Paused under a load that switches to balanced, nothing switches; unpaused
# under the same load, the switch comes within the time the pause lasted.
# No load is low enough to switch back (lowcpu 0), whatever else runs.
case_pause_stops_switching_and_is_saved() {
    set_profile balanced
    plant paused=0 lowcpu=0 highcpu=40 checkstime=500 mintime=3000
    start_app || return 1
    wait_until 10 in_tray || fail "no icon in the tray" || return 1
    click_tray 1 || fail "no tray icon to click" || return 1
    wait_until 5 active_is power-saver || fail "the click did not switch to power-saver" || return 1
    click_pause || fail "no window" || return 1
    wait_until 5 status_has paused=1 || fail "the pause was not taken: $(status)" || return 1
    busy_start
    local paused_for=8
    sleep "$paused_for"  # the load's time to act; the control below shows it is enough
    status_has paused=1 side=low || fail "while paused: $(status)" || return 1
    active_is power-saver || fail "switched while paused to $(active_profile)" || return 1
    click_pause || fail "no window" || return 1
    wait_until 5 status_has paused=0 || fail "the pause did not end: $(status)" || return 1
    wait_until "$paused_for" active_is balanced || fail "unpaused, the load did not switch to balanced" || return 1
    busy_stop
    click_pause || fail "no window" || return 1
    wait_until 5 status_has paused=1 || fail "the pause was not taken again: $(status)" || return 1
    kill "$app_pid"
    wait_until 10 ended || fail "did not end on the signal" || return 1
    stored_is paused dword:00000001 || fail "paused is stored as '$(stored paused)'"
}

case_exit_asks_and_only_yes_ends() {
    start_app || return 1
    click_exit || fail "no window" || return 1
    wait_until 10 box_open Confirm || fail "no confirmation" || return 1
    answer_box Confirm Escape || fail "could not answer" || return 1
    wait_until 10 no_box Confirm || fail "the box stayed" || return 1
    running || fail "Cancel ended the program" || return 1
    status_has visible=1 || fail "after Cancel: $(status)" || return 1
    click_exit || fail "no window" || return 1
    wait_until 10 box_open Confirm || fail "no second confirmation" || return 1
    answer_box Confirm Return || fail "could not answer" || return 1
    wait_until 10 ended || fail "Yes did not end the program" || return 1
    defaults_saved || fail "the end did not save the defaults"
}

case_close_hides_and_a_second_start_shows_it() {
    start_app || return 1
    click_close || fail "no window" || return 1
    wait_until 10 box_open "$title" || fail "no notice" || return 1
    answer_box "$title" Return || fail "could not answer" || return 1
    wait_until 10 hidden || fail "the window did not hide" || return 1
    stored_is MShown '"yes"' || fail "the notice is not stored: '$(stored MShown)'" || return 1
    "$exe" >>"$work/app.log" 2>&1 </dev/null || fail "the second copy failed" || return 1
    wait_until 10 visible || fail "the second copy did not show the first" || return 1
    "$exe" --quit >>"$work/app.log" 2>&1 </dev/null || fail "the copy with an argument failed" || return 1
    wait_until 10 ended || fail "an argument did not end the running copy"
}

# On a desktop that shows no tray icons the close minimizes the window, which
# stays on the taskbar, and a second start brings it back. Started again, the
# notice shown before, the program minimizes its window instead of hiding it.
case_without_a_tray_the_close_minimizes_the_window() {
    without_tray || return 1
    start_app || return 1
    click_close || fail "no window" || return 1
    wait_until 10 box_open "$title" || fail "no notice" || return 1
    answer_box "$title" Return || fail "could not answer" || return 1
    wait_until 10 minimized || fail "the window is not minimized on the taskbar (its state: '$(wm_state)')" ||
        return 1
    status_has visible=1 || fail "minimized: $(status)" || return 1
    stored_is MShown '"yes"' || fail "the notice is not stored: '$(stored MShown)'" || return 1
    "$exe" >>"$work/app.log" 2>&1 </dev/null || fail "the second copy failed" || return 1
    wait_until 10 visible || fail "the second copy did not bring the window back" || return 1
    [ "$(wm_state)" = Normal ] || fail "shown again, its state is '$(wm_state)'" || return 1
    stop_app
    "$exe" >>"$work/app.log" 2>&1 </dev/null &
    app_pid=$!
    wait_until 10 minimized || fail "the start did not minimize the window (its state: '$(wm_state)')"
}

# A tray that comes later shows the icon, and the next close hides the window
# into it; when the tray goes, the window comes back to the taskbar.
case_a_tray_that_comes_later_takes_the_icon_and_the_window() {
    without_tray || return 1
    start_app || return 1
    start_tray_host "$work"
    wait_until 10 in_tray || fail "no icon once the tray came" || return 1
    click_close || fail "no window" || return 1
    wait_until 10 box_open "$title" || fail "no notice" || return 1
    answer_box "$title" Return || fail "could not answer" || return 1
    wait_until 10 in_the_tray_alone || fail "the window did not go into the tray (its state: '$(wm_state)')" ||
        return 1
    stop_tray_host
    wait_until 10 minimized || fail "the tray went, and the window is not on the taskbar (its state: '$(wm_state)')"
}

history_title='History - Korvalune Power Control'
history_window() { titled "$history_title"; }
history_shown() { [ -n "$(history_window)" ]; }
history_hidden() { running && ! history_shown; }
# The history's lines as the running copy lists them in its window, newest
# first, one a line, asked over its socket.
history() {
    /usr/bin/python3 - "$XDG_RUNTIME_DIR/KVLPowerCtrl.socket" <<'EOF' 2>/dev/null
import socket, sys
s = socket.socket(socket.AF_UNIX)
s.settimeout(3)
s.connect(sys.argv[1])
s.sendall(b"history\n")
sys.stdout.write(s.makefile().read())
EOF
}
history_line() { history | sed -n "$1p"; }  # N: the Nth newest
# A profile of the daemon's as the boxes name it.
profile_name() {
    case $1 in
        power-saver) echo "Power saver" ;;
        balanced) echo Balanced ;;
        performance) echo Performance ;;
    esac
}
# Switched by hand and then by the load, the history names each switch with
# the profile the daemon then shows and its reason, the newest first; the
# tray menu's History opens its window beside the main one, at its size; Esc
# closes it, which hides it and ends nothing, and History opens it again.
case_the_tray_menus_history_opens_its_window_which_names_each_switch() {
    switch_high_by_load 3000 || return 1
    busy_stop
    local newest scheme reason
    newest=$(history_line 1)
    # The time, the scheme and the reason, two spaces apart.
    [[ $newest =~ ^[0-9]{2}:[0-9]{2}:[0-9]{2}\ \  ]] || fail "the newest line: '$newest'" || return 1
    scheme=${newest:10} && scheme=${scheme%%  *}
    reason=${newest#*  *  }
    [ "$scheme" = "$(profile_name "$(active_profile)")" ] ||
        fail "the newest line names '$scheme', the daemon shows $(active_profile)" || return 1
    [[ $reason == *"load "*" above 40%"* ]] || fail "the newest line's reason: '$reason'" || return 1
    [[ $(history_line 2) == *"  Power saver  switched by hand" ]] ||
        fail "the line before it: '$(history_line 2)'" || return 1

    pick_from_tray_menu h || fail "no tray menu" || return 1
    wait_until 5 history_shown || fail "History did not open its window" || return 1
    local geometry
    geometry=$(xwininfo -id "$(history_window)" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
    [ "$geometry" = 480x360 ] || fail "the history window is $geometry" || return 1
    visible || fail "the main window went" || return 1
    xdotool windowfocus --sync "$(history_window)" key --clearmodifiers Escape
    wait_until 5 history_hidden || fail "Esc did not close it" || return 1
    status_has visible=1 || fail "after its close: $(status)" || return 1
    pick_from_tray_menu h || fail "no tray menu the second time" || return 1
    wait_until 5 history_shown || fail "History did not open it again"
}

# With no copy running, it ends at once and leaves nothing behind: no
# settings, no socket, and the next start is the first copy again.
case_a_start_with_an_argument_alone_ends_at_once() {
    timeout 5 "$exe" --quit || fail "it did not end by itself" || return 1
    [ ! -e "$settings" ] || fail "it wrote settings" || return 1
    [ ! -e "$XDG_RUNTIME_DIR/KVLPowerCtrl.socket" ] || fail "it left its socket" || return 1
    start_app || fail "a start after it showed no window" || return 1
    status_has paused=0 || fail "the start after it does not answer: $(status)"
}

# A file without "paused" stops the load there and brings its error box; the
# values below it are not read. Ended while the box is open, by a later copy
# or by a signal, the program leaves the file as it was.
case_an_end_during_the_loads_error_box_keeps_the_file() {
    local way
    for way in "later copy" signal; do
        plant lowcpu=30 highcpu=80 checkstime=1500 mintime=5000
        sed -i '/^"paused"=/d' "$settings"
        cp "$settings" "$work/planted.ini"
        "$exe" >>"$work/app.log" 2>&1 </dev/null &
        app_pid=$!
        wait_until 10 box_open "$title" || fail "$way: no error box" || return 1
        case $way in
            "later copy") "$exe" --quit >>"$work/app.log" 2>&1 </dev/null || fail "the later copy failed" ||
                return 1 ;;
            signal) kill "$app_pid" ;;
        esac
        wait_until 10 ended || fail "$way: the program did not end" || return 1
        wait "$app_pid" 2>/dev/null
        app_pid=""
        cmp -s "$work/planted.ini" "$settings" ||
            fail "$way: the file changed: $(diff "$work/planted.ini" "$settings" | tr '\n' ' ')" || return 1
    done
}

# Saves killed before their replacement left their temporary files, an hour
# and a second ago: the next start removes both, however young, keeps the
# user's backup beside them, and the settings are those of the file.
case_a_start_removes_what_a_killed_save_left() {
    plant lowcpu=7
    local -A left=([saving-Xy12Ab]='1 hour ago' [saving-Qz34Cd]='1 second ago')
    local suffix
    for suffix in "${!left[@]}"; do
        cp "$settings" "$settings.$suffix"
        touch -d "${left[$suffix]}" "$settings.$suffix"
    done
    cp "$settings" "$settings.bak"
    start_app || return 1
    for suffix in "${!left[@]}"; do
        [ ! -e "$settings.$suffix" ] || fail "the leftover of ${left[$suffix]} is still there" || return 1
    done
    [ -e "$settings.bak" ] || fail "the backup beside them is gone" || return 1
    status_has paused=0 || fail "the program does not answer: $(status)"
}

# The status says what UPower says of the power source as it changes, and
# mains power without a battery where UPower is not there, before it comes
# and after it goes.
case_the_status_follows_the_power_source() {
    start_app || return 1
    status_has source=none || fail "without UPower: $(status)" || return 1
    start_upower laptop || return 1
    wait_until 5 status_has source=mains || fail "a laptop on mains: $(status)" || return 1
    power_on battery || fail "could not unplug" || return 1
    wait_until 5 status_has source=battery || fail "unplugged: $(status)" || return 1
    power_on mains || fail "could not plug in" || return 1
    wait_until 5 status_has source=mains || fail "plugged in: $(status)" || return 1
    stop_upower
    wait_until 5 status_has source=none || fail "UPower gone: $(status)"
}

# UPower started after the program, as on a laptop whose session came up
# first: the battery brings the source box, which edits the battery set. The
# box is found where the window lays it out: a click into its edit field and
# the Down key choose "On battery"; a click on the low threshold's groove,
# left of the slider's handle, lowers it by a step.
case_a_battery_that_comes_later_brings_the_source_box() {
    plant paused=1 lowcpu=30
    start_app || return 1
    status_has source=none || fail "without UPower: $(status)" || return 1
    start_upower laptop || return 1
    wait_until 5 status_has source=mains || fail "a laptop on mains: $(status)" || return 1
    # What UPower's arrival posted is handled before the status answers.
    click_at 377 12 130 21 || fail "no window" || return 1
    xdotool key Down
    click_at 294 116 16 14 || fail "no window" || return 1
    stop_app
    grep -q '^Windows Registry Editor Version 5.00' "$settings" || fail "the program did not save" || return 1
    [ "$(stored_battery lowcpu)" = dword:0000001d ] ||
        fail "the battery set's lowcpu is '$(stored_battery lowcpu)': the source box did not edit it" || return 1
    grep -q '^"lowcpu"=dword:0000001e' "$settings" || fail "the mains set's lowcpu changed"
}

# ---- beside other programs: what is in force ----

# Switched to power-saver by a click while paused, then to balanced by the
# load once unpaused; the case goes on with balanced held by the load.
switch_high_by_load() {  # MINTIME
    set_profile balanced
    plant paused=1 lowcpu=5 highcpu=40 checkstime=500 mintime="$1"
    start_app || return 1
    wait_until 10 in_tray || fail "no icon in the tray" || return 1
    click_tray 1 || fail "no tray icon to click" || return 1
    wait_until 5 active_is power-saver || fail "the click did not switch to power-saver" || return 1
    busy_start
    sleep 0.5  # past the double-click time
    click_pause || fail "no window" || return 1
    wait_until 20 active_is balanced || fail "the load did not switch to balanced" || return 1
    wait_until 5 status_has side=high markers=high || fail "switched by the load: $(status)"
}

shows_the_outside_change() { status_has side=high markers=low && note_is "(changed by another program)"; }
took_it_back() { active_is balanced && status_has side=high markers=high && note_is ""; }
# Another program's profile is shown where it is in force, and neither side
# counts as current after it: the load that keeps the program on its high
# side activates balanced again once the hold of its switch has run out.
case_another_programs_profile_is_followed_and_the_load_takes_it_back() {
    switch_high_by_load 6000 || return 1
    set_profile power-saver  # within the six seconds' hold
    wait_until 5 shows_the_outside_change || fail "after another program's power-saver: $(status)" || return 1
    active_is power-saver || fail "taken back within the hold: $(active_profile)" || return 1
    wait_until 20 took_it_back || fail "the load did not take balanced back: $(active_profile), $(status)"
}

held_by_the_game() { status_has held=1 && note_has "(power-saver held by org.example.Game: Playing)"; }
resumed() { active_is balanced && status_has held=0 side=high markers=high && note_is ""; }
# Another program's hold stops the switching by the load, even with neither
# side current and the load above the high threshold, and names the holder;
# its release lets the load switch again.
case_a_hold_stops_the_switching_until_it_is_released() {
    switch_high_by_load 3000 || return 1
    hold_profile power-saver Playing org.example.Game
    wait_until 10 held_by_the_game || fail "the hold is not shown: $(status)" || return 1
    active_is power-saver || fail "the hold gave $(active_profile)" || return 1
    # Two readings after the hold was seen: a check of the load at the latest.
    local from
    from=$(readings)
    wait_until 20 read_since $((from + 3)) || fail "the load was not checked: $(status)" || return 1
    active_is power-saver || fail "switched to $(active_profile) while held" || return 1
    held_by_the_game || fail "the hold did not last: $(status)" || return 1
    release_hold
    wait_until 20 resumed || fail "after the release: $(active_profile), $(status)"
}

# A laptop on mains with a battery set of its own (low balanced, high
# power-saver: what each set activates tells them apart): unplugging
# activates the held side's profile of the battery set, plugging in the
# mains set's; after a restart on battery the battery set, as the program
# saved it, is in force.
case_the_power_source_chooses_the_set_and_the_battery_set_persists() {
    local saver balanced
    saver=$(default_of lowscheme) balanced=$(default_of highscheme)
    start_upower laptop || return 1
    set_profile balanced
    plant paused=1 lowcpu=5 highcpu=95 checkstime=500 mintime=3000
    plant_battery lowscheme="$balanced" highscheme="$saver"
    start_app || return 1
    wait_until 5 status_has source=mains || fail "a laptop on mains: $(status)" || return 1
    wait_until 10 in_tray || fail "no icon in the tray" || return 1
    click_tray 1 || fail "no tray icon to click" || return 1
    wait_until 5 active_is power-saver || fail "the click gave $(active_profile), not the mains set's low" || return 1
    sleep 0.5  # past the double-click time
    click_pause || fail "no window" || return 1
    wait_until 5 status_has paused=0 side=low || fail "unpaused: $(status)" || return 1
    power_on battery || fail "could not unplug" || return 1
    wait_until 5 status_has source=battery || fail "unplugged: $(status)" || return 1
    wait_until 5 active_is balanced || fail "on battery: $(active_profile), not the battery set's low" || return 1
    status_has side=low markers=low || fail "on battery: $(status)" || return 1
    power_on mains || fail "could not plug in" || return 1
    wait_until 5 status_has source=mains || fail "plugged in: $(status)" || return 1
    wait_until 5 active_is power-saver || fail "on mains: $(active_profile), not the mains set's low" || return 1
    stop_app
    grep -q '^Windows Registry Editor Version 5.00' "$settings" || fail "the program did not save" || return 1
    [ "$(stored_battery lowscheme)" = "$balanced" ] && [ "$(stored_battery highscheme)" = "$saver" ] &&
        [ "$(stored_battery highcpu)" = dword:0000005f ] ||
        fail "the battery set is saved as: $(stored_battery lowscheme) $(stored_battery highscheme) $(stored_battery highcpu)" ||
        return 1
    # Paused again, so that only the click switches after the restart.
    sed -i 's/^"paused"=.*/"paused"=dword:00000001/' "$settings"
    power_on battery || fail "could not unplug" || return 1
    set_profile power-saver
    start_app || return 1
    wait_until 5 status_has source=battery || fail "started on battery: $(status)" || return 1
    wait_until 10 in_tray || fail "no icon in the tray" || return 1
    click_tray 1 || fail "no tray icon to click" || return 1
    wait_until 5 active_is balanced || fail "the click gave $(active_profile), not the battery set's low"
}

# The policy stand-in refuses every switch: the click that asks for the low
# side leaves balanced in force, and the markers say so with the failure.
case_a_refused_profile_is_not_shown_as_active() {
    set_profile balanced
    plant paused=1
    policy_allows false || fail "the policy stand-in did not take the refusal" || return 1
    start_app || return 1
    wait_until 10 in_tray || fail "no icon in the tray" || return 1
    click_tray 1 || fail "no tray icon to click" || return 1
    wait_until 5 status_has side=low markers=high || fail "after the refused click: $(status)" || return 1
    note_is "(low scheme not activated)" || fail "the note: '$(status_note)'" || return 1
    active_is balanced || fail "the refusal left $(active_profile)"
}

# ---- program rules ----

# The load keeps the program on balanced (every processor busy, highcpu 10);
# a rule asks for power-saver while the client's window is in front. The
# client in front switches once and holds power-saver through the checks
# that follow; the program's own window in front lets the load take balanced
# back once the hold after the rule has run out.
case_a_program_in_front_decides_the_side_until_another_window_is() {
    without_tray || return 1
    set_profile balanced  # the high side, which counts as current from the start
    plant paused=0 lowcpu=5 highcpu=10 checkstime=500 mintime=3000
    plant_rule 0 0
    busy_start
    start_app || return 1
    wait_until 10 read_since 2 || fail "the load was not checked: $(status)" || return 1
    status_has side=high || fail "under the load: $(status)" || return 1
    start_client || return 1
    activate "$(client_window)" || fail "the client's window did not come to the front" || return 1
    wait_until 5 active_is power-saver || fail "the client in front gave $(active_profile): $(status)" || return 1
    note_has "(low for kvl_front_client)" || fail "the note: '$(status_note)'" || return 1
    local from
    from=$(readings)
    wait_until 20 read_since $((from + 3)) || fail "the load was not checked: $(status)" || return 1
    active_is power-saver || fail "the load switched to $(active_profile) with the client in front" || return 1
    [ "$(rule_lines "in front")" = 1 ] || fail "the rule's switches: $(history | tr '\n' '|')" || return 1
    activate "$(main_window)" || fail "the program's window did not come to the front" || return 1
    wait_until 10 active_is balanced || fail "the load did not take balanced back: $(status)" || return 1
    [[ $(history_line 1) == *"  Balanced  load "*" above 10% after the 3 s hold"* ]] ||
        fail "the newest line: '$(history_line 1)'" || return 1
    [ "$(rule_lines "in front")" = 1 ] || fail "the rule's switches: $(history | tr '\n' '|')"
}

# The same with a rule for the client running: its start switches within a
# check or two, its end lets the load decide again after the hold.
case_a_running_program_decides_the_side_until_it_ends() {
    set_profile balanced  # the high side, which counts as current from the start
    plant paused=0 lowcpu=5 highcpu=10 checkstime=500 mintime=3000
    plant_rule 0 1
    busy_start
    start_app || return 1
    wait_until 10 read_since 2 || fail "the load was not checked: $(status)" || return 1
    status_has side=high || fail "under the load: $(status)" || return 1
    local from seen
    from=$(readings)
    start_client || return 1
    wait_until 10 note_has "(low for kvl_front_client)" || fail "the client's start was not seen: $(status)" ||
        return 1
    # Between two looks at the status a check may pass, and a hold's end
    # takes a baseline reading of its own.
    seen=$(readings)
    [ "$seen" -le $((from + 4)) ] || fail "seen after $((seen - from)) readings" || return 1
    active_is power-saver || fail "the running client gave $(active_profile)" || return 1
    [ "$(rule_lines running)" = 1 ] || fail "the rule's switches: $(history | tr '\n' '|')" || return 1
    stop_client
    wait_until 10 active_is balanced || fail "the client's end did not let the load decide: $(status)" || return 1
    [[ $(history_line 1) == *"  Balanced  load "*" above 10% after the 3 s hold"* ]] ||
        fail "the newest line: '$(history_line 1)'"
}

programs_title='Programs - Korvalune Power Control'
programs_shown() { [ -n "$(titled "$programs_title")" ]; }
programs_hidden() { running && ! programs_shown; }
# The tray menu's Programs opens the rules' dialog beside the main window;
# Esc hides it and ends nothing, and the planted rule is kept as it was.
# Opened again after a restart, the keyboard changes the rule's side there,
# and the end saves it.
case_the_tray_menus_programs_opens_the_rules_dialog() {
    plant paused=1
    plant_rule 1 1
    start_app || return 1
    wait_until 10 in_tray || fail "no icon in the tray" || return 1
    pick_from_tray_menu r || fail "no tray menu" || return 1
    wait_until 5 programs_shown || fail "Programs did not open its dialog" || return 1
    visible || fail "the main window went" || return 1
    xdotool windowfocus --sync "$(titled "$programs_title")" key --clearmodifiers Escape
    wait_until 5 programs_hidden || fail "Esc did not close it" || return 1
    status_has visible=1 || fail "after its close: $(status)" || return 1
    stop_app
    stored_rule_is '"1"="kvl_front_client"' && stored_rule_is '"1 side"=dword:00000001' ||
        fail "the rule is not kept: $(cat "$settings")" || return 1
    start_app || return 1
    wait_until 10 in_tray || fail "no icon in the tray" || return 1
    pick_from_tray_menu r || fail "no tray menu after the restart" || return 1
    wait_until 5 programs_shown || fail "Programs did not open its dialog after the restart" || return 1
    # Its Side box by its label's mnemonic, and from high to low.
    xdotool windowfocus --sync "$(titled "$programs_title")" key --clearmodifiers alt+s Up
    stop_app
    stored_rule_is '"1 side"=dword:00000000' || fail "the side is not saved: $(cat "$settings")"
}

# ---- runner ----

after_failure() {  # CASE: the screen as the case left it
    mkdir -p "$root/build/linux-e2e"
    import -window root "$root/build/linux-e2e/$1.png" 2>/dev/null && log "the screen: build/linux-e2e/$1.png"
}

trap '[ -n "${KVL_E2E_KEEP:-}" ] && cp "$work"/*.log /tmp/ 2>/dev/null; busy_stop; stop_app >/dev/null 2>&1; stop_client; stop_upower; kill ${desktop_pids[@]+"${desktop_pids[@]}"} ${wm_pid:-} ${display_pid:-} 2>/dev/null; rm -rf "$work"' EXIT
[ -n "${DBUS_SYSTEM_BUS_ADDRESS:-}" ] || { say "run under tests/linux/with-system-bus.sh"; exit 2; }
start_desktop "$work" || exit 1
start_bus_services "$work" || exit 1
run_cases "e2e (linux)" "$@"
