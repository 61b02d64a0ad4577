#!/usr/bin/env bash
# Checks the release zip and setup a Windows build made (its package target)
# and the manifests packaging/fill-manifests.sh fills for them:
#
#   bash tests/packaging/package-test.sh BUILD_DIR
#
# The zip holds exactly the program, the guide, the licence and SHA256SUMS,
# whose sums hold; the filled manifests name the zip's real SHA-256, the
# version of the program's own version record, and the address given; the
# setup names the same version and its checksum file holds (what it installs
# is checked under Wine by tests/packaging/installer-test.sh); the script
# refuses what it cannot fill.
set -uo pipefail

build=$(cd "${1:?usage: package-test.sh BUILD_DIR}" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
fill=$root/packaging/fill-manifests.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

check_prefix=package
. "$root/tests/packaging/checks.sh"

cpack_value() { sed -n "s/^set($1 \"\(.*\)\")\$/\1/p" "$build/CPackConfig.cmake"; }
zip=$build/$(cpack_value CPACK_PACKAGE_FILE_NAME).zip
[ -f "$zip" ] || { echo "package: no zip in $build; build the package target first"; exit 1; }
zip_sha256=$(sha256sum "$zip" | awk '{ print $1 }')
setup_name=$(cpack_value CPACK_KVL_SETUP_FILE)
setup=$build/$setup_name
[ -n "$setup_name" ] && [ -f "$setup" ] || { echo "package: no setup in $build; build the package target first"; exit 1; }
setup_sha256=$(sha256sum "$setup" | awk '{ print $1 }')

# The version record's fixed part, which Windows shows as the file version:
# four 16-bit numbers after its signature 0xFEEF04BD.
file_version() {  # EXE
    python3 - "$1" <<'EOF'
import struct, sys

data = open(sys.argv[1], "rb").read()
at = data.find(struct.pack("<I", 0xFEEF04BD))
if at < 0:
    sys.exit("no version record")
ms, ls = struct.unpack_from("<II", data, at + 8)
print(f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}")
EOF
}

# ---- the zip ----

unpacked=$work/unpacked
mkdir -p "$unpacked"
(cd "$unpacked" && cmake -E tar xf "$zip")
listing=$(cd "$unpacked" && find . -mindepth 1 | sed 's|^\./||' | sort | tr '\n' ' ')
check "the zip holds '$listing'" [ "$listing" = "KVLPowerCtrl.exe LICENSE.txt README.txt SHA256SUMS " ]
check "SHA256SUMS does not hold" bash -c "cd '$unpacked' && sha256sum --quiet -c SHA256SUMS"
check "SHA256SUMS does not name every other file" \
    [ "$(awk '{ print $2 }' "$unpacked/SHA256SUMS" | sort | tr '\n' ' ')" = "KVLPowerCtrl.exe LICENSE.txt README.txt " ]
check "the zip's program is not the one built" cmp -s "$unpacked/KVLPowerCtrl.exe" "$build/KVLPowerCtrl.exe"
check "the zip's checksum file does not hold" \
    [ "$(awk '{ print $1 }' "$zip.sha256" 2>/dev/null)" = "$zip_sha256" ]
for text in README.txt LICENSE.txt; do
    check "$text has a line without CRLF" [ "$(grep -c $'[^\r]$\|^$' "$unpacked/$text")" = 0 ]
done
exe_version=$(file_version "$unpacked/KVLPowerCtrl.exe")
check "the guide does not name the version $exe_version" grep -q "^Korvalune Power Control $exe_version"$'\r$' \
    "$unpacked/README.txt"
check "the licence is not MIT's" grep -q '^MIT License' "$unpacked/LICENSE.txt"

# ---- the setup ----

# The shipped 32-bit build's setup has no platform in its name.
case "$zip" in
    *-win32.zip) setup_expected=KVLPowerCtrl-$exe_version-setup.exe ;;
    *) setup_expected=KVLPowerCtrl-$exe_version-win64-setup.exe ;;
esac
check "the setup is named '$setup_name', not '$setup_expected'" [ "$setup_name" = "$setup_expected" ]
check "the setup does not name version $exe_version" [ "$(file_version "$setup")" = "$exe_version" ]
check "the setup's checksum file does not hold" \
    [ "$(cat "$setup.sha256" 2>/dev/null)" = "$setup_sha256  $setup_name" ]

# ---- the manifests ----

# An ampersand and a bar, which a careless replacement would mangle.
url="https://releases.example.org/kvl/$exe_version/$(basename "$zip")?download=1&from=site|x"
out=$work/manifests
check "fill-manifests failed" bash "$fill" --build "$build" --out "$out" "$url" >"$work/fill.out"

winget=$out/winget
yaml_values() {  # KEY FILE...: each value of KEY, "- KEY:" items included
    sed -n "s/^[[:space:]]*\(- \)\?$1: \(.*\)\$/\2/p" "${@:2}"
}
# The value of KEY in the one item of Installers whose InstallerType is TYPE
# (its own lines, not those of its nested lists); one line per such item.
installer_value() {  # TYPE KEY
    awk -v type="$1" -v key="$2" '
        function flush() { if (item && t == type) print v; t = ""; v = "" }
        /^Installers:/ { inside = 1; next }
        inside && /^[^ ]/ { flush(); inside = 0 }
        !inside { next }
        /^  - / { flush(); item = 1; sub(/^  - /, "    ") }
        /^    [A-Za-z0-9]+: / {
            k = $1; sub(/:$/, "", k); rest = $0; sub(/^    [A-Za-z0-9]+: /, "", rest)
            if (k == "InstallerType") t = rest
            if (k == key) v = rest
        }
        END { flush() }' "$winget/Korvalune.KVLPowerCtrl.installer.yaml"
}
scoop_value() {  # KEY
    python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' "$out/scoop/KVLPowerCtrl.json" "$1"
}
check "the three winget manifests are not there" \
    [ "$(ls "$winget" 2>/dev/null | tr '\n' ' ')" = "Korvalune.KVLPowerCtrl.installer.yaml Korvalune.KVLPowerCtrl.locale.en-US.yaml Korvalune.KVLPowerCtrl.yaml " ]
check "the winget manifests do not all name version $exe_version" \
    [ "$(yaml_values PackageVersion "$winget"/*.yaml | sort -u)" = "$exe_version" ]
check "the winget manifests do not all name version $exe_version" \
    [ "$(yaml_values PackageVersion "$winget"/*.yaml | wc -l)" = 3 ]
check "the winget installers are not the zip and the setup" \
    [ "$(yaml_values InstallerType "$winget"/*.installer.yaml | sort | tr '\n' ' ')" = "nullsoft zip " ]
check "the winget zip installer does not name the zip's SHA-256" \
    [ "$(installer_value zip InstallerSha256 | tr A-F a-f)" = "$zip_sha256" ]
check "the winget zip installer does not name the URL" [ "$(installer_value zip InstallerUrl)" = "$url" ]
check "the winget setup installer does not name the setup's SHA-256" \
    [ "$(installer_value nullsoft InstallerSha256 | tr A-F a-f)" = "$setup_sha256" ]
check "the winget setup installer does not name the setup beside the zip" \
    [ "$(installer_value nullsoft InstallerUrl)" = "https://releases.example.org/kvl/$exe_version/$setup_name" ]
check "the winget setup installer is not per user" [ "$(installer_value nullsoft Scope)" = user ]
# The Uninstall entry the setup writes (installer-test.sh checks the same
# names), by which winget finds it installed.
check "the winget setup installer's product code is not the Uninstall key's name" \
    [ "$(installer_value nullsoft ProductCode)" = KVLPowerCtrl ]
check "the winget setup installer's entry does not name version $exe_version" \
    [ "$(sed -n 's/^ *DisplayVersion: //p' "$winget"/*.installer.yaml)" = "$exe_version" ]
check "the winget installer's nested file is not in the zip" \
    [ -f "$unpacked/$(yaml_values RelativeFilePath "$winget"/*.installer.yaml)" ]
check "the Scoop manifest is not JSON" scoop_value version >/dev/null
check "the Scoop manifest does not name version $exe_version" [ "$(scoop_value version)" = "$exe_version" ]
check "the Scoop manifest does not name the zip's SHA-256" [ "$(scoop_value hash)" = "$zip_sha256" ]
check "the Scoop manifest does not name the URL" [ "$(scoop_value url)" = "$url" ]
check "the Scoop manifest's program is not in the zip" [ -f "$unpacked/$(scoop_value bin)" ]
check "a placeholder is left" bash -c "! grep -rn '@[A-Z0-9_]*@' '$out'"

# The setup's own address, when given.
setup_url="https://downloads.example.org/setup?file=$setup_name&x=1"
check "fill-manifests failed with --setup-url" \
    bash "$fill" --build "$build" --out "$work/given" --setup-url "$setup_url" "$url" >"$work/fill.out"
check "the winget setup installer does not name the setup URL given" \
    [ "$(winget=$work/given/winget installer_value nullsoft InstallerUrl)" = "$setup_url" ]
check "the templates were filled in place" bash -c "grep -q '@VERSION@' '$root/packaging/scoop/KVLPowerCtrl.json'"

# ---- what it refuses ----

# A build folder configured but without its zip, and one with the zip only.
mkdir -p "$work/unpackaged" "$work/nosetup"
cp "$build/CPackConfig.cmake" "$work/unpackaged/"
cp "$build/CPackConfig.cmake" "$zip" "$work/nosetup/"
# Each: what is given, then the arguments, separated by bars.
refusals=(
    "no address"
    "an address of another scheme|ftp://releases.example.org/k.zip"
    "an address with a quote|https://releases.example.org/k\".zip"
    "an address with a space|https://releases.example.org/k v.zip"
    "a build never configured|--build|$work/nothing|https://releases.example.org/k.zip"
    "a build without its zip|--build|$work/unpackaged|https://releases.example.org/k.zip"
    "a build without its setup|--build|$work/nosetup|https://releases.example.org/k.zip"
    "a setup address with a quote|--setup-url|https://releases.example.org/k\".exe|https://releases.example.org/k.zip"
)
mkdir -p "$work/nothing"
for refusal in "${refusals[@]}"; do
    IFS='|' read -r -a args <<<"$refusal"
    what=${args[0]}
    args=("${args[@]:1}")
    [[ " ${args[*]} " == *" --build "* ]] || args=(--build "$build" ${args[@]+"${args[@]}"})
    rm -rf "$work/refused"
    check "accepted $what" bash -c '! bash "$0" --out "$@" 2>/dev/null' "$fill" "$work/refused" "${args[@]}"
    check "wrote manifests for $what" [ ! -e "$work/refused" ]
done

echo "package: $(basename "$zip"), SHA-256 $zip_sha256, version $exe_version"
echo "package: $setup_name, SHA-256 $setup_sha256"
echo "package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
