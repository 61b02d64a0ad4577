#!/usr/bin/env bash
# The project's one test command: installs what is missing, builds the three
# targets and the sanitizer and fuzz builds, and runs every test. Fails on the
# first failure.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

for preset in native i686 x86_64 asan fuzz linux; do
    echo "== build $preset"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
done

echo "== native tests"
ctest --preset native

echo "== native tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ctest --preset asan

echo "== the Linux program's tests (ports, daemon on a private bus, Qt shell)"
ctest --preset linux

echo "== the Linux program end to end under Xvfb"
bash tests/linux/with-system-bus.sh bash tests/linux/e2e.sh

echo "== the Linux run command on a machine without a display or a daemon, and what it leaves"
bash tests/linux/run-command-test.sh

echo "== the Linux program's Debian package: checked, installed, run and removed"
cmake --build --preset linux --target package >build/linux/package.log 2>&1 || {
    cat build/linux/package.log
    exit 1
}
bash tests/packaging/deb-test.sh build/linux

echo "== settings fuzzing, bounded"
mkdir -p build/fuzz/corpus
./build/fuzz/tests/fuzz/settings_fuzz -max_total_time="${KVL_FUZZ_SECONDS:-30}" -max_len=4096 \
    -print_final_stats=1 build/fuzz/corpus 2>build/fuzz/last-run.log || {
    tail -40 build/fuzz/last-run.log
    exit 1
}
grep -E '^(Done|stat::number_of_executed_units)' build/fuzz/last-run.log

# The Win32 port tests of one Windows build under Wine, with a closing line
# of the cases every GoogleTest report of the run counted.
windows_port_tests() {  # PRESET TITLE
    local preset=$1 title=$2 started=$SECONDS status=0 cases verdict
    [ -f "build/$preset/CTestTestfile.cmake" ] && grep -q add_test -r "build/$preset" --include=CTestTestfile.cmake ||
        return 0
    echo "== $title"
    find "build/$preset" -name '*.gtest.xml' -delete
    bash scripts/wine-env.sh ctest --preset "$preset" || status=$?
    # Cases, failures and errors of every GoogleTest report the run wrote.
    cases=$(find "build/$preset" -name '*.gtest.xml' -exec sed -n \
                's/.*<testsuites tests="\([0-9]*\)" failures="\([0-9]*\)" disabled="[0-9]*" errors="\([0-9]*\)".*/\1 \2 \3/p' {} + |
            awk '{ t += $1; f += $2 + $3 } END { printf "%d cases, %d failed", t, f }')
    verdict=passed
    [ "$status" -eq 0 ] || verdict=FAILED
    echo "== $title: $verdict ($cases; $((SECONDS - started)) s)"
    [ "$status" -eq 0 ] || exit "$status"
}

windows_port_tests x86_64 "Windows tests under Wine"
# The shipped 32-bit program's build, under emulation (scripts/setup-32bit.sh).
windows_port_tests i686 "Windows tests of the 32-bit build under Wine"

echo "== the program end to end under Wine"
KVL_WINE_XVFB=1 bash scripts/wine-env.sh bash tests/e2e/e2e.sh

echo "== the Windows run command on a machine without a display, ended by --quit and by Ctrl+C"
bash tests/e2e/run-command-test.sh

# ---- the shipped 32-bit program and its release package ----

echo "== the 32-bit program end to end under Wine"
started=$SECONDS
KVL_WINE_BUILD=i686 KVL_WINE_XVFB=1 bash scripts/wine-env.sh bash tests/e2e/e2e.sh
echo "== the 32-bit program end to end: $((SECONDS - started)) s"

echo "== the release package"
cmake --build --preset i686 --target package >build/i686/package.log 2>&1 || {
    cat build/i686/package.log
    exit 1
}
bash tests/packaging/package-test.sh build/i686

echo "== the release setup under Wine: installed over an older version, checked and uninstalled"
started=$SECONDS
bash tests/packaging/installer-test.sh build/i686
echo "== the release setup: $((SECONDS - started)) s"
