#!/usr/bin/env bash
# The C++ sources of src/, tests/, bench/ and tools/ as .clang-format lays
# them out; names every file that differs, with the first of its changes.
#
# Usage: check-format.sh SOURCE_DIR
set -euo pipefail

root=${1:?source directory}
format=${KVL_CLANG_FORMAT:-clang-format}
command -v "$format" >/dev/null || { echo "check-format: $format not found" >&2; exit 1; }
cd "$root"

mapfile -t files < <(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' \
    'tools/*.cpp' 'tools/*.h' 2>/dev/null || find src tests bench tools -name '*.cpp' -o -name '*.h')
[ "${#files[@]}" -gt 0 ] || { echo "check-format: no sources found under $root" >&2; exit 1; }

differ=0
for f in "${files[@]}"; do
    [ -f "$f" ] || continue
    if ! "$format" --style=file "$f" | cmp -s - "$f"; then
        differ=$((differ + 1))
        echo "$f: not as .clang-format lays it out (clang-format -i $f):"
        "$format" --style=file "$f" | diff "$f" - | head -6 | sed 's/^/    /'
    fi
done
echo "check-format: ${#files[@]} files, $differ differ"
[ "$differ" -eq 0 ]
