# shellcheck shell=bash
# Wine prefixes as this project prepares them, for scripts/wine-env.sh (a
# template copied per run) and scripts/run.sh (a prefix kept between runs).
# Sourced by bash scripts; defines functions and wine_base_overrides only.

# Messages name the script that ran, as its own messages do.
say() { echo "$(basename "$0" .sh): $*" >&2; }

# No Mono or Gecko prompts, no desktop menu entries written into $HOME.
wine_base_overrides="mscoree,mshtml=;winemenubuilder.exe=d"

# The WINEDLLOVERRIDES value for running the program: the caller's entries
# first, then the base ones, then the stand-in power library beside the
# executable (powrprof=n,b: Wine's own has no schemes) unless the caller's
# entries already say how to load powrprof.
wine_dll_overrides() {  # CALLER_ENTRIES
    local caller=$1 overrides=$wine_base_overrides
    [ -z "$caller" ] || overrides="$caller;$overrides"
    case "$caller" in
        *powrprof*) ;;
        *) overrides="$overrides;powrprof=n,b" ;;
    esac
    echo "$overrides"
}

# A Linux path as the program sees it, through the Z: drive of every prefix.
winpath() { local p=$1; echo "Z:${p//\//\\}"; }

# Boots PREFIX (new or out of date) and prepares it for the program: no crash
# dialog waiting for a click, and Tahoma, the window's font, which a new
# prefix lacks (Debian's fonts-wine). Wine's messages go to LOG.
boot_prefix() {  # PREFIX LOG
    local prefix=$1 log=$2
    if ! (
        export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="$wine_base_overrides"
        unset DISPLAY
        # Single-threaded and to a file: the server and services inherit the
        # first process's output and would hold a pipe open.
        wineboot -i >"$log" 2>&1 </dev/null &&
            wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
                >>"$log" 2>&1 </dev/null &&
            cp /usr/share/wine/fonts/tahoma*.ttf "$prefix/drive_c/windows/Fonts/" &&
            # The registry reaches the disk when the server ends.
            wineserver -w
    ); then
        say "booting the Wine prefix $prefix failed; see $log"
        return 1
    fi
    prefix_booted "$prefix" || {
        say "the registry of $prefix lacks ShowCrashDialog; see $log"
        return 1
    }
}

# Whether boot_prefix has prepared PREFIX: its last registry write is on disk.
prefix_booted() {  # PREFIX
    grep -qs '"ShowCrashDialog"=dword:00000000' "$1/user.reg"
}
