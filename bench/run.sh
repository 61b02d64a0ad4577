#!/usr/bin/env bash
# The benchmark command: builds what it needs, then measures every figure
# beside its reference in one run and prints them, ending with a summary
# table. Figures are printed, never asserted.
#
# The steps append their raw samples to build/bench/results.txt as lines
# "key value"; bench/figures.py makes the figures of them and prints each
# section's lines and the table.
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
put() { echo "$1 $2" >>"$results"; }
figures() { python3 "$root/bench/figures.py" "$@"; }
show() { figures show "$1" "$results"; }
# The tray windows' length is in two of the summary's figures.
put bench.window "$window"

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
    figures gbench "$out/$2.json" "$2" >>"$results"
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
    show start
fi

# ---- 2. the whole program against a bare tray program, timed ----

if [ "$wine_ready" = 1 ]; then
    section "2. KVLPowerCtrl against JobTray and BareTray under Wine (${window} s waiting hidden, then ${window} s of a tray click a second)"
    wine_step tray-program
    wine_step tray-job
    wine_step tray-bare
    wine_step tray-program-front
    wine_step tray-program-running
    show tray
fi

# ---- 8. the Linux program against a bare Qt tray program, timed ----

linux_tick="$root/build/linux/bench/linux/linux_tick_bench"
if [ -x "$root/build/linux/KVLPowerCtrl" ] && [ -x "$root/build/linux/bench/linux/BareQtTray" ] && [ -x "$root/build/linux/bench/linux/JobQtTray" ]; then
    section "8. the Linux program against JobQtTray and BareQtTray under Xvfb (${window} s waiting hidden), and its tick"
    if [ -x "$linux_tick" ]; then
        google_benchmark "$linux_tick" linux.tick
    fi
    bash tests/linux/with-system-bus.sh bash bench/linux.sh "$results" >"$out/linux.log" 2>&1 </dev/null ||
        { echo "  (the Linux step failed; from $out/linux.log:)"; tail -10 "$out/linux.log" | sed 's/^/    /'; }
    show linux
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
    done
    show ir
else
    echo "  valgrind is not installed (it belongs in scripts/setup.sh's packages)"
fi

section "4. executable sizes and imported DLLs"
for arch in i686 x86_64; do
    exe="$root/build/$arch/KVLPowerCtrl.exe"
    [ -f "$exe" ] || continue
    put "size.$arch" "$(stat -c %s "$exe")"
    put "dlls.$arch.list" "$("$arch-w64-mingw32-objdump" -p "$exe" | awk '/DLL Name:/ { printf "%s%s", sep, $3; sep = "," }')"
done
show sizes

if [ "$wine_ready" = 1 ]; then
    section "5. timers and threads under Wine's relay channel (about 10 s: tray clicks, a check interval change)"
    wine_step relay
    show relay

    section "6. ten thousand toggles: clicks sent to the tray callback one after the other"
    wine_step toggles
    show toggles
fi

section "7. settings fuzzer"
for i in "${!fuzz_pids[@]}"; do
    wait "${fuzz_pids[$i]}"
    status=$?
    log="$out/fuzz-$((i + 1)).log"
    done_line=$(grep -E '^Done [0-9]+ runs' "$log" | tail -1)
    runs=$(echo "$done_line" | awk '{ print $2 }')
    [ -n "$runs" ] || runs=$(awk -F: '/stat::number_of_executed_units/ { gsub(/ /, "", $2); print $2 }' "$log" | tail -1)
    echo "  process $((i + 1)): ${done_line:-no Done line} (exit $status)"
    [ "$status" -eq 0 ] || { echo "  it stopped on a finding; the end of $log:"; tail -20 "$log" | sed 's/^/    /'; }
    put "fuzz.$((i + 1)).runs" "$runs"
done
background=()
show fuzz

# ---- summary ----

section "summary"
figures summary "$results"
echo
echo "bench: done in $((SECONDS - started)) s; figures in $results"
