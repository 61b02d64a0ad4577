#!/usr/bin/env bash
# Fails when a source of the system library includes a Windows header: only
# platform/win32 and the program entry may.
set -u
src=${1:?source folder}
hits=$(grep -rlnE '#\s*include\s*[<"](windows|winuser|winreg|powrprof|shellapi|commctrl|windowsx)\.h[>"]' "$src" \
        --include='*.h' --include='*.cpp' | grep -v -e '/platform/win32/' -e '/KVLPowerCtrl.cpp$' || true)
if [ -n "$hits" ]; then
    echo "Windows headers included in portable sources:"; echo "$hits"; exit 1
fi
echo "portable sources are free of Windows headers"
