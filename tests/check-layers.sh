#!/usr/bin/env bash
# Fails when a source under SRC includes a header of a layer above its own,
# or when a portable source includes a Windows header.
#
#   bash tests/check-layers.sh SRC
#
# The layers, and what each may include besides the language's own headers:
#   platform        platform
#   platform/win32  platform, platform/win32, Windows headers
#   controls        controls, platform
#   controls/win32  controls, controls/win32, platform, platform/win32, Windows headers
#   platform/linux  platform, platform/linux, Qt and POSIX headers
#   controls/qt     controls, controls/qt, platform, platform/linux, Qt headers
#   monitor         monitor, platform
#   settings        settings, platform
#   schemes         schemes, platform
#   the form (KorvaluneUnit, FormHistory, StatusText) KorvaluneUnit.h, StatusText.h, monitor, settings, schemes, controls, platform
#   the entries     anything (KVLPowerCtrl.cpp, KVLPowerCtrlLinux.cpp, FormClient.h)
set -u
src=${1:?usage: check-layers.sh SRC}
cd "$src" || exit 2

# The folder prefixes a file's quoted includes may start with.
allowed_for() {
    case "$1" in
        KVLPowerCtrl.cpp | KVLPowerCtrlLinux.cpp | FormClient.h) echo '*' ;;
        KorvaluneUnit.h | KorvaluneUnit.cpp | FormHistory.cpp | StatusText.h | StatusText.cpp) echo 'KorvaluneUnit.h StatusText.h monitor/ settings/ schemes/ controls/ platform/' ;;
        platform/win32/* | platform/linux/*) echo 'platform/' ;;
        platform/*) echo 'platform/' ;;
        controls/win32/* | controls/qt/*) echo 'controls/ platform/' ;;
        controls/*) echo 'controls/ platform/' ;;
        monitor/*) echo 'monitor/ platform/' ;;
        settings/*) echo 'settings/ platform/' ;;
        schemes/*) echo 'schemes/ platform/' ;;
        *) echo '' ;;  # a file outside every layer may include nothing of ours
    esac
}
# Only the Windows halves see the platform's own headers, and only they may
# include another Windows half.
windows_side() {
    case "$1" in
        KVLPowerCtrl.cpp | platform/win32/* | controls/win32/*) return 0 ;;
        *) return 1 ;;
    esac
}
# Likewise the Linux halves and Qt's headers.
linux_side() {
    case "$1" in
        KVLPowerCtrlLinux.cpp | platform/linux/* | controls/qt/*) return 0 ;;
        *) return 1 ;;
    esac
}

windows_headers='windows|winuser|winreg|winbase|powrprof|shellapi|commctrl|windowsx|wingdi'
status=0
while IFS= read -r -d '' file; do
    file=${file#./}
    allowed=$(allowed_for "$file")
    while IFS= read -r line; do
        if [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<(Q[A-Za-z0-9_]+(/[A-Za-z0-9_]+)?)\> ]]; then
            if ! linux_side "$file"; then
                echo "$file: includes <${BASH_REMATCH[1]}>, a Qt header, outside the Linux side"
                status=1
            fi
            continue
        fi
        if [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([A-Za-z0-9_/]+)\.h\> ]]; then
            header=$(echo "${BASH_REMATCH[1]}" | tr 'A-Z' 'a-z')
            if [[ $header =~ ^($windows_headers)$ ]] && ! windows_side "$file"; then
                echo "$file: includes <${BASH_REMATCH[1]}.h>, a Windows header, in a portable source"
                status=1
            fi
            continue
        fi
        [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]] || continue
        header=${BASH_REMATCH[1]}
        [ "$allowed" = '*' ] && continue
        ok=1
        case "$header" in
            */win32/*) windows_side "$file" || ok=0 ;;
            */linux/* | */qt/*) linux_side "$file" || ok=0 ;;
        esac
        if [ $ok = 1 ]; then
            ok=0
            for prefix in $allowed; do
                case "$header" in "$prefix"*) ok=1 ;; esac
            done
        fi
        if [ $ok = 0 ]; then
            echo "$file: includes \"$header\", which its layer may not use"
            status=1
        fi
    done <"$file"
done < <(find . -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)

[ $status = 0 ] && echo "every include points down the layers"
exit $status
