#!/usr/bin/env bash
# The project's one test command: installs what is missing, builds all three
# targets and runs every test. Fails on the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

for preset in native i686 x86_64; do
    echo "== build $preset"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
done

echo "== native tests"
ctest --preset native

if [ -f build/x86_64/CTestTestfile.cmake ] && grep -q add_test -r build/x86_64 --include=CTestTestfile.cmake; then
    echo "== Windows tests under Wine"
    bash scripts/wine-env.sh ctest --preset x86_64
fi
