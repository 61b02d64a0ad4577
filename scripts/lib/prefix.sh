# shellcheck shell=bash
# Wine prefixes as this project prepares them, for scripts/wine-env.sh (a
# template copied per run) and scripts/run.sh (a prefix kept between runs).
# Sourced by bash scripts; defines functions and wine_base_overrides only.

# Messages name the script that ran, as its own messages do.
say() { echo "$(basename "$0" .sh): $*" >&2; }

# The two loaders. Once the 32-bit one (Debian's wine32) is installed,
# /usr/bin/wine and the tools' launchers (wineboot, ...) start every program
# through it, and a 64-bit program then runs behind a start.exe stub (so $!
# is not the program) at some 0.6 s a call more. So Wine's own tools and the
# x86_64 build run through the 64-bit loader itself, and `wine` in the
# scripts that source this file means that loader; the i686 build is started
# through the 32-bit one by name (scripts/lib/program.sh).
wine64_loader=/usr/lib/wine/wine64
wine32_loader=/usr/lib/wine/wine
[ -x "$wine64_loader" ] || wine64_loader=$(type -P wine || echo wine)
wine() { "$wine64_loader" "$@"; }
# Whether 32-bit programs can run: a prefix booted without the 32-bit loader
# lacks its system folder, and every 32-bit command in it fails (exit 53).
wine32_present() { [ -x "$wine32_loader" ]; }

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
        wine wineboot -i >"$log" 2>&1 </dev/null &&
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
