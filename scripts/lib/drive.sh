# shellcheck shell=bash
# For the scripts that drive a program from outside: polling, and a load on
# every processor. Sourced by bash scripts.

wait_until() {  # SECONDS COMMAND...: polls until the command succeeds
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.3
    done
}

busy_pids=()
busy_start() {  # one spinning shell a processor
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

# Runs the named cases (every case_ function when none is named), each after
# the caller's `reset`, and ends with a line of LABEL: N passed, M failed.
# After a failed case it shows the end of $work/app.log and runs the caller's
# `after_failure CASE` when there is one. Returns whether all passed.
run_cases() {  # LABEL [CASE...]
    local label=$1 c passed=0 failed=0 cases failures=()
    shift
    cases=("$@")
    [ ${#cases[@]} -gt 0 ] || mapfile -t cases < <(declare -F | awk '{ print $3 }' | grep '^case_')
    for c in "${cases[@]}"; do
        c=${c#case_}
        echo "$label: ${c//_/ }"
        reset
        if "case_$c"; then
            passed=$((passed + 1))
        else
            failed=$((failed + 1))
            failures+=("$c")
            [ -f "$work/app.log" ] && tail -5 "$work/app.log"
            declare -F after_failure >/dev/null && after_failure "$c"
        fi
    done
    reset
    for c in ${failures[@]+"${failures[@]}"}; do echo "$label: FAILED ${c//_/ }"; done
    echo "$label: $passed passed, $failed failed"
    [ "$failed" -eq 0 ]
}

# Runs COMMAND as a terminal starts it: in a session and process group of
# its own, which a Ctrl+C (kill -INT -- -PID) reaches, with the interrupt
# not ignored (a script's background job has it ignored, and a shell cannot
# then trap it). Execs, so the caller's $! is the command's process.
as_from_a_terminal() {  # COMMAND...
    exec python3 -c 'import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
signal.signal(signal.SIGQUIT, signal.SIG_DFL)
os.setsid()
os.execvp(sys.argv[1], sys.argv[1:])' "$@"
}
