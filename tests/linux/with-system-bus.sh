#!/usr/bin/env bash
# Runs a command with a private system bus of its own: DBUS_SYSTEM_BUS_ADDRESS
# names it, and it ends with the command.
#
#   bash tests/linux/with-system-bus.sh COMMAND [ARGUMENT ...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
dbus-daemon --config-file="$here/system-bus.conf" --print-address=3 --print-pid=4 --fork \
    3>"$work/address" 4>"$work/pid"
bus_pid=$(cat "$work/pid")
trap 'kill "$bus_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
DBUS_SYSTEM_BUS_ADDRESS=$(head -1 "$work/address")
export DBUS_SYSTEM_BUS_ADDRESS
status=0
"$@" || status=$?
exit $status
