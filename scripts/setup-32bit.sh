#!/usr/bin/env bash
# Makes 32-bit Windows programs runnable on this amd64 machine, whose kernel
# runs no 32-bit x86 code: the i386 user-mode emulator (qemu-user-static, from
# the backports suite: the release's own costs a minute of CPU for each 32-bit
# Wine process to start) registered through binfmt_misc, and Wine's 32-bit
# loader (wine32:i386). Run by scripts/setup.sh, on every run: the
# registration does not outlive a reboot. Safe to run again; it ends by
# checking that 32-bit programs run, naming the step that is missing if not.
set -euo pipefail

say() { echo "setup: $*" >&2; }
fail() {
    say "$*"
    exit 1
}
is_root() { [ "$(id -u)" -eq 0 ]; }
need_root() { is_root || fail "$1, and setting it up needs root"; }

binfmt=/proc/sys/fs/binfmt_misc
entry=$binfmt/qemu-i386
emulator=/usr/bin/qemu-i386-static
wine32_loader=/usr/lib/wine/wine
# The emulator release measured fast enough; older ones start Wine in 60-120 s.
emulator_at_least=1:10
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
backports=$codename-backports

apt_get() {
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 "$@"
}
installed_version() { dpkg-query -W -f='${Status} ${Version}' "$1" 2>/dev/null | sed -n 's/^install ok installed //p'; }

# ---- the backports suite, from the same mirror as the release ----

# The release's own source: the first one-line "deb" entry or deb822 stanza
# that serves the release suite, as "URI KEYRING" (the keyring may be empty).
release_source() {
    local f
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        awk -v suite="$codename" '
            function flush() {
                if (types ~ /(^| )deb( |$)/ && (" " suites " ") ~ (" " suite " ") && uri != "") { print uri, key; found = 1; exit }
                types = suites = uri = key = ""
            }
            /^[ \t]*$/ { flush(); next }
            /^Types:/ { sub(/^Types:[ \t]*/, ""); types = $0 }
            /^Suites:/ { sub(/^Suites:[ \t]*/, ""); suites = $0 }
            /^URIs:/ { uri = $2 }
            /^Signed-By:/ { key = $2 }
            END { if (!found) flush() }' "$f"
    done | head -1
    [ -f /etc/apt/sources.list ] &&
        awk -v suite="$codename" '$1 == "deb" && $2 !~ /^\[/ && $3 == suite { print $2; exit }' /etc/apt/sources.list
}

backports_listed() {
    grep -rqsE "(^|[[:space:]])$backports([[:space:]]|$)" /etc/apt/sources.list /etc/apt/sources.list.d/
}

add_backports() {
    local uri key
    read -r uri key < <(release_source | head -1) || true
    [ -n "${uri:-}" ] || fail "no apt source of the $codename suite to take the backports' mirror from"
    say "adding the $backports suite from $uri"
    {
        echo "Types: deb"
        echo "URIs: $uri"
        echo "Suites: $backports"
        echo "Components: main"
        [ -z "${key:-}" ] || echo "Signed-By: $key"
    } >"/etc/apt/sources.list.d/$backports.sources"
}

# ---- packages ----

emulator_current() {
    local v
    v=$(installed_version qemu-user-static)
    [ -n "$v" ] && dpkg --compare-versions "$v" ge "$emulator_at_least"
}

install_emulator() {
    emulator_current && return 0
    need_root "qemu-user-static $emulator_at_least or later (from $backports) is missing"
    backports_listed || add_backports
    apt_get update -qq
    say "installing qemu-user-static from $backports"
    apt_get install -y -qq --no-install-recommends -t "$backports" qemu-user-static >/dev/null
}

install_wine32() {
    [ -z "$(installed_version wine32:i386)" ] || return 0
    need_root "Wine's 32-bit loader (wine32:i386) is missing"
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        say "enabling the i386 architecture for packages"
        dpkg --add-architecture i386
    fi
    apt_get update -qq
    say "installing wine32:i386"
    # The release of the installed wine64, which apt would otherwise upgrade to match.
    apt_get install -y -qq --no-install-recommends "wine32:i386=$(installed_version wine64)" >/dev/null
}

# ---- the interpreter of i386 programs ----

# The ELF identification and header of an i386 executable, and what of them to
# compare: the kernel hands every file that matches to the emulator.
i386_magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
i386_mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'

# Registered, enabled, for this emulator, with the file opened at
# registration (flag F, so programs in other mount namespaces find it), and
# after the emulator file was last replaced: an entry made before an upgrade
# keeps running the old file.
entry_current() {
    [ -f "$entry" ] &&
        grep -qx enabled "$entry" &&
        grep -qx "interpreter $emulator" "$entry" &&
        grep -qE '^flags: .*F' "$entry" &&
        [ "$(stat -c %Z "$emulator")" -lt "$(stat -c %Y "$entry")" ]
}

register_interpreter() {
    if [ ! -e "$binfmt/register" ]; then
        need_root "binfmt_misc is not mounted at $binfmt"
        say "mounting binfmt_misc"
        mount -t binfmt_misc binfmt_misc "$binfmt" || fail "binfmt_misc could not be mounted at $binfmt"
    fi
    entry_current && return 0
    need_root "the i386 interpreter is not registered with binfmt_misc (or is out of date)"
    [ -x "$emulator" ] || fail "$emulator is missing (qemu-user-static)"
    say "registering $emulator as the interpreter of i386 programs"
    [ ! -f "$entry" ] || echo -1 >"$entry"
    printf ':qemu-i386:M::%s:%s:%s:F\n' "$i386_magic" "$i386_mask" "$emulator" >"$binfmt/register" ||
        fail "binfmt_misc refused the i386 entry"
}

# ---- the proof ----

# An i386 Linux program of 96 bytes, header and code, that only exits with
# code 42 (mov eax, 1; mov ebx, 42; int 0x80), loaded at 0x8048000.
tiny_i386_program() {  # FILE
    {
        printf '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00'  # identification
        printf '\x02\x00\x03\x00\x01\x00\x00\x00'                          # executable, i386, version 1
        printf '\x54\x80\x04\x08\x34\x00\x00\x00\x00\x00\x00\x00'          # entry, program headers, no sections
        printf '\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00\x00\x00\x00\x00'
        printf '\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08'  # one loaded segment
        printf '\x60\x00\x00\x00\x60\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00'
        printf '\xb8\x01\x00\x00\x00\xbb\x2a\x00\x00\x00\xcd\x80'
    } >"$1"
    chmod +x "$1"
}

prove() {
    local dir status=0 version
    dir=$(mktemp -d)
    tiny_i386_program "$dir/exit42"
    "$dir/exit42" 2>"$dir/err" || status=$?
    rm -rf "$dir"
    [ "$status" -eq 42 ] ||
        fail "a 32-bit x86 program does not run (exit $status, wanted 42): the i386 interpreter ($entry) is not working"
    version=$("$wine32_loader" --version 2>/dev/null </dev/null) ||
        fail "Wine's 32-bit loader $wine32_loader does not run under the emulator (wine32:i386)"
    case "$version" in
        wine-*) ;;
        *) fail "Wine's 32-bit loader printed '$version', not its version" ;;
    esac
}

install_emulator
register_interpreter
install_wine32
prove
