#!/usr/bin/env bash
# The benchmark's steps that run under Wine, one step a call, inside
# scripts/wine-env.sh (a fresh prefix, a display, the stand-in power library):
#
#   KVL_WINE_XVFB=1 bash scripts/wine-env.sh bash bench/wine.sh STEP OUT
#
#   tray-program  KVLPowerCtrl hidden: 60 s waiting, then 60 s of one tray click a second
#   tray-bare     the same for bench/win32/BareTray.exe
#   tray-job      the same for bench/win32/JobTray.exe, the bare tray doing the job's least each tick
#   tray-program-front    KVLPowerCtrl as tray-program, with one rule for a program in front
#   tray-program-running  the same with one rule for a running program
#   start         start to visible window, KVLPowerCtrl, FormWindow and BareWindow in turn
#   relay         the timers and threads KVLPowerCtrl asks the system for
#   toggles       ten thousand clicks sent to the tray callback, the memory meanwhile
#
# Each step appends its samples to OUT as "name value" lines; bench/figures.py
# makes the figures of them. Figures about a process are read on the Linux
# side, from the /proc entry of the Wine process that runs the executable.
set -uo pipefail

step=${1:?usage: wine.sh STEP OUT}
out=${2:?usage: wine.sh STEP OUT}
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/lib/prefix.sh"
. "$root/scripts/lib/program.sh"
bench_bin="$build/bench/win32"
settle=${KVL_BENCH_SETTLE:-10}
window=${KVL_BENCH_WINDOW:-60}
program_session "$(mktemp -d)"
# The stand-in library's watch of its files (a thread reading them every
# quarter second, for the end-to-end cases' outside changes) is the test's,
# not the program's: Windows tells through its own services. Here no thread
# watches, so what is measured is the program.
export KVL_POWRPROF_WATCH=none
trap 'rm -rf "$work"' EXIT

emit() { echo "$1 $2" >>"$out"; }
note() { echo "  $step: $*" >&2; }

# The standard settings with the notice already shown: the program hides
# itself once its loop runs and reads no default, so it shows no box.
plant_standard_settings() { plant_settings MShown=yes || note "settings not planted"; }

# One program rule, for a program that never runs here, so that the figure is
# what following the window in front (WHEN 0) or looking at the processes
# once a check (WHEN 1) costs.
plant_rule() {  # WHEN
    local file="$work/rule.reg"
    printf 'REGEDIT4\n\n[%s\\Programs]\n"1"="kvl-bench-absent.exe"\n"1 side"=dword:00000001\n"1 when"=dword:%08x\n' \
        "${key/#HKCU/HKEY_CURRENT_USER}" "$1" >"$file"
    quiet_wine reg import "$(winpath "$file")" || note "rule not planted"
}

# The Wine process of an executable: the one that Wine named after it and
# that runs in this prefix (other copies may run in other prefixes on the
# machine). Wine gives the process the executable's name, which the kernel
# keeps to 15 bytes; its arguments would not do, since under emulation the
# first one is the emulator and the launching shells name the file too.
find_pid() {  # BASENAME SECONDS
    local name=${1:0:15} deadline=$((SECONDS + $2)) p comm
    while [ $SECONDS -le $deadline ]; do
        for p in /proc/[0-9]*; do
            # Processes come and go meanwhile.
            read -r comm 2>/dev/null <"$p/comm" || continue
            [ "$comm" = "$name" ] || continue
            tr '\0' '\n' 2>/dev/null <"$p/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX" || continue
            echo "${p#/proc/}"
            return 0
        done
        sleep 0.2
    done
    return 1
}

. "$(dirname "${BASH_SOURCE[0]}")/proc.sh"  # cpu_ns, threads_of, status_kb, now_ns

# ---- steps ----

# Two windows on one running copy: waiting, then one click a second. The
# bare program gets the same clicks on its own icon.
step_tray() {  # NAME EXE
    local name=$1 app=$2 pid t0 t1 t2 c0 c1 c2 a0 a1 a2 tids0 tids1 tids2 gone clicker
    case $name in
        program) plant_standard_settings ;;
        program-front) plant_standard_settings && plant_rule 0 ;;
        program-running) plant_standard_settings && plant_rule 1 ;;
    esac
    run_program "$app" >>"$work/app.log" 2>&1 </dev/null &
    pid=$(find_pid "$(basename "$app")" 30) || { note "no process for $app"; return 1; }
    sleep "$settle"
    kill -0 "$pid" 2>/dev/null || { note "$app ended during the settle time"; return 1; }

    a0=$(activation_count) tids0=$(threads_of "$pid") t0=$(now_ns) c0=$(cpu_ns "$pid")
    sleep "$window"
    c1=$(cpu_ns "$pid") t1=$(now_ns) tids1=$(threads_of "$pid") a1=$(activation_count)
    emit "tray.$name.wait.hwm_kb" "$(status_kb "$pid" VmHWM)"
    emit "tray.$name.wait.anon_kb" "$(status_kb "$pid" RssAnon)"

    # Launching the clicker costs the clicker, not the program.
    run_program "$probe_exe" tray-clicks "$window" 1000 >"$work/clicks.out" 2>&1 </dev/null &
    clicker=$!
    sleep "$window"
    c2=$(cpu_ns "$pid") t2=$(now_ns) tids2=$(threads_of "$pid") a2=$(activation_count)
    wait "$clicker"
    emit "tray.$name.clicker_status" "$?"
    emit "tray.$name.switch.hwm_kb" "$(status_kb "$pid" VmHWM)"
    emit "tray.$name.switch.anon_kb" "$(status_kb "$pid" RssAnon)"

    emit "tray.$name.wait.cpu_ns" $((c1 - c0))
    emit "tray.$name.wait.ns" $((t1 - t0))
    emit "tray.$name.switch.cpu_ns" $((c2 - c1))
    emit "tray.$name.switch.ns" $((t2 - t1))
    # A thread that ended inside a window took its time in that window along.
    gone=$(comm -23 <(echo "$tids0") <(echo "$tids1") | grep -c . || true)
    emit "tray.$name.wait.threads_ended" "$gone"
    gone=$(comm -23 <(echo "$tids1") <(echo "$tids2") | grep -c . || true)
    emit "tray.$name.switch.threads_ended" "$gone"
    emit "tray.$name.threads" "$(echo "$tids2" | grep -c .)"
    emit "tray.$name.wait.activations" $((a1 - a0))
    emit "tray.$name.switch.activations" $((a2 - a1))
}

step_start() {
    # One round more than is counted: the first start of each loads what
    # the later ones find cached.
    run_program "$bench_bin/StartWatch.exe" "${KVL_BENCH_START_ROUNDS:-6}" 'Software\KVLPowerCtrl' \
        "$(winpath "$exe")" 0x8004 "$(winpath "$bench_bin/FormWindow.exe")" 0x10 \
        "$(winpath "$bench_bin/BareWindow.exe")" 0x10 \
        >"$work/start.out" 2>"$work/start.err" </dev/null
    local status=$?
    emit start.status "$status"
    [ "$status" -eq 0 ] || tail -5 "$work/start.err" >&2
    tr -d '\r' <"$work/start.out" | awk '{ print "start." $1 "." $2, $3; print "start." $1 "." $2 ".end", $4 }' >>"$out"
}

# Every call that makes a timer or a thread, in the names Wine exports them
# under: kernel32's thread calls are kernelbase's, and user32's own timers
# stay user32's.
relay_calls='user32.SetTimer;user32.SetCoalescableTimer;user32.SetSystemTimer;user32.KillTimer'
relay_calls+=';win32u.NtUserSetTimer;win32u.NtUserSetSystemTimer;win32u.NtUserKillTimer'
relay_calls+=';kernel32.CreateThread;kernelbase.CreateThread;kernelbase.CreateRemoteThread'
relay_calls+=';kernelbase.CreateRemoteThreadEx;ntdll.RtlCreateUserThread;ntdll.NtCreateThreadEx'
relay_calls+=';msvcrt._beginthread;msvcrt._beginthreadex;ucrtbase._beginthread;ucrtbase._beginthreadex'
relay_calls+=';kernel32.CreateTimerQueueTimer;kernelbase.CreateTimerQueueTimer;ntdll.RtlCreateTimer'
relay_calls+=';kernelbase.CreateThreadpoolTimer;ntdll.TpAllocTimer;kernelbase.CreateWaitableTimerExW'
relay_calls+=';kernel32.CreateWaitableTimerA;kernel32.CreateWaitableTimerW;winmm.timeSetEvent'

step_relay() {
    local pid image_size
    plant_standard_settings
    relay_only "$relay_calls"
    WINEDEBUG=+pid,+relay,+loaddll run_program "$exe" >>"$work/app.log" 2>"$work/relay.log" </dev/null &
    pid=$(find_pid KVLPowerCtrl.exe 30) || { note "no process"; return 1; }
    probe wait-window 30000 || { note "no window"; return 1; }
    sleep 3
    probe tray-clicks 2 500 || note "tray clicks failed"
    sleep 1
    run_program "$bench_bin/BenchDrive.exe" checks-time 1500 >>"$work/wine.out" 2>&1 </dev/null ||
        note "check interval not changed"
    sleep 3
    probe tray-clicks 2 500 || note "tray clicks failed"
    sleep 2
    emit relay.threads "$(threads_of "$pid" | grep -c .)"
    emit relay.activations "$(activation_count)"
    quiet_program "$exe" /quit
    probe wait-gone 20000 || note "the program did not end"
    image_size=$("$build_arch-w64-mingw32-objdump" -p "$exe" | awk '$1 == "SizeOfImage" { print $2 }')
    python3 "$root/bench/figures.py" relay "$work/relay.log" "$image_size" >>"$out"
}

# Clicks straight to the window's tray callback, each waiting until handled:
# Wine's tray drops clicks that come faster than the program follows.
step_toggles() {
    local pid half=5000 base n line
    plant_standard_settings
    run_program "$exe" >>"$work/app.log" 2>&1 </dev/null &
    pid=$(find_pid KVLPowerCtrl.exe 30) || { note "no process"; return 1; }
    probe wait-window 30000 || { note "no window"; return 1; }
    sleep 5
    base=$(activation_count)
    emit toggles.rss_kb.0 "$(status_kb "$pid" VmRSS)"
    emit toggles.anon_kb.0 "$(status_kb "$pid" RssAnon)"
    for n in 1 2; do
        run_program "$bench_bin/BenchDrive.exe" clicks "$half" >"$work/drive.out" 2>>"$work/wine.out" </dev/null ||
            note "not every click was handled"
        line=$(tr -d '\r' <"$work/drive.out")
        emit "toggles.clicks.$((n * half))" "$(echo "$line" | awk '{ print $2 }')"
        emit "toggles.per_second.$((n * half))" "$(echo "$line" | awk '{ print $6 }')"
        sleep 1
        emit "toggles.rss_kb.$((n * half))" "$(status_kb "$pid" VmRSS)"
        emit "toggles.anon_kb.$((n * half))" "$(status_kb "$pid" RssAnon)"
        emit "toggles.activations.$((n * half))" $(($(activation_count) - base))
    done
    emit toggles.hwm_kb "$(status_kb "$pid" VmHWM)"
}

case "$step" in
    tray-program) step_tray program "$exe" ;;
    tray-program-front) step_tray program-front "$exe" ;;
    tray-program-running) step_tray program-running "$exe" ;;
    tray-bare) step_tray bare "$bench_bin/BareTray.exe" ;;
    tray-job) step_tray job "$bench_bin/JobTray.exe" ;;
    start) step_start ;;
    relay) step_relay ;;
    toggles) step_toggles ;;
    *) echo "wine.sh: unknown step $step" >&2; exit 2 ;;
esac
