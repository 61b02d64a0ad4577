#!/usr/bin/env bash
# The README's run command for the Windows program, as a newcomer meets it
# on a machine with no display: the program comes up on the virtual display
# the command starts, and whichever way it is ended (--quit, Ctrl+C in the
# terminal) it has saved its settings and nothing the command started is
# left running.
#
#   bash tests/e2e/run-command-test.sh
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/scripts/lib/prefix.sh"
. "$root/scripts/lib/drive.sh"
run_label="run command (Windows)"
. "$root/tests/common/run-command.sh"
unset DISPLAY
# A prefix of the test's own, which the command prepares as it does a
# newcomer's.
export KVL_WINEPREFIX="$work/prefix"
probe_exe="$root/build/x86_64/tests/e2e/probe.exe"

said() { grep -qF -- "$1" "$work/out.log"; }
# The program's status line, read on the display the command named.
probe() {
    DISPLAY=$display WINEPREFIX=$KVL_WINEPREFIX WINEDEBUG=-all "$wine64_loader" "$probe_exe" "$@" \
        2>/dev/null </dev/null | tr -d '\r'
}
created() { probe controls | grep -qE '^Static\|(Calculating\.|Current CPU Load )'; }
saved() { grep -qF '[Software\\KVLPowerCtrl]' "$KVL_WINEPREFIX/user.reg"; }

# STOP: how the program is ended once it is up.
one_run() {  # LABEL STOP...
    local label=$1
    shift
    (export "$mark" && as_from_a_terminal bash "$root/scripts/run.sh") >"$work/out.log" 2>&1 </dev/null &
    group=$!
    wait_until 300 said "stop with Ctrl+C" || fail "$label: the program was not started" || return
    display=$(sed -n 's/^run: no display here; the program runs on the virtual display \(:[0-9]*\)\.$/\1/p' \
        "$work/out.log")
    [ -n "$display" ] || fail "$label: no word of a virtual display" || return
    probe wait-window 30000 >/dev/null || fail "$label: no window on $display" || return
    wait_until 30 created || fail "$label: the creation did not finish" || return
    ! saved || fail "$label: saved before it ended" || return
    "$@"
    wait_until 30 all_gone || fail "$label: left running: $(describe)" || return
    saved || fail "$label: the settings were not saved" || return
    echo "run command (Windows): $label: saved, and everything it started ended with the program"
}
quit_copy() { bash "$root/scripts/run.sh" --quit >/dev/null 2>&1; }
interrupt() { kill -INT -- "-$group"; }
one_run "--quit" quit_copy
# The prefix stays, prepared; the settings go, so that the next save shows.
sed -i '/^\[Software\\\\KVLPowerCtrl\]/,/^$/d' "$KVL_WINEPREFIX/user.reg"
saved && fail "the settings could not be removed between the runs"
one_run "Ctrl+C" interrupt
[ "$failed" -eq 0 ]
