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

echo "== settings fuzzing, bounded"
mkdir -p build/fuzz/corpus
./build/fuzz/tests/fuzz/settings_fuzz -max_total_time="${KVL_FUZZ_SECONDS:-30}" -max_len=4096 \
    -print_final_stats=1 build/fuzz/corpus 2>build/fuzz/last-run.log || {
    tail -40 build/fuzz/last-run.log
    exit 1
}
grep -E '^(Done|stat::number_of_executed_units)' build/fuzz/last-run.log

if [ -f build/x86_64/CTestTestfile.cmake ] && grep -q add_test -r build/x86_64 --include=CTestTestfile.cmake; then
    echo "== Windows tests under Wine"
    find build/x86_64 -name '*.gtest.xml' -delete
    started=$SECONDS
    status=0
    bash scripts/wine-env.sh ctest --preset x86_64 || status=$?
    # Cases, failures and errors of every GoogleTest report the run wrote.
    cases=$(find build/x86_64 -name '*.gtest.xml' -exec sed -n \
                's/.*<testsuites tests="\([0-9]*\)" failures="\([0-9]*\)" disabled="[0-9]*" errors="\([0-9]*\)".*/\1 \2 \3/p' {} + |
            awk '{ t += $1; f += $2 + $3 } END { printf "%d cases, %d failed", t, f }')
    verdict=passed
    [ "$status" -eq 0 ] || verdict=FAILED
    echo "== Windows tests under Wine: $verdict ($cases; $((SECONDS - started)) s)"
    [ "$status" -eq 0 ] || exit "$status"
fi

echo "== the program end to end under Wine"
KVL_WINE_XVFB=1 bash scripts/wine-env.sh bash tests/e2e/e2e.sh
