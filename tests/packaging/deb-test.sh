#!/usr/bin/env bash
# Checks the Debian package the linux build made (its package target), then
# installs it on this machine, runs the installed program end to end once
# and removes it again:
#
#   bash tests/packaging/deb-test.sh BUILD_DIR
#
# The package passes lintian with no error, its desktop entry and its
# metainfo validate, it holds what a desktop needs (the program, the entry,
# the icon at every size, the metainfo, a man page, the licence), and its
# removal leaves /usr as it found it. Needs root, as dpkg does, and a
# machine where the package is not installed already.
set -uo pipefail

build=$(cd "${1:?usage: deb-test.sh BUILD_DIR}" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
version=$(sed -n 's/^project(KVLPowerCtrl VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
deb=$build/kvlpowerctrl_${version}_amd64.deb
work=$(mktemp -d)
installed=""
trap '[ -n "$installed" ] && dpkg --purge kvlpowerctrl >/dev/null 2>&1; rm -rf "$work"' EXIT

check_prefix=deb
. "$root/tests/packaging/checks.sh"
finish() {
    echo "deb: $passed passed, $failed failed"
    [ "$failed" -eq 0 ]
    exit
}

[ -f "$deb" ] || { echo "deb: no $deb (cmake --build --preset linux --target package)"; exit 1; }
if dpkg-query -W -f='${Status}' kvlpowerctrl 2>/dev/null | grep -q "ok installed"; then
    echo "deb: kvlpowerctrl is installed on this machine already; remove it to run this test"
    exit 1
fi

no_lintian_errors() {
    lintian --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1
    grep -v '^running with root privileges' "$work/lintian" | sed 's/^/    /'
    ! grep -q '^E: ' "$work/lintian"
}
check "lintian finds no error" no_lintian_errors

dpkg-deb -x "$deb" "$work/tree"
dpkg-deb -f "$deb" Depends Recommends >"$work/control"
holds() { [ -e "$work/tree/$1" ]; }
for path in usr/bin/KVLPowerCtrl usr/share/applications/kvlpowerctrl.desktop \
    usr/share/metainfo/org.korvalune.KVLPowerCtrl.metainfo.xml usr/share/man/man1/KVLPowerCtrl.1.gz \
    usr/share/doc/kvlpowerctrl/copyright usr/share/icons/hicolor/{16x16,32x32,48x48,64x64}/apps/kvlpowerctrl.png; do
    check "the package holds /$path" holds "$path"
done
icon_size_is() {  # SIZE: the PNG of that folder is SIZE pixels square
    local file=$work/tree/usr/share/icons/hicolor/${1}x$1/apps/kvlpowerctrl.png
    [ "$(identify -format '%wx%h' "$file" 2>/dev/null)" = "${1}x$1" ]
}
for size in 16 32 48 64; do check "the ${size}x$size icon is that size" icon_size_is "$size"; done
check "the desktop entry validates" \
    desktop-file-validate "$work/tree/usr/share/applications/kvlpowerctrl.desktop"
check "the metainfo validates" \
    appstreamcli validate --no-net "$work/tree/usr/share/metainfo/org.korvalune.KVLPowerCtrl.metainfo.xml"
check "the metainfo names this version" \
    grep -q "<release version=\"$version\"" "$work/tree/usr/share/metainfo/org.korvalune.KVLPowerCtrl.metainfo.xml"
check "it depends on the Qt libraries it links" grep -q '^Depends: .*libqt6widgets6' "$work/control"
check "it recommends the power profiles daemon and UPower" grep -qx 'Recommends: power-profiles-daemon, upower' "$work/control"

# Installed, removed, and /usr as before: every name, files and folders.
# Python's byte-code caches are left out: the end-to-end run's own test
# doubles may write them beside Debian's modules.
usr_names() { find /usr -name __pycache__ -prune -o -print | sort; }
usr_names >"$work/usr-before"
if dpkg -i "$deb" >"$work/dpkg.log" 2>&1; then
    installed=1
    passed=$((passed + 1))
else
    failed=$((failed + 1))
    echo "deb: FAILED: dpkg -i"
    sed 's/^/    /' "$work/dpkg.log"
    finish
fi
check "the installed program is on the path" test "$(command -v KVLPowerCtrl)" = /usr/bin/KVLPowerCtrl
# Start, window, a switch by hand; start, close, --quit.
check "the installed program end to end" env KVL_LINUX_EXE=/usr/bin/KVLPowerCtrl \
    bash "$root/tests/linux/with-system-bus.sh" bash "$root/tests/linux/e2e.sh" \
    tray_clicks_switch_by_hand close_hides_and_a_second_start_shows_it
removed() {
    dpkg --purge kvlpowerctrl >"$work/dpkg.log" 2>&1 || { sed 's/^/    /' "$work/dpkg.log"; return 1; }
    installed=""
    usr_names >"$work/usr-after"
    diff "$work/usr-before" "$work/usr-after" | sed 's/^/    /'
    cmp -s "$work/usr-before" "$work/usr-after"
}
check "the removal leaves /usr as it was" removed
finish
