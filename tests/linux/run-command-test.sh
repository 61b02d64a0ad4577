#!/usr/bin/env bash
# The README's run command for the Linux program, as a newcomer meets it on
# a machine with no display and no power profiles daemon: it says that it
# brought its own, the program comes up, and whichever way the program ends
# (--quit, Ctrl+C) nothing the command started is left running.
#
#   bash tests/linux/run-command-test.sh
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/scripts/lib/drive.sh"
run_label="run command"
. "$root/tests/common/run-command.sh"
unset DISPLAY DBUS_SYSTEM_BUS_ADDRESS DBUS_SESSION_BUS_ADDRESS
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"

answers() { [ -S "$XDG_RUNTIME_DIR/KVLPowerCtrl.socket" ]; }
# The display server if it is in the command's process group, which a
# terminal's Ctrl+C reaches: the server ends at once on that signal, and
# would take the program's connection with it before the program has saved.
display_in_group() {
    local p
    for p in $(started); do
        [ "$(cat "/proc/$p/comm" 2>/dev/null)" = Xvfb ] &&
            [ "$(ps -o pgid= -p "$p" 2>/dev/null | tr -d ' ')" = "$group" ] && echo "$p"
    done
    return 0
}

# STOP: how the program is ended once it is up.
one_run() {  # LABEL STOP...
    local label=$1
    shift
    rm -rf "$XDG_CONFIG_HOME"
    (export "$mark" && as_from_a_terminal bash "$root/scripts/run.sh" --linux) >"$work/out.log" 2>&1 </dev/null &
    group=$!
    wait_until 120 answers || fail "$label: the program did not come up" || return
    grep -q "no power profiles daemon answers" "$work/out.log" || fail "$label: no word of a private daemon" || return
    "$@"
    wait_until 20 all_gone || fail "$label: left running: $(describe)" || return
    [ -f "$XDG_CONFIG_HOME/KVLPowerCtrl/settings.ini" ] || fail "$label: the settings were not saved" || return
    echo "run command: $label: everything it started ended with the program"
}
quit_copy() { bash "$root/scripts/run.sh" --linux --quit >/dev/null 2>&1; }
interrupt() {
    [ -z "$(display_in_group)" ] || fail "Ctrl+C: it reaches the display server too"
    kill -INT -- "-$group"
}
one_run "--quit" quit_copy
one_run "Ctrl+C" interrupt
[ "$failed" -eq 0 ]
