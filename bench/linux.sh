#!/usr/bin/env bash
# The Linux program's figures under Xvfb with a tray host, against JobQtTray
# (the floor: a tray that reads /proc/stat each second and sets the tooltip
# when the rounded load changes) and BareQtTray (a tray doing nothing) in the
# same run: CPU time and wakeups waiting hidden, memory, threads. Appends
# "linux.NAME.FIGURE VALUE" lines to RESULTS. Run on a private system bus
# with Debian's daemon, as the end-to-end tests do:
#
#   bash tests/linux/with-system-bus.sh bash bench/linux.sh RESULTS
#
# KVL_BENCH_WINDOW  seconds of the window (60); KVL_BENCH_SETTLE  seconds before it (10)
# Then the program once with one rule for a program in front (program-front)
# and once with one for a running program (program-running).
# KVL_BENCH_ROUNDS  interleaved rounds of the program and JobQtTray (2): a
#                   window of each per round, in turn program first and job
#                   first, so that what else the machine does weighs on both;
#                   the first round's figures are also the plain keys; the bare
#                   tray is measured once, after them
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/lib/prefix.sh"
. "$root/scripts/lib/display.sh"
. "$root/scripts/lib/drive.sh"
. "$root/scripts/lib/desktop.sh"
. "$root/bench/proc.sh"
results=${1:?usage: linux.sh RESULTS}
window=${KVL_BENCH_WINDOW:-60}
settle=${KVL_BENCH_SETTLE:-10}
rounds=${KVL_BENCH_ROUNDS:-2}
work=$(mktemp -d)
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME/KVLPowerCtrl"
chmod 700 "$XDG_RUNTIME_DIR"
trap 'kill ${desktop_pids[@]+"${desktop_pids[@]}"} ${display_pid:-} 2>/dev/null; rm -rf "$work"' EXIT

put() { echo "linux.$1 $2" >>"$results"; }
start_desktop "$work" || exit 1
start_bus_services "$work" || exit 1

# The notice was shown before: the program hides its window as it starts,
# as it does at every logon after the first.
cat >"$XDG_CONFIG_HOME/KVLPowerCtrl/settings.ini" <<'INI'
[Software\KVLPowerCtrl]
"MShown"="yes"
"paused"=dword:00000000
"lowcpu"=dword:00000014
"highcpu"=dword:0000004b
"checkstime"=dword:000003e8
"mintime"=dword:00000fa0
"lowscheme"=hex:08,13,84,a1,41,35,ab,4f,bc,81,f7,15,56,f2,0b,4a
"highscheme"=hex:22,42,1b,38,94,f6,f0,41,96,85,ff,5b,b2,60,df,2e
INI

measure() {  # NAME EXECUTABLE [ROUND]
    local name=$1 round=${3:-1} pid t0 c0 w0 t1 c1 w1
    "$2" >"$work/$name.log" 2>&1 </dev/null &
    pid=$!
    desktop_pids+=("$pid")
    sleep "$settle"
    kill -0 "$pid" 2>/dev/null || { say "$name ended early"; return 1; }
    t0=$(now_ns) c0=$(cpu_ns "$pid") w0=$(switches_of "$pid")
    sleep "$window"
    t1=$(now_ns) c1=$(cpu_ns "$pid") w1=$(switches_of "$pid")
    if [ "$round" = 1 ]; then
        put "$name.wait.cpu_ns" $((c1 - c0))
        put "$name.wait.ns" $((t1 - t0))
        put "$name.wait.switches" $((w1 - w0))
        put "$name.anon_kb" "$(status_kb "$pid" RssAnon)"
        put "$name.hwm_kb" "$(status_kb "$pid" VmHWM)"
        put "$name.threads" "$(threads_of "$pid" | wc -l)"
    fi
    put "$name.round.$round.wait.cpu_ns" $((c1 - c0))
    put "$name.round.$round.wait.ns" $((t1 - t0))
    put "$name.round.$round.wait.switches" $((w1 - w0))
    kill "$pid"
    wait "$pid" 2>/dev/null || true  # ended by the signal, as meant
}

put rounds "$rounds"
for round in $(seq "$rounds"); do
    if [ $((round % 2)) = 1 ]; then
        measure program "$root/build/linux/KVLPowerCtrl" "$round"
        measure job "$root/build/linux/bench/linux/JobQtTray" "$round"
    else
        measure job "$root/build/linux/bench/linux/JobQtTray" "$round"
        measure program "$root/build/linux/KVLPowerCtrl" "$round"
    fi
done
measure bare "$root/build/linux/bench/linux/BareQtTray"

# One program rule, for a program that never runs here, so that the figure is
# what following the window in front (WHEN 0) or looking at the processes
# once a check (WHEN 1) costs; each once, after the rest.
settings=$XDG_CONFIG_HOME/KVLPowerCtrl/settings.ini
cp "$settings" "$work/settings.plain"
for rule in front:0 running:1; do
    cp "$work/settings.plain" "$settings"
    printf '\n[Software\\KVLPowerCtrl\\Programs]\n"1"="kvl-bench-absent"\n"1 side"=dword:00000001\n"1 when"=dword:%08x\n' \
        "${rule#*:}" >>"$settings"
    measure "program-${rule%%:*}" "$root/build/linux/KVLPowerCtrl"
done
cp "$work/settings.plain" "$settings"
