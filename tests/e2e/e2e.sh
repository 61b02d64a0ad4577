#!/usr/bin/env bash
# End-to-end tests of the Windows program under Wine, driven from outside as
# a user and the shell would. Run inside scripts/wine-env.sh (which provides
# the prefix, the display and the stand-in power library):
#
#   KVL_WINE_XVFB=1 bash scripts/wine-env.sh bash tests/e2e/e2e.sh [CASE...]
#
# Every case starts from an empty settings key and leaves no copy running.
set -uo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/scripts/lib/prefix.sh"
. "$root/scripts/lib/program.sh"
out="$root/build/e2e"
mkdir -p "$out"
program_session "$(mktemp -d)"


log() { echo "    $*"; }
fail() {
    log "FAILED: $*"
    return 1
}

# Returns once the creation sequence has run: the window exists before its
# controls do, and the status text is set at the end of creation.
start_app() {
    run_program "$exe" "$@" >>"$work/app.log" 2>&1 </dev/null &
    probe wait-window 20000 >/dev/null || fail "the window did not appear" || return 1
    wait_until 20 created || fail "creation did not finish"
}
created() { probe controls 2>/dev/null | grep -qE '^Static\|(Calculating\.|Paused\.|Current CPU Load )'; }
checking() { probe controls 2>/dev/null | grep -qE '^Static\|(Calculating\.|Current CPU Load )'; }

# Asks a running copy to end, as a second copy with an argument does.
stop_app() {
    probe wait-window 0 >/dev/null 2>&1 || return 0
    quiet_program "$exe" /quit
    probe wait-gone 20000 >/dev/null || fail "the program did not end"
}

is_visible() { [ "$(probe visible 2>/dev/null)" = "$1" ]; }
controls_show() { probe controls 2>/dev/null | grep -qF -- "$1"; }
no_menu() { ! probe menu 0 >/dev/null 2>&1; }
stored_is() { [ "$(reg_value "$1")" = "$2" ]; }
# A value in the registry export's notation as reg prints it: 0x14, the
# bytes of hex:08,13,... as 081384..., or a quoted text without its quotes.
as_reg_prints() {
    local d=$1
    case "$d" in
        dword:*) printf '0x%x\n' "$((16#${d#dword:}))" ;;
        hex:*) d=${d#hex:} && d=${d//,/} && echo "${d^^}" ;;
        *) d=${d#\"} && echo "${d%\"}" ;;
    esac
}
# Every value a save writes holds its default (setting_rows), read in one
# query of the key.
defaults_saved() {
    local rows name place data want got
    rows=$(setting_rows) || return 1
    wine reg query "$key" >"$work/reg.out" 2>/dev/null </dev/null || fail "no settings key" || return 1
    tr -d '\r' <"$work/reg.out" >"$work/key.txt"
    while IFS=$'\t' read -r name place data; do
        [ "$place" = 0 ] && continue
        want=$(as_reg_prints "$data")
        got=$(awk -v n="$name" '$1 == n { print $3 }' "$work/key.txt")
        [ "$got" = "$want" ] || fail "$name is '$got', not $want" || return 1
    done <<<"$rows"
}
activations_over() { [ "$(activation_count)" -gt "$1" ]; }

tray_icons_are() { [ "$(probe tray-count 2>/dev/null)" = "$1" ]; }
no_box() { ! probe dialog 0 >/dev/null 2>&1; }

# Checks twice a second and a hold of 3 s (six ticks) after a switch.
plant_quick_settings() { plant_settings checkstime=500 mintime=3000 "$@" || fail "settings not planted"; }

# Closes the shown window and proves that no box came: the show posted after
# the close is handled once the close has ended, or else by the box's own
# loop, with the box on the screen.
close_brings_no_box() {
    probe post 0x8005 >/dev/null
    wait_until 10 is_visible 1 || fail "not shown" || return 1
    probe post 0x0112 0xF060 >/dev/null  # the title bar's close
    wait_until 10 is_visible 0 || fail "the close did not hide" || return 1
    probe post 0x8005 >/dev/null
    wait_until 10 is_visible 1 || fail "not shown after the close" || return 1
    no_box
}

run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'

reset() {
    busy_stop
    stop_target
    stop_app
    quiet_wine reg delete "$key" /f
    quiet_wine reg delete "$run_key" /v KVLPowerCtrl /f
    rm -f "$activations" "$work/app.log"
}

# ---- cases ----

case_start_shows_the_window_and_its_controls() {
    start_app || return 1
    wait_until 10 controls_show 'Static|Current CPU Load ' || fail "no measurement shown" || return 1
    import -window root "$out/window.png" 2>/dev/null || log "no screenshot taken"
    probe controls >"$work/controls" || return 1
    cat "$work/controls" >"$out/controls.txt"
    local want
    for want in 'Static|20%|' 'Static|75%|' 'Static|4 sec|' 'Static|1 sec|' \
        'Static|Korvalune Power Control version 1.0.3|' 'Static|Select low power scheme:|' \
        'Button|&Pause|' 'Button|E&xit|' 'Button|&Close|' 'ComboBox|Power saver|' 'ComboBox|Balanced|' \
        'client|Korvalune Power Control|0,0,609,298'; do
        grep -qF "$want" "$work/controls" || fail "no control $want" || return 1
    done
    [ "$(probe visible)" = 1 ] || fail "not visible"
}

case_second_copy_without_argument_shows_the_running_one() {
    start_app || return 1
    probe post 0x8002 >/dev/null  # hide it, as the close does
    wait_until 10 is_visible 0 || fail "did not hide" || return 1
    local started=$SECONDS
    run_program "$exe" >/dev/null 2>&1 </dev/null || fail "second copy failed" || return 1
    [ $((SECONDS - started)) -le 5 ] || fail "second copy did not end at once" || return 1
    wait_until 10 is_visible 1 || fail "not shown again"
}

case_argument_ends_the_running_copy_which_saves() {
    start_app || return 1
    [ -z "$(reg_value lowcpu)" ] || fail "saved before any hide" || return 1
    run_program "$exe" anything >/dev/null 2>&1 </dev/null
    probe wait-gone 20000 >/dev/null || fail "still running" || return 1
    defaults_saved
}

# Watched while it runs: a copy that took the argument for nothing would make
# its window and stay.
case_argument_without_a_running_copy_ends_at_once() {
    local started=$SECONDS pid status
    run_program "$exe" x >/dev/null 2>&1 </dev/null &
    pid=$!
    while kill -0 "$pid" 2>/dev/null && [ $((SECONDS - started)) -le 10 ]; do
        ! probe wait-window 0 >/dev/null 2>&1 || fail "a window appeared" || return 1
    done
    if kill -0 "$pid" 2>/dev/null; then
        fail "still running after $((SECONDS - started)) s"
        return 1
    fi
    wait "$pid"
    status=$?
    [ "$status" = 0 ] || fail "exit code $status" || return 1
    [ $((SECONDS - started)) -le 5 ] || fail "took $((SECONDS - started)) s"
}

case_first_close_shows_the_notice_once() {
    start_app || return 1
    probe post 0x0112 0xF060 >/dev/null  # the title bar's close
    probe dialog 10000 >"$work/box" || fail "no notice" || return 1
    grep -qx 'caption|Korvalune Power Control' "$work/box" &&
        grep -qx 'text|Korvalune Power Control has been minimized to the system notification area on the taskbar!' "$work/box" &&
        ! grep -q '^icon|1' "$work/box" && [ "$(grep -c '^button|' "$work/box")" = 1 ] ||
        { cat "$work/box"; fail "not the notice"; } || return 1
    probe answer OK >/dev/null
    wait_until 10 stored_is MShown yes ||
        fail "MShown not stored" || return 1
    [ "$(probe visible)" = 0 ] || fail "still visible" || return 1
    close_brings_no_box || fail "the notice came again" || return 1
    stop_app || return 1
    # After a restart the window hides itself once the loop runs, and closes stay silent.
    start_app || return 1
    wait_until 10 is_visible 0 || fail "did not hide after start" || return 1
    close_brings_no_box || fail "the notice came after a restart"
}

case_other_system_command_closes_and_ends_through_shutdown() {
    start_app || return 1
    probe post 0x0112 0xF061 >/dev/null  # differs in the low bits: the standard close
    # A notice box would hold the program open: it must end without one.
    probe wait-gone 20000 >/dev/null ||
        { probe dialog 0 2>/dev/null; fail "still running"; } || return 1
    defaults_saved || fail "settings not saved"
}

case_exit_asks_and_only_yes_ends() {
    start_app || return 1
    probe click 'E&xit' >/dev/null || fail "no button E&xit" || return 1
    probe dialog 10000 >"$work/box" || fail "no confirmation" || return 1
    grep -qx 'caption|Confirm' "$work/box" && grep -qx 'text|Are you sure you want to exit?' "$work/box" &&
        grep -qx 'button|&Yes|default' "$work/box" && grep -qx 'button|Cancel|' "$work/box" &&
        grep -q '^icon|1' "$work/box" || { cat "$work/box"; fail "not the confirmation"; } || return 1
    probe answer Esc >/dev/null
    wait_until 10 no_box || fail "Esc did not close the confirmation" || return 1
    # Had the answer ended the program, its loop would take the quit before
    # the paint asked for now, and the window would go without painting.
    probe painted 20000 >/dev/null || fail "Esc ended the program" || return 1
    probe click 'E&xit' >/dev/null || fail "no button E&xit" || return 1
    probe dialog 10000 >/dev/null || return 1
    probe answer '&Yes' >/dev/null
    wait_until 10 no_box || fail "Yes did not close the confirmation" || return 1
    # The same look after Yes must see the ending, or the one above proves nothing.
    ! probe painted 20000 >/dev/null || fail "painted after Yes" || return 1
    probe wait-gone 20000 >/dev/null || fail "Yes did not end it" || return 1
    defaults_saved || fail "settings not saved"
}

case_quit_while_the_confirmation_is_open_ends_and_saves() {
    start_app || return 1
    probe click 'E&xit' >/dev/null || fail "no button E&xit" || return 1
    probe dialog 10000 >/dev/null || fail "no confirmation" || return 1
    run_program "$exe" -q >/dev/null 2>&1 </dev/null
    probe wait-gone 20000 >/dev/null || fail "still running" || return 1
    defaults_saved || fail "settings not saved"
}

# Paused, so that only the clicks switch: a check that came before the
# first click would have switched to the low scheme already, and the click
# would toggle to the high one.
case_tray_click_switches_and_double_click_shows() {
    plant_settings paused=1 || fail "settings not planted" || return 1
    start_app || return 1
    probe post 0x8002 >/dev/null
    wait_until 10 is_visible 0 || return 1
    local before
    before=$(activation_count)
    probe tray ldown lup >/dev/null || fail "no tray icon" || return 1
    wait_until 5 activations_over "$before" || fail "no switch" || return 1
    activated "$power_saver_guid" || fail "not the low scheme" || return 1
    before=$(activation_count)
    probe tray ldown lup ldbl lup >/dev/null
    wait_until 10 is_visible 1 || fail "double click did not show" || return 1
    # The tray hands the program its clicks in order: once the menu of a
    # right click made after them is open, the release that ended the
    # double click has been handled too.
    probe tray rdown rup >/dev/null
    probe menu 5000 >/dev/null || fail "no menu" || return 1
    local switched=$(($(activation_count) - before))
    probe menu-close >/dev/null
    wait_until 5 no_menu || fail "the menu stayed open" || return 1
    [ "$switched" -eq 1 ] || fail "double click switched $switched times" || return 1
    last_activation_is "$balanced_guid" || fail "not the high scheme"
}

case_load_drives_the_schemes_with_a_hold_between() {
    plant_quick_settings || return 1
    start_app || return 1
    # An idle machine first: below the low threshold, the low scheme.
    wait_until 30 activated "$power_saver_guid" || fail "no low activation while idle" || return 1
    busy_start
    wait_until 40 last_activation_is "$balanced_guid" || fail "no high activation under load" || return 1
    busy_stop
    wait_until 40 last_activation_is "$power_saver_guid" || fail "no low activation after the load" || return 1
    cp "$activations" "$out/activations.log"
    # Each scheme is held at least the minimum time (hold of 6 ticks of 500 ms).
    awk 'NR > 1 && $2 - last < 3000 { bad = 1; print "held " $2 - last " ms" } { last = $2 } END { exit bad }' \
        "$activations" || fail "a scheme was not held"
}

# Paused, the program has no timer running, so waiting would show nothing:
# the cases hand it the refresh timer's ticks themselves, each handled before
# the next, with the low scheme current and the machine busy, so that a tick
# that measured would switch to the high scheme.
ticks_while_busy() {
    busy_start
    probe ticks 10 300 >/dev/null  # the hold after a switch is 6 of them
    local status=$?
    busy_stop
    return $status
}
# The program's marker beside the low scheme's box says whether it is current;
# the activation log cannot, since a restart starts with the high one.
low_marked() { controls_show 'Static|Active|549,48,'; }
high_marked() { controls_show 'Static|Active|549,82,'; }
low_scheme_current() {
    low_marked || probe toggles 1 >/dev/null
    low_marked
}

case_pause_stops_activations_and_survives_a_restart() {
    plant_quick_settings || return 1
    start_app || return 1
    wait_until 30 activated "$power_saver_guid" || fail "no activation before the pause" || return 1
    probe click '&Pause' >/dev/null || fail "no button &Pause" || return 1
    wait_until 5 controls_show 'Static|Paused.|'  || fail "not paused" || return 1
    low_scheme_current || fail "the low scheme is not current" || return 1
    local before
    before=$(activation_count)
    ticks_while_busy || fail "the ticks were not handled" || return 1
    [ "$(activation_count)" = "$before" ] || fail "activations while paused" || return 1
    stop_app || return 1
    [ "$(reg_value paused)" = 0x1 ] || fail "pause not stored" || return 1
    start_app || return 1
    wait_until 5 controls_show 'Static|Paused.|'  || fail "not paused after restart" || return 1
    low_scheme_current || fail "the low scheme is not current after the restart" || return 1
    before=$(activation_count)
    ticks_while_busy || fail "the ticks were not handled after the restart" || return 1
    [ "$(activation_count)" = "$before" ] || fail "activations after the restart" || return 1
    # The same ticks and load once unpaused switch, or the checks above prove nothing.
    probe click '&Pause' >/dev/null || fail "no button &Pause" || return 1
    wait_until 5 checking || fail "not unpaused" || return 1
    ticks_while_busy || fail "the ticks were not handled unpaused" || return 1
    last_activation_is "$balanced_guid" || fail "no high activation from the same ticks unpaused"
}

# A key without "paused" stops the load there and brings its error box; the
# values below it are not read. Ended while the box is open, by a later copy,
# a close of the window (as taskkill asks) or a logoff, the program leaves
# the key as it was.
case_an_end_during_the_loads_error_box_keeps_the_key() {
    local way
    for way in "later copy" close logoff; do
        plant_settings lowcpu=30 highcpu=80 checkstime=1500 mintime=5000 || fail "settings not planted" ||
            return 1
        quiet_wine reg delete "$key" /v paused /f
        wine reg query "$key" >"$work/planted.reg" 2>/dev/null </dev/null || fail "no planted key" || return 1
        run_program "$exe" >>"$work/app.log" 2>&1 </dev/null &
        probe wait-window 20000 >/dev/null && probe dialog 20000 >"$work/box" || fail "$way: no error box" ||
            return 1
        grep -qx "text|Failed to get data for 'paused'" "$work/box" ||
            { cat "$work/box"; fail "$way: not the load's error"; } || return 1
        case $way in
            "later copy") quiet_program "$exe" /quit ;;
            close) probe post 0x0010 >/dev/null ;;  # WM_CLOSE
            logoff) wine wineboot -e >/dev/null 2>&1 </dev/null ;;
        esac
        probe wait-gone 20000 >/dev/null || { probe answer OK >/dev/null; fail "$way: the program did not end"; } ||
            return 1
        wine reg query "$key" >"$work/left.reg" 2>/dev/null </dev/null
        cmp -s "$work/planted.reg" "$work/left.reg" ||
            fail "$way: the key changed: $(diff "$work/planted.reg" "$work/left.reg" | tr -d '\r' | tr '\n' ' ')" ||
            return 1
    done
}

case_logoff_saves_the_settings() {
    start_app || return 1
    wine wineboot -e >/dev/null 2>&1 </dev/null
    probe wait-gone 20000 >/dev/null || fail "still running" || return 1
    defaults_saved || fail "settings not saved at logoff"
}

case_taskbar_restart_puts_the_icon_back() {
    start_app || return 1
    wait_until 5 tray_icons_are 1 || fail "no tray icon" || return 1
    probe tray-delete >/dev/null || fail "could not remove the icon" || return 1
    wait_until 5 tray_icons_are 0 || fail "the icon stayed" || return 1
    probe taskbar-created >/dev/null
    wait_until 5 tray_icons_are 1 || fail "the icon did not come back" || return 1
    # Also sent while the icon still exists: it stays one icon.
    probe taskbar-created >/dev/null
    # The broadcast is posted: a paint comes only after it has been handled.
    probe painted 10000 >/dev/null || fail "no paint after the broadcast" || return 1
    tray_icons_are 1 || fail "$(probe tray-count) icons after a second broadcast"
}

# Handle-making calls from the program's own code, seen through Wine's relay
# log of just those functions, once each switch has happened once.
case_ten_thousand_toggles_make_no_handles() {
    local relay="$work/relay.log" calls='user32.LoadImageA;user32.LoadIconA;user32.CreateIconIndirect;user32.CreateIconFromResourceEx;user32.CopyImage;user32.CopyIcon;user32.CreatePopupMenu;user32.CreateMenu;user32.CreateWindowExA;gdi32.CreateFontA;gdi32.CreateFontIndirectA;gdi32.CreateSolidBrush'
    relay_only "$calls"
    WINEDEBUG=+relay run_program "$exe" >/dev/null 2>"$relay" </dev/null &
    probe wait-window 20000 >/dev/null || fail "the window did not appear" || return 1
    wait_until 20 created || fail "creation did not finish" || return 1
    probe toggles 2 >/dev/null || fail "toggling failed" || return 1
    # What the toggles posted is handled before the paint, before the mark.
    probe painted 10000 >/dev/null || fail "no paint after the toggles" || return 1
    local mark before
    mark=$(wc -l <"$relay")
    before=$(activation_count)
    probe toggles 10000 >/dev/null || fail "toggling failed" || return 1
    probe painted 10000 >/dev/null || fail "no paint after the toggles" || return 1
    [ "$(activation_count)" -eq $((before + 10000)) ] || fail "$(( $(activation_count) - before )) switches, not 10000" || return 1
    local made
    made=$(tail -n +"$((mark + 1))" "$relay" | own_calls | grep -c .)
    relay_unlimited
    [ "$made" -eq 0 ] || { tail -n +"$((mark + 1))" "$relay" | own_calls | head -5; fail "$made handle-making calls"; } || return 1
    [ "$(own_calls <"$relay" | grep -c ':Call user32\.LoadImageA')" -gt 0 ] || fail "the relay log shows no icon loading at start: the check sees nothing"
}

# The relay lines of user32 and gdi32 calls made from the program's own code:
# those that return into its image, which stays at its preferred base
# (0x140000000 for x86_64, 0x400000 for i686).
own_calls() {
    local base size ret line
    read -r base size < <("$build_arch-w64-mingw32-objdump" -p "$exe" |
        awk '$1 == "ImageBase" { b = $2 } $1 == "SizeOfImage" { s = $2 } END { print b, s }')
    grep -E ':Call (user32|gdi32)\.' | while IFS= read -r line; do
        ret=${line##*ret=}
        [[ $ret =~ ^[0-9a-fA-F]+$ ]] || continue
        (( 0x$ret >= 0x$base && 0x$ret < 0x$base + 0x$size )) && echo "$line"
    done
}

# The Run value's data as reg prints it (the rest of its line), or nothing.
run_value() {
    wine reg query "$run_key" /v KVLPowerCtrl >"$work/reg.out" 2>/dev/null </dev/null || return 0
    tr -d '\r' <"$work/reg.out" | awk '$1 == "KVLPowerCtrl" { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'
}
run_value_is() { [ "$(run_value)" = "$1" ]; }
open_tray_menu() {
    probe tray rdown rup >/dev/null
    probe menu 5000 >/dev/null || fail "no menu"
}

case_start_with_windows_from_the_menu_writes_and_deletes_the_run_value() {
    local here
    here="\"$(winpath "$exe")\""
    start_app || return 1
    # The item that "W" underlines, twice: checked, then unchecked.
    open_tray_menu || return 1
    probe menu-key w >/dev/null
    wait_until 10 run_value_is "$here" || fail "the Run value is '$(run_value)', not $here" || return 1
    wait_until 5 no_menu || fail "the menu stayed open" || return 1
    open_tray_menu || return 1
    probe menu-key w >/dev/null
    wait_until 10 run_value_is "" || fail "the Run value stayed: $(run_value)" || return 1
    wait_until 5 no_menu || return 1
    # Written meanwhile by someone else: the menu opens with the item
    # checked, so picking it deletes the value (an item that kept its own
    # mark would write it instead).
    quiet_wine reg add "$run_key" /v KVLPowerCtrl /t REG_SZ /d '"C:\Elsewhere\KVLPowerCtrl.exe"' /f
    open_tray_menu || return 1
    probe menu-key w >/dev/null
    wait_until 10 run_value_is "" || fail "the mark did not follow the registry: $(run_value)" || return 1
    wait_until 5 no_menu || return 1
    # A value of another program file (this one moved) follows the file at the next start.
    stop_app || return 1
    quiet_wine reg add "$run_key" /v KVLPowerCtrl /t REG_SZ /d '"C:\Old place\KVLPowerCtrl.exe"' /f
    start_app || return 1
    wait_until 10 run_value_is "$here" || fail "the moved value is '$(run_value)'"
}

# The history window, which the tray menu's History opens ("H"), read from
# outside as a screen reader reads it: its title, its size at 96 DPI and the
# lines of its list, newest first. A close of its title bar only hides it:
# the program goes on, and History brings it back.
history_is() { [ "$(probe history-visible 2>/dev/null)" = "$1" ]; }
open_history() {
    open_tray_menu || return 1
    probe menu-key h >/dev/null
    probe history 10000 >"$work/history" || fail "the history window did not show" || return 1
    wait_until 5 no_menu || fail "the menu stayed open"
}
read_history() { probe history 0 >"$work/history"; }
history_lines() { sed -n 's/^line|//p' "$work/history"; }
scheme_name() {  # {GUID} -> the name the stand-in gives it
    case "$1" in
        "$power_saver_guid") echo 'Power saver' ;;
        "$balanced_guid") echo Balanced ;;
        *) echo "$1" ;;
    esac
}
# The newest line names the scheme the stand-in activated last, switched by
# the click: "12:03:04  Power saver  switched by hand".
newest_line_is_the_click() {
    local scheme
    scheme=$(scheme_name "$(tail -1 "$activations" | awk '{ print $1 }')")
    read_history && history_lines | head -1 | grep -qxE "[0-9]{2}:[0-9]{2}:[0-9]{2}  $scheme  switched by hand"
}

# Paused, so that only the clicks switch, each to the other side.
case_history_from_the_tray_menu_lists_the_switches_and_a_close_hides_it() {
    plant_settings paused=1 || fail "settings not planted" || return 1
    start_app || return 1
    ! probe history-visible >/dev/null 2>&1 || fail "a history window before it was asked for" || return 1
    open_history || return 1
    grep -qx 'title|History - Korvalune Power Control' "$work/history" &&
        grep -qx 'client|0,0,480,360' "$work/history" || { cat "$work/history"; fail "not the history window"; } ||
        return 1
    local click lines before
    for click in 1 2; do
        lines=$(history_lines | wc -l)
        before=$(activation_count)
        probe tray ldown lup >/dev/null || fail "no tray icon" || return 1
        wait_until 5 activations_over "$before" || fail "click $click switched nothing" || return 1
        wait_until 10 newest_line_is_the_click ||
            { cat "$activations"; cat "$work/history"; fail "click $click is not the newest line"; } || return 1
        [ "$(history_lines | wc -l)" -gt "$lines" ] || fail "click $click added no line" || return 1
    done
    cp "$work/history" "$out/history.txt"
    log "newest: $(history_lines | head -1)"
    probe history-close >/dev/null || fail "no history window to close" || return 1
    wait_until 10 history_is 0 || fail "the close did not hide it" || return 1
    # A destruction hides the window first: once the program has painted
    # after the close, the close is over, and the window must still be there.
    probe painted 10000 >/dev/null || fail "the close ended the program" || return 1
    history_is 0 || fail "the close destroyed it" || return 1
    is_visible 1 || fail "the close hid the main window" || return 1
    open_history || fail "History did not bring it back" || return 1
    newest_line_is_the_click || { cat "$work/history"; fail "the lines are not the same after the close"; }
}

case_quit_while_the_tray_menu_is_open_ends_and_saves() {
    start_app || return 1
    open_tray_menu || return 1
    run_program "$exe" /quit >/dev/null 2>&1 </dev/null
    probe wait-gone 20000 >/dev/null || fail "still running with its menu open" || return 1
    defaults_saved || fail "settings not saved"
}

# WM_POWERBROADCAST with PBT_APMRESUMEAUTOMATIC, then PBT_APMRESUMESUSPEND:
# one wake, as a user's wake sends it.
post_wake() { probe post 0x218 0x12 >/dev/null && probe post 0x218 0x7 >/dev/null; }

case_waking_activates_the_held_scheme_again_once() {
    plant_quick_settings || return 1
    start_app || return 1
    wait_until 30 activated "$power_saver_guid" || fail "no low activation while idle" || return 1
    local before
    before=$(activation_count)
    post_wake || return 1
    wait_until 10 activations_over "$before" || fail "no activation on waking" || return 1
    # Both messages are handled once the window has painted after them.
    probe painted 10000 >/dev/null || fail "the window did not paint" || return 1
    [ "$(activation_count)" -eq $((before + 1)) ] || fail "$(($(activation_count) - before)) activations for one wake" || return 1
    last_activation_is "$power_saver_guid" || fail "not the low scheme" || return 1
    probe click '&Pause' >/dev/null || fail "no button &Pause" || return 1
    wait_until 5 controls_show 'Static|Paused.|' || fail "not paused" || return 1
    before=$(activation_count)
    post_wake || return 1
    probe painted 10000 >/dev/null || return 1
    [ "$(activation_count)" -eq "$before" ] || fail "an activation on waking while paused"
}

# ---- power modes ----
# The stand-in offers power modes when KVL_POWRPROF_MODES says which set
# (documented or older) and logs their calls to KVL_POWRPROF_MODE_LOG, one
# line each: "{mode} ticks Function {active plan}".

best_efficiency_guid='{961cc777-2547-4f9d-8174-7d86181b8a7a}'
balanced_mode_guid='{00000000-0000-0000-0000-000000000000}'
best_performance_guid='{ded574b5-45a0-4f42-8737-46345c09c238}'
high_performance_guid='{8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c}'

mode_sets() { grep -s ' PowerSet' "$work/modes.log"; }
mode_sets_over() { [ "$(mode_sets | wc -l)" -gt "$1" ]; }
last_mode_set_is() { mode_sets | tail -1 | grep -q "^$1 "; }
tray_tip_matches() { probe tray-tip 3000 2>/dev/null | grep -qE "$1"; }
start_with_modes() {  # SET [NAME=VALUE...]: starts the program with the stand-in's modes on
    local KVL_POWRPROF_MODES=$1 KVL_POWRPROF_MODE_LOG v
    KVL_POWRPROF_MODE_LOG=$(winpath "$work/modes.log")
    export KVL_POWRPROF_MODES KVL_POWRPROF_MODE_LOG
    shift
    for v in "$@"; do
        local "${v%%=*}=${v#*=}"
        export "${v%%=*}"
    done
    rm -f "$work/modes.log"
    start_app
}

case_a_mode_picked_in_the_window_goes_on_top_of_balanced_and_is_kept() {
    local before
    plant_quick_settings paused=1 || return 1  # paused: only the click below switches
    start_with_modes documented KVL_POWRPROF_ACTIVE="$high_performance_guid" || return 1
    controls_show 'ComboBox|Power saver|' || fail "the stored low scheme is not shown" || return 1
    probe pick 0 'Power mode: Best performance' >/dev/null || fail "no such item in the low box" || return 1
    wait_until 5 controls_show 'ComboBox|Power mode: Best performance|' || fail "the pick did not show" || return 1
    [ "$(mode_sets | wc -l)" = 0 ] || fail "a mode was set before any switch" || return 1
    before=$(activation_count)
    probe tray ldown lup >/dev/null || fail "no tray icon" || return 1
    wait_until 10 mode_sets_over 1 || { cat "$work/modes.log" 2>/dev/null; fail "the mode was not set"; } || return 1
    # Balanced, from High performance, and then the mode for AC and for DC,
    # each set while Balanced was active.
    [ "$(activation_count)" -eq $((before + 1)) ] && last_activation_is "$balanced_guid" ||
        { cat "$activations"; fail "Balanced was not activated once"; } || return 1
    mode_sets | awk -v m="$best_performance_guid" -v p="$balanced_guid" '$1 != m || $4 != p { bad = 1 } END { exit bad }' &&
        mode_sets | grep -q ' PowerSetUserConfiguredACPowerMode ' &&
        mode_sets | grep -q ' PowerSetUserConfiguredDCPowerMode ' ||
        { cat "$work/modes.log"; fail "not the mode for AC and DC on top of Balanced"; } || return 1
    [ "$(probe tray-tip 3000)" = 'Paused.' ] || fail "the tooltip is '$(probe tray-tip 3000)'" || return 1
    stop_app || return 1
    [ "$(reg_value lowscheme)" = "$(guid_bytes "$best_performance_guid")" ] ||
        fail "lowscheme is $(reg_value lowscheme)" || return 1
    start_with_modes documented || return 1
    controls_show 'ComboBox|Power mode: Best performance|' || fail "the mode was not chosen again after a restart"
}

case_only_balanced_and_modes_first_run_switches_modes_by_load() {
    printf '%s Balanced\n' "$balanced_guid" >"$work/balanced.txt"
    start_with_modes older KVL_POWRPROF_SCHEMES="$(winpath "$work/balanced.txt")" || return 1
    probe controls >"$work/controls"
    grep -qF 'ComboBox|Power mode: Best power efficiency|' "$work/controls" &&
        grep -qF 'ComboBox|Power mode: Balanced|' "$work/controls" ||
        { grep ComboBox "$work/controls"; fail "not the two mode defaults"; } || return 1
    wait_until 30 last_mode_set_is "$best_efficiency_guid" ||
        { cat "$work/modes.log" 2>/dev/null; fail "no best efficiency while idle"; } || return 1
    busy_start
    wait_until 40 last_mode_set_is "$balanced_mode_guid" ||
        { busy_stop; cat "$work/modes.log"; fail "no balanced mode under load"; } || return 1
    busy_stop
    [ "$(activation_count)" = 0 ] || fail "a plan was activated, with Balanced active all along" || return 1
    tray_tip_matches '^CPU: [0-9]+%$' || fail "the tooltip is '$(probe tray-tip 3000)'" || return 1
    stop_app || return 1
    [ "$(reg_value lowscheme)" = "$(guid_bytes "$best_efficiency_guid")" ] &&
        [ "$(reg_value highscheme)" = "$(guid_bytes "$balanced_mode_guid")" ] ||
        fail "stored $(reg_value lowscheme) and $(reg_value highscheme)"
}

case_a_failed_activation_shows_in_the_tooltip() {
    plant_quick_settings || return 1
    # A plan that is not installed.
    quiet_wine reg add "$key" /v lowscheme /t REG_BINARY /d 0DD0000000000000000000000000D00D /f
    start_app || return 1
    probe tray ldown lup >/dev/null || fail "no tray icon" || return 1
    wait_until 15 tray_tip_matches '^CPU: [0-9]+% \(low scheme not activated\)$' ||
        fail "the tooltip is '$(probe tray-tip 3000)'" || return 1
    # The stand-in tells the plan in force: the marker is on the scheme that
    # stayed (Balanced, the high one), not on the one refused.
    high_marked || { probe controls | grep Active; fail "the marker is not on the scheme in force"; } || return 1
    ! low_marked || fail "the refused scheme is marked"
}

# A vendor's plan made from Balanced takes the modes as Balanced does: the
# plan stays, and the mode goes on top of it through the older overlay
# function, which takes the mode's address. The plan's personality is an
# index, as Windows keeps it (2: Balanced).
case_a_mode_on_a_vendor_plan_of_balanced_keeps_the_plan() {
    local vendor='{0000beef-1234-5678-9abc-def012345678}'
    printf '%s Power saver\n%s Balanced\n%s+2 Vendor balanced\n' \
        "$power_saver_guid" "$balanced_guid" "$vendor" >"$work/vendor.txt"
    plant_quick_settings paused=1 || return 1  # paused: only the click below switches
    start_with_modes older KVL_POWRPROF_SCHEMES="$(winpath "$work/vendor.txt")" KVL_POWRPROF_ACTIVE="$vendor" ||
        return 1
    probe pick 0 'Power mode: Best performance' >/dev/null || fail "no such item in the low box" || return 1
    wait_until 5 controls_show 'ComboBox|Power mode: Best performance|' || fail "the pick did not show" || return 1
    probe tray ldown lup >/dev/null || fail "no tray icon" || return 1
    wait_until 10 mode_sets_over 0 || { cat "$work/modes.log" 2>/dev/null; fail "the mode was not set"; } || return 1
    [ "$(mode_sets | wc -l)" = 1 ] &&
        mode_sets | awk -v m="$best_performance_guid" -v p="$vendor" \
            '$1 != m || $3 != "PowerSetActiveOverlayScheme" || $4 != p { bad = 1 } END { exit bad }' ||
        { cat "$work/modes.log"; fail "not the one overlay set on the vendor plan"; } || return 1
    [ "$(activation_count)" = 0 ] || { cat "$activations"; fail "a plan was activated"; } || return 1
    wait_until 5 controls_show 'Static|Active|549,48,' || fail "the marker did not follow the switch" || return 1
    [ "$(probe tray-tip 3000)" = 'Paused.' ] || fail "the tooltip is '$(probe tray-tip 3000)'" || return 1
    # Still answering after the call: the stack of the 32-bit program is whole.
    probe post 0x8005 >/dev/null && wait_until 10 is_visible 1 || fail "no longer answers"
}

# Where the administrator's policy sets the plan, the window and the tooltip
# say so from the start, the load is still measured and shown, the switches
# move the markers, and nothing is asked of the power library.
case_a_plan_set_by_policy_is_told_and_never_asked_for() {
    plant_quick_settings || return 1
    KVL_POWRPROF_POLICY=sets-plan start_app || return 1
    # The status line has the cause on a line of its own, the label two lines tall.
    wait_until 15 controls_show '(power plan set by policy)|16,266,' ||
        { probe controls | grep -A1 '^Static|\(Calc\|Current\)'; fail "the status line does not name the cause"; } ||
        return 1
    probe controls | grep -qE '^\(power plan set by policy\)\|16,266,[0-9]+,26$' ||
        { probe controls | grep -A1 '^Static|\(Calc\|Current\)'; fail "the status line is not two lines tall"; } ||
        return 1
    wait_until 15 tray_tip_matches '^CPU: [0-9]+% \(power plan set by policy\)$' ||
        fail "the tooltip is '$(probe tray-tip 3000)'" || return 1
    probe tray ldown lup >/dev/null || fail "no tray icon" || return 1
    wait_until 10 controls_show 'Static|Active|549,' || fail "no marker follows the click" || return 1
    [ "$(activation_count)" = 0 ] || { cat "$activations"; fail "a plan was asked for"; }
}

# Wine's own powrprof has no power modes and serves no schemes: the window
# and the switches are what they were before there were modes.
case_without_power_modes_the_window_and_switches_are_as_before() {
    WINEDLLOVERRIDES="${WINEDLLOVERRIDES//powrprof=n,b/powrprof=b}" start_with_modes documented || return 1
    probe controls >"$work/controls"
    [ "$(grep -c '^ComboBox|Select scheme|' "$work/controls")" = 2 ] ||
        { grep ComboBox "$work/controls"; fail "the boxes show a scheme"; } || return 1
    ! probe pick 0 'Power mode: Balanced' >/dev/null 2>&1 || fail "a power mode is listed" || return 1
    probe tray ldown lup >/dev/null || fail "no tray icon" || return 1
    wait_until 5 controls_show 'Static|Active|' || fail "no switch" || return 1
    tray_tip_matches '^(Calculating\.|CPU: [0-9]+%)$' || fail "the tooltip is '$(probe tray-tip 3000)'" || return 1
    [ "$(activation_count)" = 0 ] || fail "the stand-in was loaded"
}

# ---- the two sets ----
# KVL_POWRPROF_SOURCE names the stand-in's control file of the power source
# (mains, battery or none), which it tells the program of when it changes.

battery_key="$key\\Battery"
battery_value() {  # NAME -> the data of the battery set's value as reg prints it, or nothing
    wine reg query "$battery_key" /v "$1" >"$work/reg.out" 2>/dev/null </dev/null || return 0
    tr -d '\r' <"$work/reg.out" | awk -v n="$1" '$1 == n { print $3 }'
}
battery_value_is() { [ "$(battery_value "$1")" = "$2" ]; }
# Written whole and renamed over the old one, so that no reading sees half a word.
power_source_is() {
    printf '%s\n' "$1" >"$work/source.next" && mv -f "$work/source.next" "$work/source.txt"
}
# The battery set as the program saves it, with High performance for the
# low scheme and a low threshold of its own (85%), in one Wine process.
plant_battery_set() {
    local file="$work/battery.reg" bytes
    bytes=$(guid_bytes "$high_performance_guid" | sed 's/../&,/g; s/,$//')
    {
        printf 'REGEDIT4\n\n[%s]\n' "${battery_key/#HKCU/HKEY_CURRENT_USER}"
        printf '"lowcpu"=dword:%08x\n"highcpu"=dword:%08x\n' 85 95
        printf '"checkstime"=dword:%08x\n"mintime"=dword:%08x\n' 500 3000
        printf '"lowscheme"=hex:%s\n' "${bytes,,}"
        printf '"highscheme"=hex:%s\n' "$(guid_bytes "$balanced_guid" | sed 's/../&,/g; s/,$//' | tr A-F a-f)"
    } >"$file"
    quiet_wine reg import "$(winpath "$file")"
}
activations_are() { [ "$(activation_count)" -eq "$1" ]; }
# Tells the program the power source STATE and waits for the one activation
# that follows: SCHEME, the held side's scheme of the set that takes over.
source_activates() {  # STATE SCHEME
    local before
    before=$(activation_count)
    power_source_is "$1"
    wait_until 10 last_activation_is "$2" ||
        { cat "$activations"; fail "on $1 power, $2 was not activated"; } || return 1
    # What the change posted is handled before the paint.
    probe painted 10000 >/dev/null || fail "no paint after the change to $1" || return 1
    activations_are $((before + 1)) || { cat "$activations"; fail "not one activation for the change to $1"; }
}

# The thresholds high, so that a machine busy with other work still runs
# below them: the low schemes are the held side.
case_the_battery_set_takes_over_on_battery_and_the_window_edits_either() {
    plant_quick_settings lowcpu=80 highcpu=95 || return 1
    plant_battery_set || fail "battery set not planted" || return 1
    power_source_is mains
    KVL_POWRPROF_SOURCE=$(winpath "$work/source.txt") start_app || return 1
    controls_show 'ComboBox|On mains power|' || fail "no source box on a machine with a battery" || return 1
    controls_show 'Static|In use|549,16,' || fail "the mains set is not marked in use" || return 1
    # An idle machine: the mains set's low scheme.
    wait_until 30 activated "$power_saver_guid" || fail "no low activation while idle" || return 1
    source_activates battery "$high_performance_guid" || return 1
    wait_until 10 tray_tip_matches '^CPU: [0-9]+% on battery$' || fail "the tooltip is '$(probe tray-tip 3000)'" || return 1
    controls_show 'Static|In use|549,16,' && fail "the mains set shown is marked in use on battery" && return 1
    # The battery set in the window (the source box comes first among the
    # boxes): its own threshold, edited there and
    # written to its subkey at the next hide.
    probe pick 0 'On battery' >/dev/null || fail "no item On battery in the source box" || return 1
    wait_until 5 controls_show 'Static|In use|549,16,' || fail "the battery set shown is not marked in use" || return 1
    controls_show 'Static|85%|' || fail "not the battery set's threshold" || return 1
    probe slide 0 70 >/dev/null || fail "the low threshold's slider did not move" || return 1
    wait_until 5 controls_show 'Static|70%|' || fail "the slider's value is not shown" || return 1
    probe post 0x8002 >/dev/null
    wait_until 10 battery_value_is lowcpu 0x46 || fail "the battery set's lowcpu is '$(battery_value lowcpu)'" || return 1
    [ "$(reg_value lowcpu)" = 0x50 ] || fail "the mains set's lowcpu is '$(reg_value lowcpu)'" || return 1
    # The mains again: the mains set's low scheme, once (shown, so that it paints).
    probe post 0x8005 >/dev/null
    wait_until 10 is_visible 1 || fail "not shown again" || return 1
    source_activates mains "$power_saver_guid" || return 1
    wait_until 10 tray_tip_matches '^CPU: [0-9]+%$' || fail "the tooltip is '$(probe tray-tip 3000)'"
}

source_box_shown() { controls_show 'ComboBox|On mains power|' || controls_show 'ComboBox|On battery|'; }
no_source_box() { ! source_box_shown; }
# The status broadcast, which tells of a battery that comes or goes (the
# power condition stays AC, and its notification says nothing).
status_broadcast() { probe post 0x218 0xA >/dev/null; }

# A battery that comes after the start (docked, or reported late) brings the
# source box, which edits the battery set as ever; when it goes, so does the
# box. Paused: the load changes nothing.
case_a_battery_that_comes_later_brings_the_source_box() {
    plant_quick_settings paused=1 || return 1
    power_source_is none
    KVL_POWRPROF_SOURCE=$(winpath "$work/source.txt") start_app || return 1
    no_source_box || fail "a source box without a battery" || return 1
    power_source_is mains
    status_broadcast
    wait_until 10 source_box_shown || fail "no source box once a battery came" || return 1
    controls_show 'Static|In use|549,16,' || fail "the mains set is not marked in use" || return 1
    probe pick 0 'On battery' >/dev/null || fail "no item On battery in the source box" || return 1
    wait_until 5 controls_show 'ComboBox|On battery|' || fail "the pick did not show" || return 1
    probe slide 0 70 >/dev/null || fail "the low threshold's slider did not move" || return 1
    wait_until 5 controls_show 'Static|70%|' || fail "the slider's value is not shown" || return 1
    probe post 0x8002 >/dev/null
    wait_until 10 battery_value_is lowcpu 0x46 || fail "the battery set's lowcpu is '$(battery_value lowcpu)'" || return 1
    [ "$(reg_value lowcpu)" = 0x14 ] || fail "the mains set's lowcpu is '$(reg_value lowcpu)'" || return 1
    power_source_is none
    status_broadcast
    wait_until 10 no_source_box || fail "the source box stayed after the battery went"
}

# ---- the scheme in force ----
# The stand-in tells the program the active plan (GUID_ACTIVE_POWERSCHEME)
# whenever it changes, also when another program appends a line to the
# activation log; KVL_POWRPROF_REAPPLY names a plan that another program
# sets back shortly after every activation of another one.

activated_elsewhere() { echo "$1 0 elsewhere" >>"$activations"; }
status_note_is() { controls_show "$1|16,266,"; }

# Paused, so that the load switches nothing back: only the click and the
# other program's activations change the plan.
case_a_plan_changed_by_another_program_moves_the_markers_and_is_told() {
    plant_quick_settings paused=1 || return 1
    start_app || return 1
    probe tray ldown lup >/dev/null || fail "no tray icon" || return 1
    wait_until 10 low_marked || fail "no marker follows the click" || return 1
    last_activation_is "$power_saver_guid" || fail "the click did not activate the low scheme" || return 1
    ! status_note_is '(changed by another program)' || fail "told before any change" || return 1
    activated_elsewhere "$balanced_guid"
    wait_until 10 high_marked || { probe controls | grep Active; fail "the markers did not follow"; } || return 1
    low_marked && fail "the low scheme is still marked" && return 1
    wait_until 5 status_note_is '(changed by another program)' ||
        { probe controls | grep -A1 '^Static|Paused'; fail "the status line does not tell it"; } || return 1
    tray_tip_matches '^Paused\. \(changed by another program\)$' ||
        fail "the tooltip is '$(probe tray-tip 3000)'" || return 1
    # Back to the low scheme from outside: the markers follow again.
    activated_elsewhere "$power_saver_guid"
    wait_until 10 low_marked || fail "the markers did not follow back" || return 1
    high_marked && fail "the high scheme is still marked"
    [ "$(grep -c -v ' elsewhere$' "$activations")" = 1 ] || { cat "$activations"; fail "the program activated a scheme itself"; }
}

# A mode is in force only on a plan that takes modes: another program's plan
# under the mode side moves the markers and is told, and Balanced back brings
# the mode side back. Paused: only the click and the other program change
# anything.
case_another_programs_plan_under_a_mode_side_moves_the_markers_and_is_told() {
    plant_quick_settings paused=1 || return 1
    start_with_modes documented || return 1
    probe pick 0 'Power mode: Best performance' >/dev/null || fail "no such item in the low box" || return 1
    wait_until 5 controls_show 'ComboBox|Power mode: Best performance|' || fail "the pick did not show" || return 1
    probe tray ldown lup >/dev/null || fail "no tray icon" || return 1
    wait_until 10 mode_sets_over 0 || { cat "$work/modes.log" 2>/dev/null; fail "the mode was not set"; } || return 1
    wait_until 10 low_marked || fail "the marker did not follow the click" || return 1
    activated_elsewhere "$high_performance_guid"
    wait_until 10 status_note_is '(changed by another program)' ||
        { probe controls | grep -A1 '^Static|Paused'; fail "the plan under the mode was not told"; } || return 1
    ! low_marked && ! high_marked || { probe controls | grep Active; fail "a side is marked under High performance"; } ||
        return 1
    tray_tip_matches '^Paused\. \(changed by another program\)$' || fail "the tooltip is '$(probe tray-tip 3000)'" ||
        return 1
    activated_elsewhere "$balanced_guid"
    wait_until 10 low_marked || { probe controls | grep Active; fail "the mode side is not marked on Balanced"; }
}

# The program starts on the high side, which a machine busy with other work
# (a load above both thresholds) would never leave: a click switches once,
# and after each undo any load outside the thresholds (90 and 95 %) asks
# for a side again.
fight_begins() { probe tray ldown lup >/dev/null || fail "no tray icon"; }

# A power status broadcast that tells only a change of the battery's charge
# leaves a stop for a fight as it is; the mains going ends it.
case_a_charge_report_during_a_fight_stop_activates_nothing() {
    local fight='Paused: another program keeps changing the power scheme' before
    printf '%s\n' "$high_performance_guid" >"$work/reapply.txt"
    plant_quick_settings lowcpu=90 highcpu=95 || return 1
    power_source_is mains
    KVL_POWRPROF_SOURCE=$(winpath "$work/source.txt") KVL_POWRPROF_REAPPLY=$(winpath "$work/reapply.txt") \
        start_app || return 1
    fight_begins || return 1
    wait_until 60 controls_show "Static|$fight|" || { cat "$activations"; fail "the switches did not stop"; } ||
        return 1
    before=$(activation_count)
    probe post 0x218 0xA >/dev/null  # WM_POWERBROADCAST, PBT_APMPOWERSTATUSCHANGE
    probe painted 10000 >/dev/null || fail "no paint after the broadcast" || return 1
    [ "$(activation_count)" = "$before" ] || { cat "$activations"; fail "the charge report activated a scheme"; } ||
        return 1
    controls_show "Static|$fight|" && [ "$(probe tray-tip 3000)" = "$fight" ] ||
        fail "the stop ended: the tooltip is '$(probe tray-tip 3000)'" || return 1
    power_source_is battery
    wait_until 10 activations_over "$before" || fail "the mains going did not end the stop"
}

# Another program sets a plan of neither side back after each of the
# program's activations, whichever side the load asks for: after three
# undos the program stops switching and says why.
case_a_program_that_keeps_setting_its_plan_back_stops_the_switches() {
    printf '%s\n' "$high_performance_guid" >"$work/reapply.txt"
    plant_quick_settings lowcpu=90 highcpu=95 || return 1
    KVL_POWRPROF_REAPPLY=$(winpath "$work/reapply.txt") start_app || return 1
    fight_begins || return 1
    local fight='Paused: another program keeps changing the power scheme'
    wait_until 60 controls_show "Static|$fight|" ||
        { cat "$activations"; probe controls | grep -A1 '^Static|\(Calc\|Current\|Paused\)'; fail "the switches did not stop"; } ||
        return 1
    [ "$(probe tray-tip 3000)" = "$fight" ] || fail "the tooltip is '$(probe tray-tip 3000)'" || return 1
    [ "$(grep -c -v ' reapplied$' "$activations")" -ge 3 ] || { cat "$activations"; fail "fewer than three undone activations"; } || return 1
    ! low_marked && ! high_marked || { probe controls | grep Active; fail "a side is marked, with neither in force"; } ||
        return 1
    # Stopped: the load no longer switches, however the ticks go.
    local before
    before=$(activation_count)
    probe ticks 10 300 >/dev/null || fail "the ticks were not handled" || return 1
    [ "$(activation_count)" = "$before" ] || { cat "$activations"; fail "activations after the stop"; }
}

# ---- program rules ----
# A rule names a program by its file, without case on Windows, and the
# side it asks for while the program is in front or runs. The rules'
# program is a copy of the probe named RuleTarget.exe, which shows a window
# of its own and brings it to the front (probe target TITLE); the rules name
# it in small letters. The thresholds are high (90 and 95 %), so that a
# machine idle or busy with other work asks for the low side by the load,
# and the rule's high side is the rule's doing.

programs_key="$key\\Programs"
target_title='Rule target'
target_pid=
# Rules 1, 2, ... in one Wine process, each NAME:SIDE:WHEN (SIDE 0 low, 1
# high; WHEN 0 in front, 1 running).
plant_rules() {  # RULE...
    local file="$work/rules.reg" n=0 r name side when
    {
        printf 'REGEDIT4\n\n[%s]\n' "${programs_key/#HKCU/HKEY_CURRENT_USER}"
        for r in "$@"; do
            n=$((n + 1))
            IFS=: read -r name side when <<<"$r"
            printf '"%d"="%s"\n"%d side"=dword:%08x\n"%d when"=dword:%08x\n' "$n" "$name" "$n" "$side" "$n" "$when"
        done
    } >"$file"
    quiet_wine reg import "$(winpath "$file")" || fail "rules not planted"
}
start_target() {
    cp -f "$probe_exe" "$work/RuleTarget.exe" || return 1
    run_program "$work/RuleTarget.exe" target "$target_title" >>"$work/target.log" 2>&1 </dev/null &
    target_pid=$!
}
target_gone() {
    local state
    state=$(ps -o stat= -p "$target_pid" 2>/dev/null)
    [ -z "$state" ] || [[ $state == Z* ]]
}
# Closes the target's window, which ends it.
stop_target() {
    [ -n "$target_pid" ] || return 0
    probe close-window "$target_title" >/dev/null 2>&1
    wait_until 20 target_gone || kill "$target_pid" 2>/dev/null
    wait "$target_pid" 2>/dev/null
    target_pid=
}
rule_note_shows() { controls_show '(high for ruletarget.exe)|16,266,'; }
no_rule_note() { ! rule_note_shows; }
# Ticks handled while the rule or the hold decides, each before the next:
# had one switched, the count would have grown.
ticks_switch_nothing() {  # COUNT
    local before
    before=$(activation_count)
    probe ticks "$1" 50 >/dev/null || fail "the ticks were not handled" || return 1
    activations_are "$before" || { cat "$activations"; fail "the ticks switched"; }
}
plant_rule_settings() { plant_quick_settings lowcpu=90 highcpu=95 && plant_rules "$@"; }
low_by_the_load() {
    wait_until 30 last_activation_is "$power_saver_guid" || fail "no low activation by the load"
}

# The rule's side once, as soon as the window is in front, and while it
# stays there; then the program's own window in front, which is no rule's
# program: the side stays for the hold (six checks) and then the load
# decides again.
case_a_program_in_front_activates_its_rules_side_until_another_window_comes() {
    plant_rule_settings ruletarget.exe:1:0 || return 1
    start_app || return 1
    low_by_the_load || return 1
    local before
    before=$(activation_count)
    start_target || fail "the target did not start" || return 1
    wait_until 20 activations_over "$before" || fail "nothing activated with the target in front" || return 1
    last_activation_is "$balanced_guid" || { cat "$activations"; fail "not the rule's high scheme"; } || return 1
    wait_until 10 rule_note_shows || fail "the status line does not name the rule" || return 1
    ticks_switch_nothing 8 || return 1
    activations_are $((before + 1)) || { cat "$activations"; fail "not one activation for the rule"; } || return 1
    local front
    front=$(probe front main) || fail "the program's window did not come to the front" || return 1
    wait_until 10 no_rule_note || fail "the rule still decides with the program's own window in front" || return 1
    wait_until 20 last_activation_is "$power_saver_guid" ||
        { cat "$activations"; fail "the load did not decide again"; } || return 1
    activations_are $((before + 2)) || { cat "$activations"; fail "not one activation back"; } || return 1
    # Six checks of 500 ms from the change in front at the earliest (the
    # log's stamps and the probe's are the same clock).
    local back
    back=$(tail -1 "$activations" | awk '{ print $2 }')
    [ $((back - front)) -ge 2900 ] || fail "back $((back - front)) ms after the change in front, within the hold"
}

# Running: the rule's side once the program runs, whatever is in front,
# within a check or two (of 500 ms); once it ends, the load decides again
# after the hold.
case_a_running_program_activates_its_rules_side_until_it_ends() {
    plant_rule_settings ruletarget.exe:1:1 || return 1
    start_app || return 1
    low_by_the_load || return 1
    local before
    before=$(activation_count)
    start_target || fail "the target did not start" || return 1
    wait_until 20 activations_over "$before" || fail "nothing activated with the target running" || return 1
    last_activation_is "$balanced_guid" || { cat "$activations"; fail "not the rule's high scheme"; } || return 1
    wait_until 10 rule_note_shows || fail "the status line does not name the rule" || return 1
    # The program's window in front changes nothing for a running program.
    probe front main >/dev/null || fail "the program's window did not come to the front" || return 1
    ticks_switch_nothing 8 || return 1
    activations_are $((before + 1)) || { cat "$activations"; fail "not one activation for the rule"; } || return 1
    stop_target
    wait_until 10 no_rule_note || fail "the rule still decides after the program ended" || return 1
    wait_until 20 last_activation_is "$power_saver_guid" ||
        { cat "$activations"; fail "the load did not decide again"; } || return 1
    activations_are $((before + 2)) || { cat "$activations"; fail "not one activation back"; }
}

# Without a rule the program neither hooks the window in front nor lists the
# processes: Wine's relay channel, limited to those functions, shows none of
# their calls over the start and some checks. The same look with a rule of
# each kind sees both, or the first look proves nothing.
watch_calls() {  # FILE
    grep -cE ':Call [A-Za-z0-9_]+\.(SetWinEventHook|K32EnumProcesses|EnumProcesses)\(' "$1"
}
start_relayed() {  # FILE
    WINEDEBUG=+relay run_program "$exe" >/dev/null 2>"$1" </dev/null &
    probe wait-window 20000 >/dev/null || fail "the window did not appear" || return 1
    wait_until 20 created || fail "creation did not finish" || return 1
    probe ticks 4 50 >/dev/null || fail "the ticks were not handled" || return 1
    probe painted 10000 >/dev/null || fail "no paint after the ticks"
}
case_without_rules_nothing_is_hooked_or_listed() {
    relay_only 'SetWinEventHook;K32EnumProcesses;EnumProcesses'
    plant_quick_settings || return 1
    start_relayed "$work/relay-none.log" || { relay_unlimited; return 1; }
    stop_app
    plant_rules ruletarget.exe:1:0 ruletarget.exe:1:1 || { relay_unlimited; return 1; }
    start_relayed "$work/relay-rules.log" || { relay_unlimited; return 1; }
    stop_app
    relay_unlimited
    grep -q RelayInclude "$work/relay-none.log" || fail "the relay channel was not on" || return 1
    [ "$(watch_calls "$work/relay-none.log")" = 0 ] ||
        { grep -E 'SetWinEventHook|EnumProcesses' "$work/relay-none.log" | head -5; fail "called without a rule"; } ||
        return 1
    grep -qE ':Call [A-Za-z0-9_]+\.SetWinEventHook\(' "$work/relay-rules.log" ||
        fail "no hook with an in-front rule: the look sees nothing" || return 1
    # Once, for the change in front alone, with no library (out of context),
    # of every process and thread, this one's own too (no
    # WINEVENT_SKIPOWNPROCESS): min max module procedure process thread flags.
    # The 64-bit channel logs whole registers, whose upper half a 32-bit
    # argument leaves as it was.
    local hooks d='& 0xffffffff'
    hooks=$(sed -n 's/.*:Call [A-Za-z0-9_]*\.SetWinEventHook(\([0-9a-fA-F,]*\)) ret=.*/\1/p' "$work/relay-rules.log" |
        while IFS=, read -r min max module proc process thread flags; do
            printf '%x %x %x %x %x %x\n' "$((16#$min $d))" "$((16#$max $d))" "$((16#$module))" \
                "$((16#$process $d))" "$((16#$thread $d))" "$((16#$flags $d))"
        done)
    [ "$hooks" = '3 3 0 0 0 0' ] ||
        { grep SetWinEventHook "$work/relay-rules.log"; fail "not the one hook of the change in front: $hooks"; } ||
        return 1
    grep -qE ':Call [A-Za-z0-9_]+\.(K32)?EnumProcesses\(' "$work/relay-rules.log" ||
        fail "no listing with a running rule: the look sees nothing"
}

programs_is() { [ "$(probe programs-visible 2>/dev/null)" = "$1" ]; }
# The tray menu's Programs... ("R") opens the dialog of the rules, read from
# outside as a screen reader reads it: its title, its size at 96 DPI and a
# line a rule, program, side and when. Its close only hides it.
case_programs_from_the_tray_menu_opens_the_rules_dialog() {
    plant_rule_settings ruletarget.exe:1:0 Other.exe:0:1 || return 1
    start_app || return 1
    ! probe programs-visible >/dev/null 2>&1 || fail "a dialog before it was asked for" || return 1
    open_tray_menu || return 1
    probe menu-key r >/dev/null
    probe programs 10000 >"$work/programs" || fail "the programs dialog did not show" || return 1
    wait_until 5 no_menu || fail "the menu stayed open" || return 1
    cp "$work/programs" "$out/programs.txt"
    local want
    for want in 'title|Programs - Korvalune Power Control' 'client|0,0,420,300' \
        $'line|ruletarget.exe\thigh\tin front' $'line|Other.exe\tlow\trunning'; do
        grep -qxF "$want" "$work/programs" || { cat "$work/programs"; fail "no $want"; } || return 1
    done
    [ "$(grep -c '^line|' "$work/programs")" = 2 ] || { cat "$work/programs"; fail "not two rules"; } || return 1
    probe close-window 'Programs - Korvalune Power Control' >/dev/null || fail "no dialog to close" || return 1
    wait_until 10 programs_is 0 || fail "the close did not hide it" || return 1
    probe painted 10000 >/dev/null || fail "the close ended the program" || return 1
    programs_is 0 || fail "the close destroyed it"
}

# ---- runner ----

trap 'busy_stop; stop_app >/dev/null 2>&1; rm -rf "$work"' EXIT
label=e2e
[ "$build_arch" = x86_64 ] || label="e2e ($build_arch)"
run_cases "$label" "$@"
