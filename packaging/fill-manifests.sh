#!/usr/bin/env bash
# Fills the winget and Scoop manifests for a release zip that the build made
# (cmake --build --preset i686 --target package): the version the build
# packaged, the zip's SHA-256, and where users will download it from.
#
#   bash packaging/fill-manifests.sh [--build DIR] [--out DIR] [--homepage URL] DOWNLOAD_URL
#
# --build     the build folder holding the zip (build/i686)
# --out       where the filled manifests go (DIR/manifests of the build):
#             winget/ (version, default locale, installer) and scoop/KVLPowerCtrl.json
# --homepage  the project's page (the download URL's folder)
#
# The templates in packaging/ stay as they are; @NAME@ marks what is filled in.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
usage() {
    echo "usage: $0 [--build DIR] [--out DIR] [--homepage URL] DOWNLOAD_URL" >&2
    exit 2
}
die() {
    echo "fill-manifests: $*" >&2
    exit 1
}

build=$root/build/i686
out=
homepage=
url=
while [ $# -gt 0 ]; do
    case "$1" in
        --build) [ $# -ge 2 ] || usage; build=$2; shift 2 ;;
        --out) [ $# -ge 2 ] || usage; out=$2; shift 2 ;;
        --homepage) [ $# -ge 2 ] || usage; homepage=$2; shift 2 ;;
        -*) usage ;;
        *) [ -z "$url" ] || usage; url=$1; shift ;;
    esac
done
[ -n "$url" ] || usage
out=${out:-$build/manifests}
homepage=${homepage:-${url%/*}}

# Both formats take the text as it is, within quotes in JSON: no quote,
# backslash, space or control character, and a web address.
check_url() {  # WHAT URL
    [[ $2 =~ ^https?://[^/[:space:]]+(/[^[:space:][:cntrl:]\"\\]*)?$ ]] ||
        die "the $1 '$2' is not an http or https address without quotes, backslashes or spaces"
}
check_url "download URL" "$url"
check_url "homepage" "$homepage"

config=$build/CPackConfig.cmake
[ -f "$config" ] || die "$build has no CPack configuration: configure it with cmake --preset i686"
cpack_value() { sed -n "s/^set($1 \"\(.*\)\")\$/\1/p" "$config"; }
version=$(cpack_value CPACK_PACKAGE_VERSION)
zip=$build/$(cpack_value CPACK_PACKAGE_FILE_NAME).zip
[[ $version =~ ^[0-9]+(\.[0-9]+){1,3}$ ]] || die "the build's package version is '$version'"
[ -f "$zip" ] || die "no $zip: build it with cmake --build --preset i686 --target package"
sha256=$(sha256sum "$zip" | awk '{ print $1 }')

# The URL goes in as it is: a sed replacement would take & and | for its own.
fill() {  # TEMPLATE DESTINATION
    VERSION=$version SHA256=$sha256 URL=$url HOMEPAGE=$homepage python3 - "$1" "$2" <<'EOF'
import os, re, sys

source, destination = sys.argv[1], sys.argv[2]
text = open(source, encoding="utf-8").read()
names = set(re.findall(r"@([A-Z0-9]+)@", text))
unknown = names - {"VERSION", "SHA256", "URL", "HOMEPAGE"}
if unknown:
    sys.exit(f"fill-manifests: {source} names {', '.join(sorted(unknown))}, which nothing fills")
for name in names:
    text = text.replace(f"@{name}@", os.environ[name])
open(destination, "w", encoding="utf-8").write(text)
EOF
}

mkdir -p "$out/winget" "$out/scoop"
for template in "$here"/winget/*.yaml; do
    fill "$template" "$out/winget/$(basename "$template")"
done
fill "$here/scoop/KVLPowerCtrl.json" "$out/scoop/KVLPowerCtrl.json"
echo "fill-manifests: $(basename "$zip") (version $version, SHA-256 $sha256) at $url"
echo "fill-manifests: wrote $out/winget and $out/scoop"
