#!/usr/bin/env bash
# Fills the winget and Scoop manifests for a release zip and setup that the
# build made (cmake --build --preset i686 --target package): the version the
# build packaged, the SHA-256 of the zip and of the setup, and where users
# will download them from.
#
#   bash packaging/fill-manifests.sh [--build DIR] [--out DIR] [--homepage URL] [--setup-url URL] DOWNLOAD_URL
#
# DOWNLOAD_URL the zip's address
# --build      the build folder holding the zip and the setup (build/i686)
# --out        where the filled manifests go (DIR/manifests of the build):
#              winget/ (version, default locale, installer) and scoop/KVLPowerCtrl.json
# --homepage   the project's page (the download URL's folder)
# --setup-url  the setup's address (the setup's file name in the download URL's folder)
#
# The templates in packaging/ stay as they are; @NAME@ marks what is filled in.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
usage() {
    echo "usage: $0 [--build DIR] [--out DIR] [--homepage URL] [--setup-url URL] DOWNLOAD_URL" >&2
    exit 2
}
die() {
    echo "fill-manifests: $*" >&2
    exit 1
}

build=$root/build/i686
out=
homepage=
setup_url=
url=
while [ $# -gt 0 ]; do
    case "$1" in
        --build) [ $# -ge 2 ] || usage; build=$2; shift 2 ;;
        --out) [ $# -ge 2 ] || usage; out=$2; shift 2 ;;
        --homepage) [ $# -ge 2 ] || usage; homepage=$2; shift 2 ;;
        --setup-url) [ $# -ge 2 ] || usage; setup_url=$2; shift 2 ;;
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
[ -z "$setup_url" ] || check_url "setup URL" "$setup_url"

config=$build/CPackConfig.cmake
[ -f "$config" ] || die "$build has no CPack configuration: configure it with cmake --preset i686"
cpack_value() { sed -n "s/^set($1 \"\(.*\)\")\$/\1/p" "$config"; }
version=$(cpack_value CPACK_PACKAGE_VERSION)
zip=$build/$(cpack_value CPACK_PACKAGE_FILE_NAME).zip
[[ $version =~ ^[0-9]+(\.[0-9]+){1,3}$ ]] || die "the build's package version is '$version'"
[ -f "$zip" ] || die "no $zip: build it with cmake --build --preset i686 --target package"
sha256=$(sha256sum "$zip" | awk '{ print $1 }')
setup_name=$(cpack_value CPACK_KVL_SETUP_FILE)
[ -n "$setup_name" ] || die "the build's CPack configuration names no setup: configure it again"
setup=$build/$setup_name
[ -f "$setup" ] || die "no $setup: build it with cmake --build --preset i686 --target package"
setup_sha256=$(sha256sum "$setup" | awk '{ print $1 }')
setup_url=${setup_url:-${url%/*}/$setup_name}
check_url "setup URL" "$setup_url"

# The URL goes in as it is: a sed replacement would take & and | for its own.
fill() {  # TEMPLATE DESTINATION
    VERSION=$version SHA256=$sha256 URL=$url HOMEPAGE=$homepage SETUP_URL=$setup_url SETUP_SHA256=$setup_sha256 \
        python3 - "$1" "$2" <<'EOF'
import os, re, sys

source, destination = sys.argv[1], sys.argv[2]
text = open(source, encoding="utf-8").read()
names = set(re.findall(r"@([A-Z0-9_]+)@", text))
unknown = names - {"VERSION", "SHA256", "URL", "HOMEPAGE", "SETUP_URL", "SETUP_SHA256"}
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
echo "fill-manifests: $setup_name (SHA-256 $setup_sha256) at $setup_url"
echo "fill-manifests: wrote $out/winget and $out/scoop"
