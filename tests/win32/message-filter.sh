#!/usr/bin/env bash
# Two of the window shell's calls of user32 that do nothing under Wine, so
# that only the calls themselves can be checked: MessageFilterProbe.exe
# builds the window under Wine's relay channel restricted to these
# functions, which logs every call with its arguments and its result. Run
# inside a prefix of its own (scripts/wine-env.sh, as ctest is).
#
# - The messages a window started elevated takes from processes that are
#   not (ChangeWindowMessageFilterEx): exactly those its description says
#   other processes send, and the shell's "TaskbarCreated". Wine has no
#   integrity levels.
# - The window's registration for the power source and the active plan
#   (RegisterPowerSettingNotification), where powrprof cannot call back:
#   without a power library that has the functions, and with the stand-in
#   refusing callbacks as a system before Windows 8 does, but not where the
#   stand-in calls back; each registration undone before the window goes.
#   Wine's user32 takes the registration and sends nothing.
#
#   bash tests/win32/message-filter.sh LOADER PROBE
set -euo pipefail

loader=${1:?usage: message-filter.sh LOADER PROBE}
probe=${2:?usage: message-filter.sh LOADER PROBE}
key='HKCU\Software\Wine\Debug'
work=$(mktemp -d)
cleanup() {
    "$loader" reg delete "$key" /v RelayInclude /f >/dev/null 2>&1 </dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The channel reads the functions to log when a process starts.
"$loader" reg add "$key" /v RelayInclude /t REG_SZ \
    /d 'user32.ChangeWindowMessageFilterEx;user32.RegisterPowerSettingNotification;user32.UnregisterPowerSettingNotification;user32.DestroyWindow' \
    /f >/dev/null 2>&1 </dev/null

# Runs the probe with ARGS under the channel; sets window and taskbar_created.
run_probe() {  # ARGS...
    if ! WINEDEBUG=+relay "$loader" "$probe" "$@" >"$work/out" 2>"$work/relay.log" </dev/null; then
        echo "message-filter: the probe did not build its window ($*)" >&2
        exit 1
    fi
    window='' taskbar_created=''
    read -r window taskbar_created <"$work/out" || true
    if [ -z "${taskbar_created:-}" ]; then
        echo "message-filter: no window from the probe: $(cat "$work/out")" >&2
        exit 1
    fi
    if ! grep -q RelayInclude "$work/relay.log"; then
        echo "message-filter: the relay channel was not on" >&2
        exit 1
    fi
}

# Shows what differs and fails.
compare() {  # WHAT GOT EXPECTED
    [ "$2" = "$3" ] && return 0
    echo "message-filter: $1:" >&2
    echo "${2:-<none>}" | sed 's/^/  got      /' >&2
    echo "${3:-<none>}" | sed 's/^/  expected /' >&2
    exit 1
}

# ---- the messages from other processes ----

run_probe
# "Call user32.ChangeWindowMessageFilterEx(window,message,action,info) ret=...",
# each number as the call's hexadecimal argument.
got=$(sed -n 's/.*Call user32\.ChangeWindowMessageFilterEx(\([0-9a-fA-F,]*\)) ret=.*/\1/p' "$work/relay.log" |
    while IFS=, read -r w m a i; do
        printf '%x %x %x %x\n' "$((16#$w))" "$((16#$m))" "$((16#$a))" "$((16#$i))"
    done)
# The probe's description: private messages 0x8004 to 0x8006, of which other
# processes send 0x8004 and 0x8005; each allowed (MSGFLT_ALLOW, 1) with no
# information asked back.
expected=$(for message in 8004 8005 "$taskbar_created"; do
    printf '%x %x 1 0\n' "$((16#$window))" "$((16#$message))"
done)
compare "calls of ChangeWindowMessageFilterEx (window message action info)" "$got" "$expected"
echo "message-filter: $(echo "$got" | wc -l) messages allowed on window $window, as described"

# ---- the window's registration for the power settings ----

# In the log's order: "register WINDOW FLAGS" and the handle it returned,
# "unregister HANDLE", and "destroy WINDOW" for the probe's window; the
# setting's address, which the channel shows, is left out. Hexadecimal
# without leading zeros.
registrations() {
    local line args destroyed
    destroyed=$(printf '%x' "$((16#$window))")
    while IFS= read -r line; do
        if [[ $line =~ Call\ user32\.RegisterPowerSettingNotification\(([0-9a-fA-F]+),[0-9a-fA-F]+,([0-9a-fA-F]+)\) ]]; then
            printf 'register %x %x\n' "$((16#${BASH_REMATCH[1]}))" "$((16#${BASH_REMATCH[2]}))"
        elif [[ $line =~ Ret\ +user32\.RegisterPowerSettingNotification\(\)\ retval=([0-9a-fA-F]+) ]]; then
            printf 'returned %x\n' "$((16#${BASH_REMATCH[1]}))"
        elif [[ $line =~ Call\ user32\.UnregisterPowerSettingNotification\(([0-9a-fA-F]+)\) ]]; then
            printf 'unregister %x\n' "$((16#${BASH_REMATCH[1]}))"
        elif [[ $line =~ Call\ user32\.DestroyWindow\(([0-9a-fA-F]+)\) ]]; then
            args=$(printf '%x' "$((16#${BASH_REMATCH[1]}))")
            if [ "$args" = "$destroyed" ]; then echo "destroy $args"; fi
        fi
    done <"$work/relay.log"
}
# The settings each registration named, as Wine's stub traces them (the
# channel shows only their address).
settings() {
    sed -n 's/.*RegisterPowerSettingNotification ([0-9A-Fa-f]*,\({[0-9a-f-]*}\),.*/\1/p' "$work/relay.log"
}

source_setting='{5d3e9a59-e9d5-4b00-a6bd-ff34ff516548}'  # GUID_ACDC_POWER_SOURCE
plan_setting='{31f9f286-5084-42fe-b720-2b0264993763}'    # GUID_ACTIVE_POWERSCHEME

# The log of the last run, for NAME: whether the window registered (yes|no).
check_registrations() {  # NAME yes|no
    local got expected handles w
    got=$(registrations)
    w=$(printf '%x' "$((16#$window))")
    if [ "$2" = yes ]; then
        # The source's, then the plan's, each with the window and
        # DEVICE_NOTIFY_WINDOW_HANDLE (0); undone, in the same order, before
        # the window goes.
        handles=$(sed -n 's/^returned //p' <<<"$got")
        expected=$(
            for handle in $handles; do printf 'register %s 0\nreturned %s\n' "$w" "$handle"; done
            for handle in $handles; do echo "unregister $handle"; done
            echo "destroy $w"
        )
        [ "$(wc -w <<<"$handles")" = 2 ] || compare "$1: the handles returned" "$handles" "<two>"
        compare "$1: the window's registrations" "$got" "$expected"
        compare "$1: the settings registered" "$(settings)" "$(printf '%s\n' "$source_setting" "$plan_setting")"
    else
        compare "$1: the window's registrations" "$got" "destroy $w"
    fi
    echo "message-filter: $1: the window registered for the power settings: $2"
}

# The run above loaded no power library.
check_registrations "without powrprof" yes
KVL_POWRPROF_CALLBACKS=refused run_probe powrprof
check_registrations "powrprof refusing callbacks" yes
run_probe powrprof
check_registrations "powrprof calling back" no
