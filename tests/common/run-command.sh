# shellcheck shell=bash
# For the tests of the README's run command: a work folder, the processes the
# command started (found by the mark they carry), and failures told with the
# command's output, which the test keeps in $work/out.log. Sourced after
# scripts/lib/drive.sh, with run_label naming the test in its lines.

work=$(mktemp -d)
trap 'started | xargs -r kill -KILL 2>/dev/null; rm -rf "$work"' EXIT

failed=0
fail() {
    echo "$run_label: FAILED: $*"
    sed 's/^/    /' "$work/out.log"
    failed=$((failed + 1))
    return 1
}
# Every process the command started, whatever its group or session (a
# forked bus daemon or the Wine server leaves both): they alone carry the
# mark in their environment, which the test gives the command.
mark="KVL_RUN_COMMAND_TEST=$work"
started() {
    local e
    for e in /proc/[0-9]*/environ; do
        { tr '\0' '\n' <"$e"; } 2>/dev/null | grep -qxF "$mark" && { e=${e#/proc/}; echo "${e%/environ}"; }
    done
    return 0
}
describe() { local p; for p in $(started); do tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null; echo ";"; done; }
all_gone() { [ -z "$(started)" ]; }
