#!/usr/bin/env bash
# The benchmark command: builds what it needs, then measures every figure
# beside its reference in one run and prints them, ending with a summary
# table. Figures are printed, never asserted.
#
#   bash bench/run.sh
#
# Order matters: what is timed (ticks, starts, the tray windows) runs on a
# quiet machine first; then the fuzzer takes both cores while the figures that
# do not depend on time (instruction counts, sizes, relay counts, memory after
# toggles) are taken beside it.
#
# KVL_BENCH_FUZZ_RUNS   inputs per fuzzing process (two processes; 500000)
# KVL_BENCH_WINDOW      seconds of each tray window (60)
# KVL_BENCH_SETTLE      seconds before a tray window starts (10)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

out="$root/build/bench"
mkdir -p "$out"
results="$out/results.txt"
: >"$results"
started=$SECONDS
fuzz_runs=${KVL_BENCH_FUZZ_RUNS:-500000}
window=${KVL_BENCH_WINDOW:-60}
export KVL_BENCH_WINDOW=$window

background=()
cleanup() {
    local p
    trap - EXIT INT TERM HUP
    # wine-env.sh ends its own server, display and programs on TERM.
    for p in ${background[@]+"${background[@]}"}; do kill -TERM "$p" 2>/dev/null; done
    for p in ${background[@]+"${background[@]}"}; do wait "$p" 2>/dev/null; done
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

section() { printf '\n== %s  (%d s into the run)\n' "$*" $((SECONDS - started)); }
get() { awk -v k="$1" '$1 == k { print $2; found = 1; exit } END { if (!found) print "" }' "$results"; }
put() { echo "$1 $2" >>"$results"; }
calc() { awk "BEGIN { $1 }" </dev/null; }
have() { [ -n "$1" ] && [ "$1" != "-" ]; }

# Runs a step of bench/wine.sh in a Wine prefix of its own, in the
# background so that a signal to this script reaches the step's clean-up.
wine_step() {
    local log="$out/wine-$1.log" pid status
    KVL_WINE_XVFB=1 bash scripts/wine-env.sh bash bench/wine.sh "$1" "$results" >"$log" 2>&1 </dev/null &
    pid=$!
    background+=("$pid")
    wait "$pid"
    status=$?
    background=("${background[@]/$pid/}")
    if [ "$status" -ne 0 ] || [ -s "$log" ]; then
        echo "  (step $1 exited $status; its messages, from $log:)"
        sed 's/^/    /' "$log" | tail -15
    fi
    return "$status"
}

# Runs a Google Benchmark program and puts "PREFIX.NAME.ns" for each of its
# benchmarks into the results.
google_benchmark() {  # PROGRAM PREFIX
    "$1" --benchmark_out="$out/$2.json" --benchmark_out_format=json 2>&1 | sed 's/^/  /'
    python3 - "$out/$2.json" "$2" >>"$results" <<'EOF'
import json, sys
scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    print(f"{sys.argv[2]}.{b['name']}.ns {b['real_time'] * scale[b.get('time_unit', 'ns')]:.2f}")
EOF
}

# ---- build ----

section "build"
bash scripts/setup.sh || echo "  setup.sh failed; measuring what is there"
for preset in native i686 x86_64 fuzz linux; do
    if cmake --preset "$preset" >"$out/build-$preset.log" 2>&1 &&
        cmake --build --preset "$preset" >>"$out/build-$preset.log" 2>&1; then
        echo "  $preset: built"
    else
        echo "  $preset: BUILD FAILED, measuring what is there (last lines of $out/build-$preset.log):"
        tail -8 "$out/build-$preset.log" | sed 's/^/    /'
    fi
done

tick_bench="$root/build/native/bench/tick_bench"
fuzzer="$root/build/fuzz/tests/fuzz/settings_fuzz"
exe32="$root/build/i686/KVLPowerCtrl.exe"
exe64="$root/build/x86_64/KVLPowerCtrl.exe"
wine_parts=("$exe64" "$root/build/x86_64/powrprof.dll" "$root/build/x86_64/tests/e2e/probe.exe")
for f in BareTray JobTray BareWindow FormWindow StartWatch BenchDrive; do wine_parts+=("$root/build/x86_64/bench/win32/$f.exe"); done
wine_ready=1
for f in "${wine_parts[@]}"; do [ -f "$f" ] || { echo "  missing $f: no Wine figures"; wine_ready=0; }; done

# ---- 1. tick cost, timed ----

section "1. tick cost (Google Benchmark, ns per tick)"
if [ -x "$tick_bench" ]; then
    google_benchmark "$tick_bench" tick
else
    echo "  no $tick_bench"
fi

# ---- 3. start to visible window, timed ----

# The first round warms the caches and is not counted. Single starts under
# Wine here scatter by some 30 ms either way, hence ten counted ones.
rounds=11
if [ "$wine_ready" = 1 ]; then
    section "3. start to visible window under Wine (StartWatch, $((rounds - 1)) counted starts each)"
    KVL_BENCH_START_ROUNDS=$rounds wine_step start
    for name in KVLPowerCtrl.exe FormWindow.exe BareWindow.exe; do
        values=$(for r in $(seq 2 $rounds); do get "start.$name.$r"; done | grep . | sort -g)
        ends=$(for r in $(seq 2 $rounds); do get "start.$name.$r.end"; done | grep . | sort -g)
        n=$(echo "$values" | grep -c . || true)
        [ "$n" -gt 0 ] || { echo "  $name: no start measured"; continue; }
        median=$(echo "$values" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
        put "start.$name.median" "$median"
        put "start.$name.min" "$(echo "$values" | head -1)"
        put "start.$name.max" "$(echo "$values" | tail -1)"
        printf '  %-18s median %7.1f ms  min %7.1f  max %7.1f  (%d starts: %s; warm-up %s ms)\n' "$name" "$median" \
            "$(echo "$values" | head -1)" "$(echo "$values" | tail -1)" "$n" "$(echo $values)" "$(get "start.$name.1")"
        printf '  %-18s ends %s ms after the request to end\n' "" "$(echo $ends)"
    done
    echo "  (FormWindow: the program's DLLs and resources, its window with the form's controls, fonts and texts,"
    echo "   and the tray icon, with no settings, schemes or logic: the least the program's start must do.)"
fi

# ---- 2. the whole program against a bare tray program, timed ----

if [ "$wine_ready" = 1 ]; then
    section "2. KVLPowerCtrl against JobTray and BareTray under Wine (${window} s waiting hidden, then ${window} s of a tray click a second)"
    wine_step tray-program
    wine_step tray-job
    wine_step tray-bare
    for phase in wait switch; do
        for name in program job bare; do
            cpu=$(get "tray.$name.$phase.cpu_ns") ns=$(get "tray.$name.$phase.ns")
            have "$cpu" || { echo "  $name $phase: not measured"; continue; }
            printf '  %-7s %-6s CPU %8.2f ms in %5.1f s  VmHWM %6s kB  RssAnon %6s kB  activations %s  threads ended in the window %s\n' \
                "$name" "$phase" "$(calc "print $cpu / 1e6")" "$(calc "print $ns / 1e9")" \
                "$(get "tray.$name.$phase.hwm_kb")" "$(get "tray.$name.$phase.anon_kb")" \
                "$(get "tray.$name.$phase.activations")" "$(get "tray.$name.$phase.threads_ended")"
        done
    done
    echo "  clicker (probe tray-clicks) exit status: program $(get tray.program.clicker_status), job $(get tray.job.clicker_status), bare $(get tray.bare.clicker_status)"
    echo "  (job: JobTray, the bare tray that also reads the system times and sets a new tooltip when the"
    echo "   rounded load changes, each second: the least this job needs, and the floor the CPU goal is held to.)"
    echo "  (CPU: schedstat run time summed over the threads alive at each end of the window;"
    echo "   a thread that ended inside a window would be missing there, counted above.)"
fi

# ---- 8. the Linux program against a bare Qt tray program, timed ----

linux_tick="$root/build/linux/bench/linux/linux_tick_bench"
if [ -x "$root/build/linux/KVLPowerCtrl" ] && [ -x "$root/build/linux/bench/linux/BareQtTray" ]; then
    section "8. the Linux program against BareQtTray under Xvfb (${window} s waiting hidden), and its tick"
    if [ -x "$linux_tick" ]; then
        google_benchmark "$linux_tick" linux.tick
    fi
    bash tests/linux/with-system-bus.sh bash bench/linux.sh "$results" >"$out/linux.log" 2>&1 </dev/null ||
        { echo "  (the Linux step failed; from $out/linux.log:)"; tail -10 "$out/linux.log" | sed 's/^/    /'; }
    for name in program bare; do
        cpu=$(get "linux.$name.wait.cpu_ns") ns=$(get "linux.$name.wait.ns")
        have "$cpu" || { echo "  $name: not measured"; continue; }
        printf '  %-7s CPU %8.2f ms in %5.1f s  VmHWM %6s kB  RssAnon %6s kB  threads %s\n' "$name" \
            "$(calc "print $cpu / 1e6")" "$(calc "print $ns / 1e9")" "$(get "linux.$name.hwm_kb")" \
            "$(get "linux.$name.anon_kb")" "$(get "linux.$name.threads")"
    done
else
    section "8. the Linux program: not built"
fi

# ---- the rest beside the fuzzer ----

section "7. settings fuzzer started: two processes of $fuzz_runs inputs, beside what follows"
fuzz_pids=()
if [ -x "$fuzzer" ]; then
    for i in 1 2; do
        corpus="$out/fuzz-corpus-$i"
        mkdir -p "$corpus"
        # Both start from the corpus the test command grew, each then grows its own.
        [ -d build/fuzz/corpus ] && cp -rn build/fuzz/corpus/. "$corpus"/ 2>/dev/null
        "$fuzzer" -runs="$fuzz_runs" -max_len=4096 -print_final_stats=1 "$corpus" >"$out/fuzz-$i.log" 2>&1 </dev/null &
        fuzz_pids+=($!)
        background+=($!)
    done
    echo "  started (logs: $out/fuzz-1.log, $out/fuzz-2.log)"
else
    echo "  no $fuzzer"
fi

section "1. instructions per tick (callgrind, start-up cancelled by two lengths)"
if command -v valgrind >/dev/null; then
    n1=100000 n2=200000
    for kind in measure hold; do
        for n in $n1 $n2; do
            valgrind --tool=callgrind --callgrind-out-file="$out/callgrind.$kind.$n" \
                "$tick_bench" --ticks="$kind" "$n" >"$out/callgrind.$kind.$n.log" 2>&1
            put "ir.$kind.$n" "$(awk '$1 == "summary:" { print $2 }' "$out/callgrind.$kind.$n")"
        done
        i1=$(get "ir.$kind.$n1") i2=$(get "ir.$kind.$n2")
        if have "$i1" && have "$i2"; then
            put "ir.$kind.per_tick" "$(calc "printf \"%.1f\", ($i2 - $i1) / ($n2 - $n1)")"
            printf '  %-7s %s instructions for %d ticks, %s for %d: %s per tick\n' "$kind" "$i1" $n1 "$i2" $n2 \
                "$(get "ir.$kind.per_tick")"
        fi
    done
else
    echo "  valgrind is not installed (it belongs in scripts/setup.sh's packages)"
fi

section "4. executable sizes and imported DLLs"
# Windows' own DLLs, as every supported Windows installs them; msvcrt.dll
# is the system's C runtime.
system_dlls=" kernel32.dll user32.dll gdi32.dll advapi32.dll shell32.dll comctl32.dll comdlg32.dll msvcrt.dll"
system_dlls+=" ole32.dll oleaut32.dll shlwapi.dll uxtheme.dll version.dll powrprof.dll ntdll.dll winmm.dll imm32.dll"
system_dlls+=" ws2_32.dll dwmapi.dll setupapi.dll crypt32.dll bcrypt.dll kernelbase.dll "
for arch in i686 x86_64; do
    exe="$root/build/$arch/KVLPowerCtrl.exe"
    [ -f "$exe" ] || { echo "  $arch: no $exe"; continue; }
    size=$(stat -c %s "$exe")
    put "size.$arch" "$size"
    printf '  %-7s %s: %s bytes (%.1f KB)\n' "$arch" "build/$arch/KVLPowerCtrl.exe" "$size" "$(calc "print $size / 1024")"
    foreign=0
    while read -r dll; do
        lower=$(echo "$dll" | tr 'A-Z' 'a-z')
        case "$system_dlls" in
            *" $lower "*) verdict="Windows system DLL" ;;
            api-ms-win-*) verdict="Windows system DLL (API set)" ;;
            *) verdict="NOT a Windows system DLL"; foreign=$((foreign + 1)) ;;
        esac
        printf '            imports %-14s %s\n' "$dll" "$verdict"
    done < <("$arch-w64-mingw32-objdump" -p "$exe" | awk '/DLL Name:/ { print $3 }')
    put "dlls.$arch.foreign" "$foreign"
    put "dlls.$arch.list" "$("$arch-w64-mingw32-objdump" -p "$exe" | awk '/DLL Name:/ { printf "%s%s", sep, $3; sep = "," }')"
done

if [ "$wine_ready" = 1 ]; then
    section "5. timers and threads under Wine's relay channel (about 10 s: tray clicks, a check interval change)"
    wine_step relay
    if [ "$(get relay.found)" = 1 ]; then
        echo "  timer ids set by the program's own code: $(get relay.timer_ids) ($(get relay.timer_list), as window/id)"
        echo "  SetTimer calls from its code: $(get relay.set_timer_calls); KillTimer calls: $(get relay.kill_timer_calls)"
        echo "  other timers (timer queues, thread pool, waitable, multimedia) from its code: $(get relay.other_timers)"
        echo "  threads created by its code: $(get relay.own_threads); threads created in its process at all: $(get relay.threads_created)"
        echo "  activations during the relay run: $(get relay.activations)"
    else
        echo "  the relay log did not name the program's module; no counts"
    fi
    echo "  Linux threads of the process (/proc/PID/task), after the switching window:" \
        "KVLPowerCtrl $(get tray.program.threads), BareTray $(get tray.bare.threads); under relay: $(get relay.threads)"

    section "6. ten thousand toggles: clicks sent to the tray callback one after the other"
    wine_step toggles
    for n in 0 5000 10000; do
        printf '  after %5d toggles: VmRSS %6s kB  RssAnon %6s kB  activations %s  clicks in the batch %s  (%s a second)\n' \
            "$n" "$(get "toggles.rss_kb.$n")" "$(get "toggles.anon_kb.$n")" "$( [ "$n" = 0 ] && echo 0 || get "toggles.activations.$n")" \
            "$( [ "$n" = 0 ] && echo 0 || get "toggles.clicks.$n")" "$( [ "$n" = 0 ] && echo - || get "toggles.per_second.$n")"
    done
    echo "  VmHWM at the end: $(get toggles.hwm_kb) kB (the rate is beside the fuzzer, on a busy machine)"
fi

section "7. settings fuzzer"
total_runs=0
for i in "${!fuzz_pids[@]}"; do
    wait "${fuzz_pids[$i]}"
    status=$?
    log="$out/fuzz-$((i + 1)).log"
    done_line=$(grep -E '^Done [0-9]+ runs' "$log" | tail -1)
    runs=$(echo "$done_line" | awk '{ print $2 }')
    [ -n "$runs" ] || runs=$(awk -F: '/stat::number_of_executed_units/ { gsub(/ /, "", $2); print $2 }' "$log" | tail -1)
    echo "  process $((i + 1)): ${done_line:-no Done line} (exit $status)"
    [ "$status" -eq 0 ] || { echo "  it stopped on a finding; the end of $log:"; tail -20 "$log" | sed 's/^/    /'; }
    total_runs=$((total_runs + ${runs:-0}))
done
background=()
put fuzz.runs "$total_runs"
echo "  inputs run in all: $total_runs"

# ---- summary ----

section "summary"
met() {  # CONDITION (awk) -> yes / NO
    if [ "$(calc "print ($1) ? 1 : 0")" = 1 ]; then echo yes; else echo NO; fi
}
rows=()
row() { rows+=("$1|$2|$3|$4"); }

v=$(get tick.MeasuringTick.ns)
if have "$v"; then row "1 measuring tick" "$v ns" "< 1000 ns" "$(met "$v < 1000")"; else row "1 measuring tick" "not measured" "< 1000 ns" "-"; fi
v=$(get tick.HoldingTick.ns)
row "1 holding tick" "${v:-not measured} ns" "reference: the measuring tick" "n/a"
v=$(get linux.tick.BM_MeasuringTickOnLinux.ns)
have "$v" && row "8 Linux measuring tick (reads /proc/stat)" "$v ns" "printed, no goal" "n/a"
p=$(get linux.program.wait.cpu_ns) b=$(get linux.bare.wait.cpu_ns)
if have "$p" && have "$b"; then
    row "8 Linux CPU waiting ${window} s" "$(calc "printf \"%.2f ms vs bare Qt tray %.2f ms\", $p / 1e6, $b / 1e6")" \
        "printed against bare" "n/a"
fi
p=$(get linux.program.anon_kb) b=$(get linux.bare.anon_kb)
have "$p" && have "$b" && row "8 Linux RssAnon" "$p kB vs bare $b kB = +$((p - b)) kB" "<= bare + 1024 kB" "$(met "$p - $b <= 1024")"
p=$(get linux.program.threads) b=$(get linux.bare.threads)
have "$p" && have "$b" && row "8 Linux threads" "$p vs bare $b" "no more than bare" "$(met "$p <= $b")"
for kind in measure hold; do
    v=$(get "ir.$kind.per_tick")
    row "1 instructions per $kind tick" "${v:-not measured}" "printed, no goal" "n/a"
done

for phase in wait switch; do
    label=$([ $phase = wait ] && echo "waiting" || echo "switching")
    p=$(get "tray.program.$phase.cpu_ns") j=$(get "tray.job.$phase.cpu_ns") b=$(get "tray.bare.$phase.cpu_ns")
    # The floor is the job's while it waits; JobTray ignores the clicks the
    # program switches on, so the switching figure is printed beside it only.
    goal="<= 1.10 x job"
    [ $phase = wait ] || goal="printed, no goal"
    if have "$p" && have "$j" && [ "$j" -gt 0 ]; then
        ratio=$(calc "printf \"%.2f\", $p / $j")
        verdict=n/a
        [ $phase = wait ] && verdict=$(met "$p <= 1.1 * $j")
        row "2 CPU $label ${window} s" "$(calc "printf \"%.2f ms vs job %.2f ms = %s x\", $p / 1e6, $j / 1e6, \"$ratio\"")" "$goal" "$verdict"
    else
        row "2 CPU $label ${window} s" "not measured" "$goal" "-"
    fi
    if have "$p" && have "$b" && [ "$b" -gt 0 ]; then
        ratio=$(calc "printf \"%.2f\", $p / $b")
        row "2 CPU $label vs doing nothing" "$(calc "printf \"%.2f ms vs bare %.2f ms = %s x\", $p / 1e6, $b / 1e6, \"$ratio\"")" "printed, no goal" "n/a"
    fi
    p=$(get "tray.program.$phase.anon_kb") b=$(get "tray.bare.$phase.anon_kb")
    if have "$p" && have "$b"; then
        row "2 RssAnon $label" "$p kB vs bare $b kB = +$((p - b)) kB" "<= bare + 1024 kB" "$(met "$p - $b <= 1024")"
    else
        row "2 RssAnon $label" "not measured" "<= bare + 1024 kB" "-"
    fi
    p=$(get "tray.program.$phase.hwm_kb") b=$(get "tray.bare.$phase.hwm_kb")
    have "$p" && have "$b" && row "2 VmHWM $label" "$p kB vs bare $b kB" "reference: bare" "n/a"
done
v=$(get tray.program.wait.activations)
have "$v" && row "2 switches while waiting" "$v" "0 on an idle machine" "$(met "$v == 0")"
v=$(get tray.program.switch.activations)
have "$v" && row "2 switches from ${window} clicks" "$v" "$window" "$(met "$v == $window")"

p=$(get start.KVLPowerCtrl.exe.median) b=$(get start.BareWindow.exe.median)
if have "$p" && have "$b"; then
    row "3 start to visible window" \
        "median $p ms ($(get start.KVLPowerCtrl.exe.min)-$(get start.KVLPowerCtrl.exe.max)) vs bare $b ms ($(get start.BareWindow.exe.min)-$(get start.BareWindow.exe.max)) = $(calc "printf \"%.2f\", $p / $b") x" \
        "<= 1.30 x bare window" "$(met "$p <= 1.3 * $b")"
else
    row "3 start to visible window" "not measured" "<= 1.30 x bare window" "-"
fi
f=$(get start.FormWindow.exe.median)
if have "$p" && have "$f" && have "$b"; then
    row "3 start of the window alone (FormWindow)" \
        "median $f ms = $(calc "printf \"%.2f\", $f / $b") x bare; the program $(calc "printf \"%.2f\", $p / $f") x it" \
        "printed, no goal" "n/a"
fi

v=$(get size.i686)
if have "$v"; then row "4 i686 executable" "$v bytes" "<= 307200 bytes" "$(met "$v <= 307200")"; else row "4 i686 executable" "not built" "<= 307200 bytes" "-"; fi
v=$(get dlls.i686.foreign)
have "$v" && row "4 i686 imports" "$(get dlls.i686.list)" "only Windows' own DLLs" "$(met "$v == 0")"
v=$(get size.x86_64)
have "$v" && row "4 x86_64 executable" "$v bytes" "printed, no goal" "n/a"
v=$(get dlls.x86_64.foreign)
have "$v" && row "4 x86_64 imports" "$(get dlls.x86_64.list)" "only Windows' own DLLs" "$(met "$v == 0")"

if [ "$(get relay.found)" = 1 ]; then
    v=$(get relay.timer_ids) o=$(get relay.other_timers)
    row "5 timers of the program" "$v window timer id(s), $o other timers" "exactly 1" "$(met "$v == 1 && $o == 0")"
    v=$(get relay.own_threads)
    row "5 threads the program creates" "$v" "0" "$(met "$v == 0")"
else
    row "5 timers and threads" "not measured" "1 timer, 0 threads" "-"
fi
p=$(get tray.program.threads) b=$(get tray.bare.threads)
have "$p" && have "$b" && row "5 Linux threads of the process" "$p vs bare $b" "no more than bare" "$(met "$p <= $b")"

r0=$(get toggles.rss_kb.0) r1=$(get toggles.rss_kb.5000) r2=$(get toggles.rss_kb.10000)
if have "$r0" && have "$r1" && have "$r2"; then
    row "6 VmRSS over 10000 toggles" "$r0 / $r1 / $r2 kB (0 / 5000 / 10000)" "flat: second 5000 add < 64 kB" \
        "$(met "$r2 - $r1 < 64")"
    v=$(get toggles.activations.10000)
    row "6 activations from 10000 toggles" "${v:-0}" "10000" "$(met "${v:-0} == 10000")"
else
    row "6 VmRSS over 10000 toggles" "not measured" "flat" "-"
fi

row "7 fuzzer inputs" "$total_runs" ">= 1000000" "$(met "$total_runs >= 1000000")"

w1=6 w2=8 w3=14
for r in "${rows[@]}"; do
    IFS='|' read -r a b c d <<<"$r"
    [ ${#a} -gt $w1 ] && w1=${#a}
    [ ${#b} -gt $w2 ] && w2=${#b}
    [ ${#c} -gt $w3 ] && w3=${#c}
done
printf "  %-${w1}s | %-${w2}s | %-${w3}s | %s\n" figure measured "reference/goal" "met?"
printf "  %s-+-%s-+-%s-+-%s\n" "$(printf '%*s' $w1 '' | tr ' ' -)" "$(printf '%*s' $w2 '' | tr ' ' -)" \
    "$(printf '%*s' $w3 '' | tr ' ' -)" "----"
for r in "${rows[@]}"; do
    IFS='|' read -r a b c d <<<"$r"
    printf "  %-${w1}s | %-${w2}s | %-${w3}s | %s\n" "$a" "$b" "$c" "$d"
done
echo
echo "bench: done in $((SECONDS - started)) s; figures in $results"
