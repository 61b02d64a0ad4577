#!/usr/bin/env bash
# The layer check against small trees: each case is one file with one
# include and whether the check must take it.
#
#   bash tests/check-layers-test.sh tests/check-layers.sh
set -u
check=${1:?usage: check-layers-test.sh CHECK}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# file | include line | pass or fail
cases=(
    'monitor/LoadMeter.h|#include "platform/Types.h"|pass'
    'monitor/SwitchPolicy.h|#include "KorvaluneUnit.h"|fail'
    'monitor/SwitchPolicy.h|#include "controls/Components.h"|fail'
    'monitor/SwitchPolicy.h|#include "settings/SettingsStore.h"|fail'
    'schemes/SchemeCatalogue.h|#include "controls/ComboBox.h"|fail'
    'settings/SettingsStore.cpp|#include "platform/Registry.h"|pass'
    'controls/Components.h|#include "platform/SystemPorts.h"|pass'
    'controls/Components.h|#include "monitor/LoadMeter.h"|fail'
    'controls/Components.h|#include "platform/win32/Handles.h"|fail'
    'controls/Components.h|#include <windows.h>|fail'
    'controls/win32/WindowShell.h|#include "platform/win32/Handles.h"|pass'
    'controls/win32/WindowShell.h|#include <windows.h>|pass'
    'controls/win32/WindowShell.cpp|#include "KorvaluneUnit.h"|fail'
    'controls/win32/WindowShell.cpp|#include "resource.h"|fail'
    'platform/Registry.h|#include "controls/Components.h"|fail'
    'platform/Types.h|#include <Windows.h>|fail'
    'platform/win32/Win32SystemPorts.cpp|#include "controls/win32/Boxes.h"|fail'
    'KorvaluneUnit.h|#include "controls/win32/WindowShell.h"|fail'
    'KorvaluneUnit.h|#include "schemes/SchemeCatalogue.h"|pass'
    'KVLPowerCtrl.cpp|#include "controls/win32/WindowShell.h"|pass'
    'controls/qt/QtShell.cpp|#include <QWidget>|pass'
    'controls/qt/QtShell.cpp|#include "platform/linux/LinuxPorts.h"|pass'
    'controls/qt/QtShell.cpp|#include "controls/win32/Boxes.h"|fail'
    'controls/qt/QtShell.cpp|#include "KorvaluneUnit.h"|fail'
    'platform/linux/PowerProfiles.cpp|#include <QtDBus/QDBusConnection>|pass'
    'platform/linux/PowerProfiles.cpp|#include "controls/qt/QtShell.h"|fail'
    'KorvaluneUnit.cpp|#include <QString>|fail'
    'controls/Components.cpp|#include "controls/qt/QtShell.h"|fail'
    'platform/win32/Win32SystemPorts.cpp|#include "platform/linux/LinuxPorts.h"|fail'
    'KVLPowerCtrlLinux.cpp|#include "controls/qt/QtShell.h"|pass'
)

failed=0
for c in "${cases[@]}"; do
    IFS='|' read -r file include want <<<"$c"
    tree="$work/tree"
    rm -rf "$tree"
    mkdir -p "$tree/$(dirname "$file")"
    printf '#pragma once\n%s\n' "$include" >"$tree/$file"
    if bash "$check" "$tree" >"$work/out" 2>&1; then got=pass; else got=fail; fi
    if [ "$got" != "$want" ]; then
        echo "FAILED: $file with $include: the check said $got, not $want"
        cat "$work/out"
        failed=1
    fi
done
[ $failed = 0 ] && echo "the layer check took and refused ${#cases[@]} includes as it should"
exit $failed
