#!/usr/bin/env bash
# Runs a command on a virtual X display of its own (Xvfb, no window manager):
# DISPLAY names it, and it ends with the command.
#
#   bash tests/linux/with-display.sh COMMAND [ARGUMENT ...]
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/scripts/lib/prefix.sh"
. "$root/scripts/lib/display.sh"
work=$(mktemp -d)
display_pid=""
trap '[ -n "$display_pid" ] && kill "$display_pid" 2>/dev/null; rm -rf "$work"' EXIT
start_virtual_display "$work" || exit 1
status=0
"$@" || status=$?
exit $status
