# shellcheck shell=bash
# Helpers for the scripts that drive the built program under Wine from
# outside (tests/e2e/e2e.sh, bench/wine.sh), which run inside
# scripts/wine-env.sh. Sourced by bash scripts, after scripts/lib/prefix.sh.
#
# KVL_WINE_BUILD names the build to drive: x86_64 (the default) or i686, the
# shipped 32-bit program, which runs through the 32-bit loader under
# emulation. The probe is the one built beside the program, for its
# architecture.
#
# Defines, besides functions:
#   build_arch, build       the build's architecture and folder
#   exe, probe_exe          its program and the probe that drives it
#   program_loader          the Wine loader for the build's programs (run_program)
#   key                     the program's settings key
#   power_saver_guid, balanced_guid   the standard schemes, the defaults of the two scheme values
# and, once program_session has been called:
#   work                    the caller's scratch folder (outputs of Wine commands go there)
#   activations             the stand-in power library's log of activations, one line each

build_arch=${KVL_WINE_BUILD:-x86_64}
case "$build_arch" in
    x86_64) program_loader=$wine64_loader ;;
    i686) program_loader=$wine32_loader ;;
    *) say "KVL_WINE_BUILD is '$build_arch', not x86_64 or i686"; exit 2 ;;
esac
. "$(dirname "${BASH_SOURCE[0]}")/drive.sh"

build="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/build/$build_arch"
exe="$build/KVLPowerCtrl.exe"
probe_exe="$build/tests/e2e/probe.exe"
key='HKCU\Software\KVLPowerCtrl'

power_saver_guid='{a1841308-3541-4fab-bc81-f71556f20b4a}'
balanced_guid='{381b4222-f694-41f0-9685-ff5bb260df2e}'

# The stand-in power library appends "{guid} ticks" to the file that
# KVL_POWRPROF_LOG names for every activation; it lives in WORK.
program_session() {  # WORK
    work=$1
    activations="$work/activations.log"
    export KVL_POWRPROF_LOG
    KVL_POWRPROF_LOG=$(winpath "$activations")
}

# Starts one of the build's programs (the program, the probe, the
# benchmark's) in the prefix; Wine's own tools go through `wine`.
run_program() { "$program_loader" "$@"; }

# Wine's server and services keep inherited pipes open: outputs go to files.
quiet_wine() { wine "$@" >>"$work/wine.out" 2>&1 </dev/null; }
quiet_program() { run_program "$@" >>"$work/wine.out" 2>&1 </dev/null; }

# Prints what the probe wrote, which a Windows program ends with CRLF.
probe() {
    run_program "$probe_exe" "$@" >"$work/probe.out" 2>"$work/probe.err" </dev/null
    local rc=$?
    tr -d '\r' <"$work/probe.out"
    return $rc
}

# ---- the registry ----

reg_value() {  # NAME -> the data of the settings value as reg prints it, or nothing
    wine reg query "$key" /v "$1" >"$work/reg.out" 2>/dev/null </dev/null || return 0
    tr -d '\r' <"$work/reg.out" | awk -v n="$1" '$1 == n { print $3 }'
}

# A GUID in the byte order of its structure, as the settings store it: the
# first three fields little-endian, the last eight bytes as written.
guid_bytes() {  # {GUID}
    local fields out="" f i
    IFS=- read -r -a fields <<<"${1//[\{\}]/}"
    for f in 0 1 2; do
        for ((i = ${#fields[f]} - 2; i >= 0; i -= 2)); do out+=${fields[f]:i:2}; done
    done
    out+=${fields[3]}${fields[4]}
    echo "${out^^}"
}

# The program's stored settings as its own table has them, one line each:
# name, place in a save (0: a save does not write it) and default in the
# registry export's notation, tab-separated (probe settings-rows). Asked of
# the build once a session.
setting_rows() {
    if [ ! -s "$work/setting-rows" ]; then
        probe settings-rows >"$work/setting-rows.part" && [ -s "$work/setting-rows.part" ] ||
            { say "the probe printed no settings rows"; return 1; }
        mv "$work/setting-rows.part" "$work/setting-rows"
    fi
    cat "$work/setting-rows"
}

# Plants the settings a save writes, each with its default (the standard
# schemes among them: a key without the schemes would leave them all zero),
# NAME=DATA changing or adding values (digits make a DWORD, anything else a
# string), in one Wine process.
plant_settings() {  # [NAME=DATA...]
    local file="$work/settings.reg" rows name place v data
    rows=$(setting_rows) || return 1
    {
        printf 'REGEDIT4\n\n[%s]\n' "${key/#HKCU/HKEY_CURRENT_USER}"
        while IFS=$'\t' read -r name place data; do
            [ "$place" = 0 ] || printf '"%s"=%s\n' "$name" "$data"
        done <<<"$rows"
        for v in "$@"; do
            data=${v#*=}
            if [[ $data =~ ^[0-9]+$ ]]; then
                printf '"%s"=dword:%08x\n' "${v%%=*}" "$data"
            else
                printf '"%s"="%s"\n' "${v%%=*}" "$data"
            fi
        done
    } >"$file"
    quiet_wine reg import "$(winpath "$file")"
}

# Wine's relay channel (WINEDEBUG=+relay) logs only these calls, given as
# "dll.Function;dll.Function...": without a list it logs every call and the
# program slows to a crawl.
relay_only() { quiet_wine reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ /d "$1" /f; }
relay_unlimited() { quiet_wine reg delete 'HKCU\Software\Wine\Debug' /v RelayInclude /f; }

# ---- the activations ----

activation_count() { [ -f "$activations" ] && wc -l <"$activations" | tr -d ' ' || echo 0; }
activated() { awk -v g="$1" '$1 == g { found = 1 } END { exit !found }' "$activations" 2>/dev/null; }
last_activation_is() { [ -f "$activations" ] && [ "$(tail -1 "$activations" | awk '{ print $1 }')" = "$1" ]; }
