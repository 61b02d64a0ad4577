# shellcheck shell=bash
# The checks of the packaging tests: each check counts as passed or failed
# and names itself when it fails, after the caller's `check_prefix`.
# Sourced by tests/packaging/*-test.sh.
passed=0
failed=0
check() {  # DESCRIPTION COMMAND...
    local what=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "$check_prefix: FAILED: $what"
    fi
}
