# shellcheck shell=bash
# Polling, for the scripts that drive a program from outside.

wait_until() {  # SECONDS COMMAND...: polls until the command succeeds
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.3
    done
}
