# shellcheck shell=bash
# What the kernel tells of a running process, for the benchmark's steps.

# CPU time of every thread alive now, in nanoseconds (schedstat's first field).
cpu_ns() {
    local total=0 f run rest
    for f in /proc/"$1"/task/*/schedstat; do
        read -r run rest 2>/dev/null <"$f" || continue
        total=$((total + run))
    done
    echo "$total"
}
# Context switches of every thread alive now, voluntary and not: the times
# the process was woken or put aside.
switches_of() {
    cat /proc/"$1"/task/*/status 2>/dev/null |
        awk '$1 == "voluntary_ctxt_switches:" || $1 == "nonvoluntary_ctxt_switches:" { n += $2 } END { print n + 0 }'
}
threads_of() { ls /proc/"$1"/task 2>/dev/null | sort -n; }
status_kb() { awk -v f="$2:" '$1 == f { print $2 }' /proc/"$1"/status 2>/dev/null; }
now_ns() { date +%s%N; }
