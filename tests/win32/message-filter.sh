#!/usr/bin/env bash
# The window shell lets through to a window started elevated, from processes
# that are not, exactly the messages its description says other processes
# send and the shell's "TaskbarCreated". Wine has no integrity levels and its
# ChangeWindowMessageFilterEx does nothing, so the calls themselves are
# checked: MessageFilterProbe.exe builds the window under Wine's relay
# channel restricted to that one function, which logs every call with its
# arguments. Run inside a prefix of its own (scripts/wine-env.sh, as ctest is).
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
"$loader" reg add "$key" /v RelayInclude /t REG_SZ /d user32.ChangeWindowMessageFilterEx /f \
    >/dev/null 2>&1 </dev/null
if ! WINEDEBUG=+relay "$loader" "$probe" >"$work/out" 2>"$work/relay.log" </dev/null; then
    echo "message-filter: the probe did not build its window" >&2
    exit 1
fi
read -r window taskbar_created <"$work/out" || true
if [ -z "${taskbar_created:-}" ]; then
    echo "message-filter: no window from the probe: $(cat "$work/out")" >&2
    exit 1
fi
if ! grep -q RelayInclude "$work/relay.log"; then
    echo "message-filter: the relay channel was not on" >&2
    exit 1
fi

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
if [ "$got" != "$expected" ]; then
    echo "message-filter: calls of ChangeWindowMessageFilterEx (window message action info):" >&2
    echo "${got:-<none>}" | sed 's/^/  got      /' >&2
    echo "$expected" | sed 's/^/  expected /' >&2
    exit 1
fi
echo "message-filter: $(echo "$got" | wc -l) messages allowed on window $window, as described"
