#!/usr/bin/env bash
# Checks the per-user setup a Windows build made (its package target) under
# Wine, in a fresh prefix of its own, as a user and winget run it:
#
#   bash tests/packaging/installer-test.sh [BUILD_DIR]     (build/i686)
#
# One story, each step checked: an older version installed silently and
# running with planted settings; the build's setup over it with its "Start
# with Windows" switch (the running copy ends, the new files, the shortcut,
# the Uninstall entry, the Run value as the program itself writes it, the
# settings kept); the silent uninstall (everything of the setup gone, the
# settings kept); and the setup's choice of the Run value in each state.
#
# KVL_INSTALLER_NSI  makes the setups to check from this script instead of
#                    the build's (a deliberately broken copy, to see the
#                    checks fail).
set -uo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
pkg=$(cd "${1:-$root/build/i686}" && pwd) || exit 1

# Into a prefix and display of its own, once.
if [ -z "${KVL_INSTALLER_TEST_PREFIX:-}" ]; then
    KVL_INSTALLER_TEST_PREFIX=1 KVL_WINE_XVFB=1 exec bash "$root/scripts/wine-env.sh" bash "$0" "$pkg"
fi

. "$root/scripts/lib/prefix.sh"
# The program of the build, run through the loader of its architecture.
case "$(sed -n 's/^set(CPACK_PACKAGE_FILE_NAME "\(.*\)")$/\1/p' "$pkg/CPackConfig.cmake" 2>/dev/null)" in
    *-win32) KVL_WINE_BUILD=i686 ;;
    *) KVL_WINE_BUILD=x86_64 ;;
esac
# The probe that plants the settings is the one of the repository's build
# of that architecture ($build).
. "$root/scripts/lib/program.sh"
program_session "$(mktemp -d)"
[ "${KVL_WINE_KEEP:-0}" = 1 ] && echo "installer: keeping $work" || trap 'rm -rf "$work"' EXIT

check_prefix=installer
. "$root/tests/packaging/checks.sh"

cpack_value() { sed -n "s/^set($1 \"\(.*\)\")\$/\1/p" "$pkg/CPackConfig.cmake"; }
version=$(cpack_value CPACK_PACKAGE_VERSION)
setup=$pkg/$(cpack_value CPACK_KVL_SETUP_FILE)
program=$pkg/KVLPowerCtrl.exe
texts=$pkg/package-texts
[ -f "$setup" ] || { echo "installer: no setup in $pkg; build the package target first"; exit 1; }
# The setup is a 32-bit program whichever build it holds.
wine32_present || { echo "installer: the setup needs Wine's 32-bit loader (bash scripts/setup.sh)"; exit 1; }
setup_run() { "$wine32_loader" "$@" >>"$work/wine.out" 2>&1 </dev/null; }

# The older version: the same program with an older guide, from the same
# setup script at an older version number.
older_files=$work/older-files
mkdir -p "$older_files"
cp "$program" "$texts/LICENSE.txt" "$older_files/"
printf 'An older guide\r\n' >"$older_files/README.txt"
make_setup() {  # SCRIPT VERSION FILES OUT
    makensis -V2 -NOCD "-DVERSION=$2" "-DFILES=$3" "-DOUTFILE=$4" "$1" >"$work/makensis.out" 2>&1 ||
        { cat "$work/makensis.out"; exit 1; }
}
nsi=${KVL_INSTALLER_NSI:-$root/packaging/windows/installer.nsi}
older_setup=$work/KVLPowerCtrl-1.0.0.0-setup.exe
make_setup "$nsi" 1.0.0.0 "$older_files" "$older_setup"
if [ -n "${KVL_INSTALLER_NSI:-}" ]; then
    mkdir -p "$work/files"
    cp "$program" "$texts/README.txt" "$texts/LICENSE.txt" "$work/files/"
    setup=$work/$(basename "$setup")
    make_setup "$nsi" "$version" "$work/files" "$setup"
    echo "installer: checking setups made from $nsi"
fi

# ---- the registry and the folders, as the prefix's user has them ----

uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\KVLPowerCtrl'
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'

# "TYPE DATA" of a value as reg prints it, or nothing when it is not there.
reg_entry() {  # KEY NAME
    wine reg query "$1" /v "$2" >"$work/reg.out" 2>/dev/null </dev/null || return 0
    tr -d '\r' <"$work/reg.out" | awk -F '    ' -v n="$2" '$2 == n { print $3 " " $4 }'
}
key_exists() { wine reg query "$1" >/dev/null 2>&1 </dev/null; }
no_key() { ! key_exists "$1"; }

# A folder of the user's profile as Windows names it and as a Linux path.
windows_folder() { wine cmd /c echo "%$1%" 2>/dev/null </dev/null | tr -d '\r'; }
linux_path() { wine winepath -u "$1" 2>/dev/null </dev/null | tr -d '\r'; }
local_app_data=$(windows_folder LOCALAPPDATA)
app_data=$(windows_folder APPDATA)
[[ $local_app_data == ?:\\* && $app_data == ?:\\* ]] ||
    { echo "installer: Wine names no profile folders ('$local_app_data', '$app_data')"; exit 1; }
inst_win="$local_app_data\\Programs\\KVLPowerCtrl"
inst=$(linux_path "$inst_win")
inst=${inst%/}
exe_win="$inst_win\\KVLPowerCtrl.exe"
# The user's own Programs folder of the Start menu (FOLDERID_Programs).
shortcut=$(linux_path "$app_data\\Microsoft\\Windows\\Start Menu\\Programs")
shortcut=${shortcut%/}/"Korvalune Power Control.lnk"

# ---- the program ----

# Starts a program file in the background (app_pid), once the Run value
# names another file: the program makes it name itself at start, and that
# write is what the test waits for and compares.
elsewhere='"C:\elsewhere\KVLPowerCtrl.exe"'
start_program() {  # EXE
    quiet_wine reg add "$run_key" /v KVLPowerCtrl /t REG_SZ /d "$elsewhere" /f
    run_program "$1" >>"$work/app.log" 2>&1 </dev/null &
    app_pid=$!
    wait_until 30 run_value_moved
}
start_installed() { start_program "$inst/KVLPowerCtrl.exe"; }
run_value_moved() { local e; e=$(reg_entry "$run_key" KVLPowerCtrl); [ -n "$e" ] && [ "$e" != "REG_SZ $elsewhere" ]; }
# Whether the process started last has ended (a zombie has ended too).
app_ended() {
    [ ! -e "/proc/$app_pid" ] || grep -q '^State:[[:space:]]*Z' "/proc/$app_pid/status" 2>/dev/null
}
same_and_set() { [ -n "$2" ] && [ "$1" = "$2" ]; }
reap_app() { app_ended && wait "$app_pid" 2>/dev/null; app_pid=; }

# ---- what a setup leaves ----

# The Uninstall entry's values: name, type, data, against what the setup
# installed and where.
entry_values() {  # VERSION
    cat <<EOF
DisplayName|REG_SZ|Korvalune Power Control
DisplayVersion|REG_SZ|$1
Publisher|REG_SZ|Korvalune
DisplayIcon|REG_SZ|$exe_win,0
InstallLocation|REG_SZ|$inst_win
UninstallString|REG_SZ|"$inst_win\\uninstall.exe"
QuietUninstallString|REG_SZ|"$inst_win\\uninstall.exe" /S
NoModify|REG_DWORD|0x1
NoRepair|REG_DWORD|0x1
EOF
}
check_entry() {  # VERSION
    local name type data got
    while IFS='|' read -r name type data; do
        got=$(reg_entry "$uninstall_key" "$name")
        check "the Uninstall entry's $name is '$got', not '$type $data'" [ "$got" = "$type $data" ]
    done < <(entry_values "$1")
    local bytes
    bytes=$(find "$inst" -type f -printf '%s\n' 2>/dev/null | awk '{ s += $1 } END { print s + 0 }')
    got=$(reg_entry "$uninstall_key" EstimatedSize)
    check "the Uninstall entry's EstimatedSize is '$got' for $bytes bytes" size_in_kilobytes "$got" "$bytes"
}
# Whether "REG_DWORD 0x..." is BYTES in whole kilobytes.
size_in_kilobytes() {  # ENTRY BYTES
    [[ $1 =~ ^REG_DWORD\ (0x[0-9a-f]+)$ ]] || return 1
    local kb=$((BASH_REMATCH[1]))
    [ "$2" -gt 0 ] && [ $((kb * 1024)) -le "$2" ] && [ "$2" -lt $(((kb + 1) * 1024)) ]
}
# The files the setup installs, against the files it was made of.
check_files() {
    check "the installed KVLPowerCtrl.exe is not the build's" cmp -s "$inst/KVLPowerCtrl.exe" "$program"
    local name
    for name in README.txt LICENSE.txt; do
        check "the installed $name is not the build's" cmp -s "$inst/$name" "$texts/$name"
    done
    check "no uninstaller beside the program" [ -f "$inst/uninstall.exe" ]
    check "the Start menu has no shortcut 'Korvalune Power Control'" [ -f "$shortcut" ]
    # The link names its target as a local path.
    check "the shortcut does not name $exe_win" grep -aqF "$exe_win" "$shortcut"
}

# The planted settings: every value a save writes (a key the program finds
# incomplete makes it say so at start, and wait), one of them not its
# default, and a subkey with a value of its own.
plant_settings_values() {
    plant_settings lowcpu=33 &&
        quiet_wine reg add 'HKCU\Software\KVLPowerCtrl\Planted' /v kept /t REG_DWORD /d 11 /f
}
check_settings_kept() {  # WHEN
    check "the settings' lowcpu is gone $1" [ "$(reg_entry 'HKCU\Software\KVLPowerCtrl' lowcpu)" = "REG_DWORD 0x21" ]
    check "the settings' subkey is gone $1" \
        [ "$(reg_entry 'HKCU\Software\KVLPowerCtrl\Planted' kept)" = "REG_DWORD 0xb" ]
}

# ---- the story ----

# Nothing installed yet: the new program in the setup asks the copy to end.
echo "installer: an older version, installed while a copy from elsewhere runs"
cp "$program" "$work/KVLPowerCtrl.exe"
start_program "$work/KVLPowerCtrl.exe" ||
    { echo "installer: the build's program did not start and follow the Run value"; exit 1; }
check "the older setup failed" setup_run "$older_setup" /S
check "the copy from elsewhere did not end before the setup did" app_ended
reap_app

echo "installer: the older version running with its settings"
plant_settings_values || { echo "installer: the settings could not be planted (with $probe_exe)"; exit 1; }
check "the older program did not start and follow the Run value" start_installed

echo "installer: $(basename "$setup") /S /STARTWITHWINDOWS over it"
check "the setup failed" setup_run "$setup" /S /STARTWITHWINDOWS
check "the running copy did not end before the setup did" app_ended
reap_app
check_files
check_entry "$version"
check_settings_kept "after the upgrade"
setup_run_value=$(reg_entry "$run_key" KVLPowerCtrl)

echo "installer: the Run value, against the program's own"
check "the installed program did not start and follow the Run value" start_installed
program_run_value=$(reg_entry "$run_key" KVLPowerCtrl)
check "the setup's Run value is '$setup_run_value', the program's '$program_run_value'" \
    same_and_set "$setup_run_value" "$program_run_value"

echo "installer: uninstall.exe /S, with the program running"
check "the uninstaller failed" setup_run "$inst/uninstall.exe" /S
# The uninstaller runs from a copy of itself and returns at once; it
# removes its entry and then the folder last.
check "the Uninstall entry is still there" wait_until 60 no_key "$uninstall_key"
check "the program's folder is still there" wait_until 30 test ! -e "$inst"
check "the running copy did not end" app_ended
reap_app
check "the shortcut is still there" [ ! -e "$shortcut" ]
check "the Run value is still there" [ -z "$(reg_entry "$run_key" KVLPowerCtrl)" ]
check_settings_kept "after the uninstall"

# A folder of the user's choice (NSIS's /D=, which winget's --location
# gives), then an upgrade without it: the setup finds the installed copy
# by its Uninstall entry.
echo "installer: into a folder of the user's choice, then over it"
# No blank: NSIS takes the rest of its command line after /D= as it is, and
# Wine would quote an argument with one.
chosen_win='C:\users\Public\KVLchosen'
chosen=$(linux_path "$chosen_win")
chosen=${chosen%/}
check "the setup failed with /D=" setup_run "$setup" /S "/D=$chosen_win"
check "the setup did not install to the folder given" [ -f "$chosen/KVLPowerCtrl.exe" ]
check "the setup failed over the chosen folder" setup_run "$setup" /S
check "the upgrade did not stay in the chosen folder" \
    [ "$(reg_entry "$uninstall_key" InstallLocation)" = "REG_SZ $chosen_win" ]
check "the upgrade installed to the default folder besides" [ ! -e "$inst" ]
check "the uninstaller in the chosen folder failed" setup_run "$chosen/uninstall.exe" /S
check "the chosen folder is still there" wait_until 60 test ! -e "$chosen"

# The Run value each setup leaves: the switch given or not, and the value
# before it (none, or the program starting with Windows from elsewhere).
echo "installer: the choice of the Run value"
ours=$program_run_value
run_cases=(
    "no switch, no value before||none|none"
    "no switch, a value before||$elsewhere|ours"
    "the switch, no value before|/STARTWITHWINDOWS|none|ours"
    "the switch, lower case|/startwithwindows|none|ours"
)
for run_case in "${run_cases[@]}"; do
    IFS='|' read -r what switch before after <<<"$run_case"
    if [ "$before" = none ]; then
        quiet_wine reg delete "$run_key" /v KVLPowerCtrl /f
    else
        quiet_wine reg add "$run_key" /v KVLPowerCtrl /t REG_SZ /d "$before" /f
    fi
    check "the setup failed with $what" setup_run "$setup" /S ${switch:+"$switch"}
    got=$(reg_entry "$run_key" KVLPowerCtrl)
    case "$after" in
        none) check "the Run value is '$got' after $what" [ -z "$got" ] ;;
        ours) check "the Run value is '$got' after $what, not '$ours'" [ "$got" = "$ours" ] ;;
    esac
done

echo "installer: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
