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
build="$root/build/x86_64"
exe="$build/KVLPowerCtrl.exe"
probe_exe="$build/tests/e2e/probe.exe"
out="$root/build/e2e"
mkdir -p "$out"
work=$(mktemp -d)
key='HKCU\Software\KVLPowerCtrl'
export KVL_POWRPROF_LOG="Z:${work//\//\\}\\activations.log"
activations="$work/activations.log"
busy_pids=()

passed=0
failed=0
failures=()

log() { echo "    $*"; }
fail() {
    log "FAILED: $*"
    return 1
}

# Wine's server and services keep inherited pipes open: outputs go to files.
probe() {
    wine "$probe_exe" "$@" >"$work/probe.out" 2>"$work/probe.err" </dev/null
    local rc=$?
    tr -d '\r' <"$work/probe.out"  # a Windows program writes CRLF
    return $rc
}

# Returns once the creation sequence has run: the window exists before its
# controls do, and the status text is set at the end of creation.
start_app() {
    wine "$exe" "$@" >>"$work/app.log" 2>&1 </dev/null &
    probe wait-window 20000 >/dev/null || fail "the window did not appear" || return 1
    wait_until 20 created || fail "creation did not finish"
}
created() { probe controls 2>/dev/null | grep -qE '^Static\|(Calculating\.|Paused\.|Current CPU Load )'; }

# Asks a running copy to end, as a second copy with an argument does.
stop_app() {
    probe wait-window 0 >/dev/null 2>&1 || return 0
    wine "$exe" /quit >/dev/null 2>&1 </dev/null
    probe wait-gone 20000 >/dev/null || fail "the program did not end"
}

reg_value() {  # NAME -> the value's data as reg prints it, or nothing
    wine reg query "$key" /v "$1" >"$work/reg.out" 2>/dev/null </dev/null || return 0
    tr -d '\r' <"$work/reg.out" | awk -v n="$1" '$1 == n { print $3 }'
}

reg_dword() { wine reg add "$key" /v "$1" /t REG_DWORD /d "$2" /f >/dev/null 2>&1 </dev/null; }

# Checks twice a second and a hold of 3 s, with the standard schemes: a
# key without the schemes would leave them all zero.
plant_quick_settings() {
    reg_dword paused 0
    reg_dword lowcpu 20
    reg_dword highcpu 75
    reg_dword checkstime 500
    reg_dword mintime 3000
    wine reg add "$key" /v lowscheme /t REG_BINARY /d 081384A14135AB4FBC81F71556F20B4A /f >/dev/null 2>&1 </dev/null
    wine reg add "$key" /v highscheme /t REG_BINARY /d 22421B3894F6F0419685FF5BB260DF2E /f >/dev/null 2>&1 </dev/null
}

wait_until() {  # SECONDS COMMAND...: polls until the command succeeds
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.3
    done
}

is_visible() { [ "$(probe visible 2>/dev/null)" = "$1" ]; }
controls_show() { probe controls 2>/dev/null | grep -qF -- "$1"; }
no_menu() { ! probe menu 0 >/dev/null 2>&1; }
stored_is() { [ "$(reg_value "$1")" = "$2" ]; }
activations_over() { [ "$(activation_count)" -gt "$1" ]; }
last_activation_is() { [ -f "$activations" ] && tail -1 "$activations" | grep -q "^$1"; }

tray_icons_are() { [ "$(probe tray-count 2>/dev/null)" = "$1" ]; }

activation_count() { [ -f "$activations" ] && wc -l <"$activations" | tr -d ' ' || echo 0; }

busy_start() {
    local n
    for n in $(seq "$(nproc)"); do
        sh -c 'while :; do :; done' &
        busy_pids+=($!)
    done
}
busy_stop() {
    # A bare `wait` would also wait for the program running in the background.
    [ ${#busy_pids[@]} -eq 0 ] && return 0
    kill "${busy_pids[@]}" 2>/dev/null
    wait "${busy_pids[@]}" 2>/dev/null
    busy_pids=()
}

reset() {
    busy_stop
    stop_app
    wine reg delete "$key" /f >/dev/null 2>&1 </dev/null
    rm -f "$activations" "$work/app.log"
}

# ---- cases ----

case_start_shows_the_window_and_its_controls() {
    start_app || return 1
    wait_until 10 controls_show 'Static|Current CPU Load ' || fail "no measurement shown"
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
    wine "$exe" >/dev/null 2>&1 </dev/null || fail "second copy failed" || return 1
    [ $((SECONDS - started)) -le 5 ] || fail "second copy did not end at once" || return 1
    wait_until 10 is_visible 1 || fail "not shown again"
}

case_argument_ends_the_running_copy_which_saves() {
    start_app || return 1
    [ -z "$(reg_value lowcpu)" ] || fail "saved before any hide" || return 1
    wine "$exe" anything >/dev/null 2>&1 </dev/null
    probe wait-gone 20000 >/dev/null || fail "still running" || return 1
    local name want
    for name in lowcpu:0x14 highcpu:0x4b checkstime:0x3e8 mintime:0xfa0 paused:0x0 \
        lowscheme:081384A14135AB4FBC81F71556F20B4A highscheme:22421B3894F6F0419685FF5BB260DF2E; do
        want=${name#*:}
        [ "$(reg_value "${name%%:*}")" = "$want" ] || fail "${name%%:*} is '$(reg_value "${name%%:*}")', not $want" || return 1
    done
}

case_argument_without_a_running_copy_ends_at_once() {
    local started=$SECONDS
    wine "$exe" x >/dev/null 2>&1 </dev/null || fail "exit code $?" || return 1
    [ $((SECONDS - started)) -le 5 ] || fail "took $((SECONDS - started)) s" || return 1
    ! probe wait-window 1500 >/dev/null 2>&1 || fail "a window appeared"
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
    probe post 0x8005 >/dev/null
    probe post 0x0112 0xF060 >/dev/null
    ! probe dialog 2000 >/dev/null || fail "the notice came again" || return 1
    stop_app || return 1
    # After a restart the window hides itself once the loop runs, and closes stay silent.
    start_app || return 1
    wait_until 10 is_visible 0 || fail "did not hide after start" || return 1
    probe post 0x8005 >/dev/null
    probe post 0x0112 0xF060 >/dev/null
    ! probe dialog 2000 >/dev/null || fail "the notice came after a restart"
}

case_other_system_command_closes_and_ends_through_shutdown() {
    start_app || return 1
    probe post 0x0112 0xF061 >/dev/null  # differs in the low bits: the standard close
    probe wait-gone 20000 >/dev/null || fail "still running" || return 1
    ! probe dialog 0 >/dev/null 2>&1 || fail "a box was shown"
    [ "$(reg_value highcpu)" = 0x4b ] || fail "settings not saved"
}

case_exit_asks_and_only_yes_ends() {
    start_app || return 1
    probe click 'E&xit' >/dev/null || fail "no button E&xit" || return 1
    probe dialog 10000 >"$work/box" || fail "no confirmation" || return 1
    grep -qx 'caption|Confirm' "$work/box" && grep -qx 'text|Are you sure you want to exit?' "$work/box" &&
        grep -qx 'button|&Yes|default' "$work/box" && grep -qx 'button|Cancel|' "$work/box" &&
        grep -q '^icon|1' "$work/box" || { cat "$work/box"; fail "not the confirmation"; } || return 1
    probe answer Esc >/dev/null
    sleep 3
    probe wait-window 0 >/dev/null || fail "Esc ended the program" || return 1
    probe click 'E&xit' >/dev/null || fail "no button E&xit" || return 1
    probe dialog 10000 >/dev/null || return 1
    probe answer '&Yes' >/dev/null
    probe wait-gone 20000 >/dev/null || fail "Yes did not end it" || return 1
    [ "$(reg_value mintime)" = 0xfa0 ] || fail "settings not saved"
}

case_quit_while_the_confirmation_is_open_ends_and_saves() {
    start_app || return 1
    probe click 'E&xit' >/dev/null || fail "no button E&xit" || return 1
    probe dialog 10000 >/dev/null || fail "no confirmation" || return 1
    wine "$exe" -q >/dev/null 2>&1 </dev/null
    probe wait-gone 20000 >/dev/null || fail "still running" || return 1
    [ "$(reg_value lowcpu)" = 0x14 ] || fail "settings not saved"
}

case_tray_click_switches_and_double_click_shows() {
    start_app || return 1
    probe post 0x8002 >/dev/null
    wait_until 10 is_visible 0 || return 1
    local before
    before=$(activation_count)
    probe tray ldown lup >/dev/null || fail "no tray icon" || return 1
    wait_until 5 activations_over "$before" || fail "no switch" || return 1
    grep -q '^{a1841308-3541-4fab-bc81-f71556f20b4a}' "$activations" || fail "not the low scheme" || return 1
    before=$(activation_count)
    probe tray ldown lup ldbl lup >/dev/null
    wait_until 10 is_visible 1 || fail "double click did not show" || return 1
    sleep 1
    [ "$(activation_count)" -eq $((before + 1)) ] || fail "double click switched $(( $(activation_count) - before )) times" || return 1
    tail -1 "$activations" | grep -q '^{381b4222-f694-41f0-9685-ff5bb260df2e}' || fail "not the high scheme" || return 1
    probe tray rdown rup >/dev/null
    probe menu 5000 >/dev/null || fail "no menu" || return 1
    probe menu-close >/dev/null
    wait_until 5 no_menu || fail "the menu stayed open"
}

case_load_drives_the_schemes_with_a_hold_between() {
    plant_quick_settings
    start_app || return 1
    # An idle machine first: below the low threshold, the low scheme.
    wait_until 30 grep -qs '^{a1841308' "$activations" || fail "no low activation while idle" || return 1
    busy_start
    wait_until 40 last_activation_is '{381b4222'  || fail "no high activation under load" || return 1
    busy_stop
    wait_until 40 last_activation_is '{a1841308'  || fail "no low activation after the load" || return 1
    cp "$activations" "$out/activations.log"
    # Each scheme is held at least the minimum time (hold of 6 ticks of 500 ms).
    awk 'NR > 1 && $2 - last < 3000 { bad = 1; print "held " $2 - last " ms" } { last = $2 } END { exit bad }' \
        "$activations" || fail "a scheme was not held"
}

case_pause_stops_activations_and_survives_a_restart() {
    plant_quick_settings
    start_app || return 1
    wait_until 30 grep -qs '^{a1841308' "$activations" || fail "no activation before the pause" || return 1
    probe click '&Pause' >/dev/null || fail "no button &Pause" || return 1
    wait_until 5 controls_show 'Static|Paused.|'  || fail "not paused" || return 1
    local before
    before=$(activation_count)
    busy_start
    sleep 6
    busy_stop
    [ "$(activation_count)" = "$before" ] || fail "activations while paused" || return 1
    stop_app || return 1
    [ "$(reg_value paused)" = 0x1 ] || fail "pause not stored" || return 1
    start_app || return 1
    wait_until 5 controls_show 'Static|Paused.|'  || fail "not paused after restart" || return 1
    busy_start
    sleep 5
    busy_stop
    [ "$(activation_count)" = "$before" ] || fail "activations after the restart"
}

case_logoff_saves_the_settings() {
    start_app || return 1
    wineboot -e >/dev/null 2>&1 </dev/null
    probe wait-gone 20000 >/dev/null || fail "still running" || return 1
    [ "$(reg_value checkstime)" = 0x3e8 ] || fail "settings not saved at logoff"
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
    sleep 1
    tray_icons_are 1 || fail "$(probe tray-count) icons after a second broadcast"
}

# Handle-making calls from the program's own code, seen through Wine's relay
# log of just those functions, once each switch has happened once.
case_ten_thousand_toggles_make_no_handles() {
    local relay="$work/relay.log" calls='user32.LoadImageA;user32.LoadIconA;user32.CreateIconIndirect;user32.CreateIconFromResourceEx;user32.CopyImage;user32.CopyIcon;user32.CreatePopupMenu;user32.CreateMenu;user32.CreateWindowExA;gdi32.CreateFontA;gdi32.CreateFontIndirectA;gdi32.CreateSolidBrush'
    wine reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ /d "$calls" /f >/dev/null 2>&1 </dev/null
    WINEDEBUG=+relay wine "$exe" >/dev/null 2>"$relay" </dev/null &
    probe wait-window 20000 >/dev/null || fail "the window did not appear" || return 1
    wait_until 20 created || fail "creation did not finish" || return 1
    probe toggles 2 >/dev/null || fail "toggling failed" || return 1
    sleep 1
    local mark before
    mark=$(wc -l <"$relay")
    before=$(activation_count)
    probe toggles 10000 >/dev/null || fail "toggling failed" || return 1
    sleep 1
    [ "$(activation_count)" -eq $((before + 10000)) ] || fail "$(( $(activation_count) - before )) switches, not 10000" || return 1
    # The program is mapped at its image base (0x140000000): its own call sites return there.
    local made
    made=$(tail -n +"$((mark + 1))" "$relay" | grep -E ':Call (user32|gdi32)\.' | grep -cE 'ret=0*14[0-9a-f]{7}\b')
    wine reg delete 'HKCU\Software\Wine\Debug' /v RelayInclude /f >/dev/null 2>&1 </dev/null
    [ "$made" -eq 0 ] || { tail -n +"$((mark + 1))" "$relay" | grep -m5 ':Call '; fail "$made handle-making calls"; } || return 1
    grep -qE ':Call user32\.LoadImageA.*ret=0*14' "$relay" || fail "the relay log shows no icon loading at start: the check sees nothing"
}

# ---- power modes ----
# Each case is whole in itself and uses only the common helpers above. The
# stand-in's power modes are switched on through the environment of the
# program's start; their calls go to a log of their own, $work/modes.log.

case_a_mode_picked_in_the_window_goes_on_top_of_balanced_and_is_kept() {
    local modes="$work/modes.log" balanced='{381b4222-f694-41f0-9685-ff5bb260df2e}'
    local best='{ded574b5-45a0-4f42-8737-46345c09c238}' before
    rm -f "$modes"
    _sets() { grep -s ' PowerSet' "$work/modes.log"; }
    _sets_over() { [ "$(_sets | wc -l)" -gt "$1" ]; }
    _shows() { probe controls 2>/dev/null | grep -qF -- "$1"; }
    plant_quick_settings
    wine reg add "$key" /v paused /t REG_DWORD /d 1 /f >/dev/null 2>&1 </dev/null  # only the click below switches
    KVL_POWRPROF_MODES=documented KVL_POWRPROF_MODE_LOG="Z:${work//\//\\}\\modes.log" \
        KVL_POWRPROF_ACTIVE='{8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c}' start_app || return 1
    _shows 'ComboBox|Power saver|' || { echo "    FAILED: the stored low scheme is not shown"; return 1; }
    probe pick 0 'Power mode: Best performance' >/dev/null || { echo "    FAILED: no such item in the low box"; return 1; }
    wait_until 5 _shows 'ComboBox|Power mode: Best performance|' || { echo "    FAILED: the pick did not show"; return 1; }
    [ "$(_sets | wc -l)" = 0 ] || { echo "    FAILED: a mode was set before any switch"; return 1; }
    before=$(activation_count)
    probe tray ldown lup >/dev/null || { echo "    FAILED: no tray icon"; return 1; }
    wait_until 10 _sets_over 1 || { echo "    FAILED: the mode was not set"; cat "$modes" 2>/dev/null; return 1; }
    # Balanced, from High performance, and then the mode for AC and for DC,
    # each set while Balanced was active.
    [ "$(activation_count)" -eq $((before + 1)) ] && tail -1 "$activations" | grep -q "^$balanced " ||
        { echo "    FAILED: Balanced was not activated once"; cat "$activations"; return 1; }
    _sets | awk -v m="$best" -v p="$balanced" '$1 != m || $4 != p { bad = 1 } END { exit bad }' &&
        _sets | grep -q ' PowerSetUserConfiguredACPowerMode ' && _sets | grep -q ' PowerSetUserConfiguredDCPowerMode ' ||
        { echo "    FAILED: not the mode for AC and DC on top of Balanced"; cat "$modes"; return 1; }
    [ "$(probe tray-tip 3000)" = 'Paused.' ] || { echo "    FAILED: the tooltip is '$(probe tray-tip 3000)'"; return 1; }
    stop_app || return 1
    [ "$(reg_value lowscheme)" = B574D5DEA045424F873746345C09C238 ] ||
        { echo "    FAILED: lowscheme is $(reg_value lowscheme)"; return 1; }
    KVL_POWRPROF_MODES=documented start_app || return 1
    _shows 'ComboBox|Power mode: Best performance|' ||
        { echo "    FAILED: the mode was not chosen again after a restart"; return 1; }
}

case_only_balanced_and_modes_first_run_switches_modes_by_load() {
    local modes="$work/modes.log" busy=() n rc=0
    rm -f "$modes"
    printf '{381b4222-f694-41f0-9685-ff5bb260df2e} Balanced\n' >"$work/balanced.txt"
    _last_set_is() { grep -s ' PowerSetActiveOverlayScheme ' "$work/modes.log" | tail -1 | grep -q "^$1 "; }
    KVL_POWRPROF_SCHEMES="Z:${work//\//\\}\\balanced.txt" KVL_POWRPROF_MODES=older \
        KVL_POWRPROF_MODE_LOG="Z:${work//\//\\}\\modes.log" start_app || return 1
    probe controls >"$work/controls"
    grep -qF 'ComboBox|Power mode: Best power efficiency|' "$work/controls" &&
        grep -qF 'ComboBox|Power mode: Balanced|' "$work/controls" ||
        { echo "    FAILED: not the two mode defaults"; grep ComboBox "$work/controls"; return 1; }
    wait_until 30 _last_set_is '{961cc777-2547-4f9d-8174-7d86181b8a7a}' ||
        { echo "    FAILED: no best efficiency while idle"; cat "$modes" 2>/dev/null; return 1; }
    for n in $(seq "$(nproc)"); do
        sh -c 'while :; do :; done' &
        busy+=($!)
    done
    wait_until 40 _last_set_is '{00000000-0000-0000-0000-000000000000}' ||
        { echo "    FAILED: no balanced mode under load"; cat "$modes"; rc=1; }
    kill "${busy[@]}" 2>/dev/null
    wait "${busy[@]}" 2>/dev/null
    [ $rc = 0 ] || return 1
    [ "$(activation_count)" = 0 ] || { echo "    FAILED: a plan was activated, with Balanced active all along"; return 1; }
    probe tray-tip 3000 | grep -qE '^CPU: [0-9]+%$' || { echo "    FAILED: the tooltip is '$(probe tray-tip 3000)'"; return 1; }
    stop_app || return 1
    [ "$(reg_value lowscheme)" = 77C71C9647259D4F81747D86181B8A7A ] &&
        [ "$(reg_value highscheme)" = 00000000000000000000000000000000 ] ||
        { echo "    FAILED: stored $(reg_value lowscheme) and $(reg_value highscheme)"; return 1; }
}

case_a_failed_activation_shows_in_the_tooltip() {
    _tip_is() { probe tray-tip 3000 2>/dev/null | grep -qE "$1"; }
    plant_quick_settings
    # A plan that is not installed.
    wine reg add "$key" /v lowscheme /t REG_BINARY /d 0DD0000000000000000000000000D00D /f >/dev/null 2>&1 </dev/null
    start_app || return 1
    probe tray ldown lup >/dev/null || { echo "    FAILED: no tray icon"; return 1; }
    wait_until 15 _tip_is '^CPU: [0-9]+% \(low scheme not activated\)$' ||
        { echo "    FAILED: the tooltip is '$(probe tray-tip 3000)'"; return 1; }
    probe controls | grep -q '^Static|Active|' || { echo "    FAILED: the marker did not follow the switch"; return 1; }
}

# Wine's own powrprof has no power modes and serves no schemes: the window
# and the switches are what they were before there were modes.
case_without_power_modes_the_window_and_switches_are_as_before() {
    _switched() { probe controls 2>/dev/null | grep -q '^Static|Active|'; }
    WINEDLLOVERRIDES="${WINEDLLOVERRIDES//powrprof=n,b/powrprof=b}" KVL_POWRPROF_MODES=documented start_app || return 1
    probe controls >"$work/controls"
    [ "$(grep -c '^ComboBox|Select scheme|' "$work/controls")" = 2 ] ||
        { echo "    FAILED: the boxes show a scheme"; grep ComboBox "$work/controls"; return 1; }
    ! probe pick 0 'Power mode: Balanced' >/dev/null 2>&1 || { echo "    FAILED: a power mode is listed"; return 1; }
    probe tray ldown lup >/dev/null || { echo "    FAILED: no tray icon"; return 1; }
    wait_until 5 _switched || { echo "    FAILED: no switch"; return 1; }
    probe tray-tip 3000 | grep -qE '^(Calculating\.|CPU: [0-9]+%)$' ||
        { echo "    FAILED: the tooltip is '$(probe tray-tip 3000)'"; return 1; }
    [ "$(activation_count)" = 0 ] || { echo "    FAILED: the stand-in was loaded"; return 1; }
}

# ---- runner ----

cases=("$@")
[ ${#cases[@]} -gt 0 ] || mapfile -t cases < <(declare -F | awk '{ print $3 }' | grep '^case_')
trap 'busy_stop; stop_app >/dev/null 2>&1; rm -rf "$work"' EXIT
for c in "${cases[@]}"; do
    c=${c#case_}
    echo "e2e: ${c//_/ }"
    reset
    if "case_$c"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        failures+=("$c")
        [ -f "$work/app.log" ] && tail -5 "$work/app.log"
    fi
done
reset
for c in ${failures[@]+"${failures[@]}"}; do echo "e2e: FAILED ${c//_/ }"; done
echo "e2e: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
