#!/usr/bin/env bash
# Fails when a source outside platform/win32 includes a Windows header.
set -u
src=${1:?source folder}
hits=$(grep -rlnE '#\s*include\s*[<"](windows|winuser|winreg|powrprof|shellapi|commctrl|windowsx)\.h[>"]' "$src" \
        --include='*.h' --include='*.cpp' | grep -v '/platform/win32/' || true)
if [ -n "$hits" ]; then
    echo "Windows headers included in portable sources:"; echo "$hits"; exit 1
fi
echo "portable sources are free of Windows headers"
