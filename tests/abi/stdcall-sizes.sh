#!/usr/bin/env bash
# The argument bytes of every __stdcall function the 32-bit program calls
# through a type of its own, against the system's import libraries.
#
# A __stdcall callee pops its own arguments, so a declared type that pushes
# more or fewer bytes than the real function takes unbalances the caller's
# stack, which only shows on the system itself. The compiler decorates a
# reference with the bytes its type pushes (_Name@N); the toolchain's i686
# import libraries, made from the system's DLLs, carry the real N. Checked:
#   - each function the program looks up at run time (RuntimeFunctions.h),
#   - each export of the stand-in power library the tests load in place of
#     the system's.
# A function absent from this toolchain's import libraries is compared with
# the bytes of its documented signature, listed below, and named as such.
#
# Usage: stdcall-sizes.sh SOURCE_DIR [WORK_DIR]
set -euo pipefail

src=${1:?source directory}
work=${2:-$(mktemp -d)}
mkdir -p "$work"
cxx=${KVL_I686_CXX:-i686-w64-mingw32-g++}
nm=${KVL_I686_NM:-i686-w64-mingw32-nm}
libdir=${KVL_I686_LIBDIR:-/usr/i686-w64-mingw32/lib}

# Documented in Microsoft's reference but missing from this toolchain's
# import libraries: one GUID pointer each.
declare -A documented=(
    [PowerGetUserConfiguredACPowerMode]=4
    [PowerGetUserConfiguredDCPowerMode]=4
    [PowerSetUserConfiguredACPowerMode]=4
    [PowerSetUserConfiguredDCPowerMode]=4
)

# The stand-in's own exports, which no system library has and only its own
# tests call: the bytes of the signature its tests declare.
declare -A standin_own=(
    [KvlStandInWatching]=0
)

for tool in "$cxx" "$nm"; do
    command -v "$tool" >/dev/null || { echo "stdcall-sizes: $tool not found" >&2; exit 1; }
done

# Redeclaring a function the headers import gives it up as an import,
# which changes nothing in the decoration compared.
"$cxx" -std=c++20 -Wno-attributes -c -I"$src/src" "$src/tests/abi/StdcallImports.cpp" -o "$work/imports.o"
"$cxx" -std=c++20 -c -DWIN32_LEAN_AND_MEAN -DNOMINMAX -D_WIN32_WINNT=0x0601 \
    "$src/tests/fixtures/powrprof/powrprof.cpp" -o "$work/standin.o"

# The N of `name` in an import library, or nothing.
import_bytes() {  # LIBRARY NAME
    local lib="$libdir/lib$1.a"
    [ -f "$lib" ] || { echo "stdcall-sizes: no import library $lib" >&2; exit 1; }
    "$nm" "$lib" 2>/dev/null | sed -n "s/^[0-9a-f]* T _$2@\([0-9]*\)$/\1/p" | head -1
}

failures=0 checked=0
# NAME DECLARED LIBRARY WHAT
compare() {
    local name=$1 declared=$2 library=$3 what=$4 real source
    real=$(import_bytes "$library" "$name")
    source="lib$library.a"
    if [ -z "$real" ]; then
        real=${documented[$name]:-}
        source="the documented signature (not in lib$library.a)"
    fi
    checked=$((checked + 1))
    if [ -z "$real" ]; then
        echo "FAIL $what $name: in neither lib$library.a nor the documented list"
        failures=$((failures + 1))
    elif [ "$declared" != "$real" ]; then
        echo "FAIL $what $name pops $declared bytes; $source says $real"
        failures=$((failures + 1))
    else
        echo "ok   $what $name@$declared ($source)"
    fi
}

# The program's run-time functions: the library each lives in, then the
# bytes its declared type pushes.
"$nm" "$work/imports.o" >"$work/imports.sym"
mapfile -t rows < <(sed -n 's/^[0-9a-f]* [RD] _kvlIn_\([a-z0-9]*\)_\(.*\)$/\1 \2/p' "$work/imports.sym")
[ "${#rows[@]}" -gt 0 ] || { echo "stdcall-sizes: no functions listed in $work/imports.o" >&2; exit 1; }
for row in "${rows[@]}"; do
    read -r library name <<<"$row"
    declared=$(sed -n "s/^ *U _$name@\([0-9]*\)$/\1/p" "$work/imports.sym")
    [ -n "$declared" ] || { echo "FAIL program $name: no reference in $work/imports.o"; failures=$((failures + 1)); continue; }
    compare "$name" "$declared" "$library" program
done

# The stand-in's exports, as its module definition lists them.
"$nm" "$work/standin.o" >"$work/standin.sym"
mapfile -t exports < <(sed -n '/^EXPORTS/,$p' "$src/tests/fixtures/powrprof/powrprof.def" | sed -n 's/^ \{1,\}\([A-Za-z0-9_]*\).*$/\1/p')
[ "${#exports[@]}" -gt 0 ] || { echo "stdcall-sizes: no exports in powrprof.def" >&2; exit 1; }
for name in "${exports[@]}"; do
    declared=$(sed -n "s/^[0-9a-f]* T _$name@\([0-9]*\)$/\1/p" "$work/standin.sym")
    [ -n "$declared" ] || { echo "FAIL stand-in $name: not defined as __stdcall in powrprof.cpp"; failures=$((failures + 1)); continue; }
    if [ -n "${standin_own[$name]:-}" ]; then
        checked=$((checked + 1))
        if [ "$declared" = "${standin_own[$name]}" ]; then
            echo "ok   stand-in $name@$declared (the stand-in's own, for its tests)"
        else
            echo "FAIL stand-in $name pops $declared bytes; its tests declare ${standin_own[$name]}"
            failures=$((failures + 1))
        fi
        continue
    fi
    compare "$name" "$declared" powrprof stand-in
done

echo "stdcall-sizes: $checked checked, $failures wrong"
[ "$failures" -eq 0 ]
