#!/usr/bin/env bash
# Runs one command inside a fresh Wine prefix and leaves nothing running:
#
#   bash scripts/wine-env.sh CMD ARGS...
#
# The first run boots a prefix once and keeps it as a template under
# build/wine/template/, keyed on the Wine version and on whether its 32-bit
# loader is there; every run works on its own copy, so no test sees the
# registry another one left. Exports WINEPREFIX, DISPLAY, WINEDEBUG and
# WINEDLLOVERRIDES for CMD and returns its exit code.
#
# KVL_WINE_XVFB  1: always start a private Xvfb; 0: never; unset: only when
#                DISPLAY is unset.
# KVL_WINE_KEEP  1: keep the run's folder (its prefix and the Xvfb log) and print it.
# WINEDEBUG      kept when set (-all otherwise).
# WINEDLLOVERRIDES  the caller's entries come first; powrprof=n,b (load the
#                stand-in powrprof.dll beside the executable) is added unless
#                they name powrprof.
set -euo pipefail

if [ $# -eq 0 ]; then
    echo "usage: $0 CMD ARGS..." >&2
    exit 2
fi

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/lib/prefix.sh"
. "$root/scripts/lib/display.sh"
state="$root/build/wine"
mkdir -p "$state/template" "$state/runs"

# Wine takes the ANSI code page from the locale; the tests expect 1252, which
# C.UTF-8 (present on every Debian system) gives.
export LC_ALL=C.UTF-8
# Without -all the launcher prints a hint about the missing 32-bit loader.
export WINEDEBUG=${WINEDEBUG:--all}
caller_overrides=${WINEDLLOVERRIDES:-}

# Wine keeps its server socket under ${TMPDIR:-/tmp}/wine-XXXXXX, named in the
# prefix's "wineserver" file; the folder outlives the server.
remove_server_dir() {
    local prefix=$1 name
    [ -f "$prefix/wineserver" ] || return 0
    name=$(cat "$prefix/wineserver" 2>/dev/null || true)
    case "$name" in
        wine-??????) rm -rf "${TMPDIR:-/tmp}/$name" ;;
    esac
}

# ---- the template prefix ---------------------------------------------------

# A new Wine, or a new way of preparing the prefix (bump the r number), gives
# a new template; wine.inf's time is what wineboot itself compares to decide
# that a prefix needs updating.
# A prefix booted while the 32-bit loader was missing cannot run 32-bit
# programs, and one booted with it is the only kind that can: the template
# says which it is.
recipe=r2
wine_version=$(wine --version 2>/dev/null </dev/null)
inf_time=$(stat -c %Y /usr/share/wine/wine.inf 2>/dev/null || echo 0)
if wine32_present; then loaders=wow64; else loaders=win64; fi
key=$(printf '%s-%s-%s-%s' "$wine_version" "$inf_time" "$loaders" "$recipe" | tr -c 'A-Za-z0-9._-' '_')
template="$state/template/$key"

build_template() {
    local building="$state/template/.building.$$" log="$state/template/boot.log"
    # Under the lock, any other folder being built is a killed boot's.
    rm -rf "$state/template"/.building.*
    # A failed boot must not leave its server behind.
    trap 'WINEPREFIX="$building" wineserver -k >/dev/null 2>&1 || true; remove_server_dir "$building"; rm -rf "$building"' EXIT
    echo "wine-env: preparing a Wine prefix template ($wine_version), once" >&2
    boot_prefix "$building" "$log" || exit 1
    remove_server_dir "$building"
    # Each copy gets a server folder of its own.
    rm -f "$building/wineserver"
    find "$state/template" -mindepth 1 -maxdepth 1 -type d ! -name '.building.*' -exec rm -rf {} +
    mv "$building" "$template"
    trap - EXIT
}

if [ ! -d "$template" ]; then
    exec 9>"$state/template.lock"
    flock 9
    [ -d "$template" ] || (build_template)
    flock -u 9
    exec 9>&-
fi

# ---- this run --------------------------------------------------------------

# Folders of runs killed too hard to clean up after themselves; no run lasts
# half a day.
find "$state/runs" -mindepth 1 -maxdepth 1 -name 'run.*' -mmin +720 -exec rm -rf {} + 2>/dev/null || true
run=$(mktemp -d "$state/runs/run.XXXXXX")
export WINEPREFIX="$run/prefix"
server_started=0
display_pid=
child=

cleanup() {
    local status=$?
    trap - EXIT INT TERM HUP
    if [ -n "$child" ] && kill -0 "$child" 2>/dev/null; then
        kill -TERM "$child" 2>/dev/null || true
        wait "$child" 2>/dev/null || true
    fi
    if [ "$server_started" = 1 ]; then
        wineserver -k >/dev/null 2>&1 || true
        timeout 20 wineserver -w >/dev/null 2>&1 || true
    fi
    if [ -n "$display_pid" ]; then
        kill "$display_pid" 2>/dev/null || true
        wait "$display_pid" 2>/dev/null || true
    fi
    remove_server_dir "$WINEPREFIX"
    if [ "${KVL_WINE_KEEP:-0}" = 1 ]; then
        echo "wine-env: kept $run" >&2
    else
        rm -rf "$run"
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

cp -a "$template" "$WINEPREFIX"

case "${KVL_WINE_XVFB:-}" in
    1) start_virtual_display "$run" ;;
    0) ;;
    *) [ -n "${DISPLAY:-}" ] || start_virtual_display "$run" ;;
esac

export WINEDLLOVERRIDES
WINEDLLOVERRIDES=$(wine_dll_overrides "$caller_overrides")

# The server and the services wineboot starts keep the standard streams of
# whoever starts them; start them detached so CMD's pipes close when it ends.
wineserver -p >/dev/null 2>&1 </dev/null
server_started=1
wine wineboot >/dev/null 2>&1 </dev/null

# In the background so that a signal reaches the trap at once instead of
# after CMD ends; the explicit redirection keeps CMD's standard input.
"$@" <&0 &
child=$!
set +e
wait "$child"
status=$?
set -e
child=
exit "$status"
