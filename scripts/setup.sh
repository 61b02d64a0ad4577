#!/usr/bin/env bash
# Installs, from Debian's packages, everything the build, the tests and the run
# command need. Safe to run again: it returns at once when all is present.
set -euo pipefail

packages=(
  cmake ninja-build g++ make
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev
  clang libclang-rt-14-dev clang-format
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
  mingw-w64-i686-dev mingw-w64-x86-64-dev binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  wine wine64 fonts-wine xvfb xdotool imagemagick x11-utils libxcb1-dev pkg-config
  python3 valgrind
  qt6-base-dev qt6-base-private-dev power-profiles-daemon python3-dbusmock dbus-daemon libglib2.0-bin trayer openbox
  upower umockdev gir1.2-umockdev-1.0
  dpkg-dev lintian desktop-file-utils appstream
  nsis
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# 32-bit Windows programs under emulation: set up on every run (after the
# packages above), since the emulator's registration does not outlive a reboot.
setup_32bit() { exec bash "$(dirname "$0")/setup-32bit.sh"; }

[ ${#missing[@]} -eq 0 ] && setup_32bit

if [ "$(id -u)" -ne 0 ]; then
  echo "setup: these packages are missing and installing them needs root: ${missing[*]}" >&2
  exit 1
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

# The posix thread model gives std::thread-free code the same runtime either
# way; select it so both cross compilers agree with the packages above.
for t in i686-w64-mingw32 x86_64-w64-mingw32; do
  for tool in g++ gcc; do
    if update-alternatives --list "$t-$tool" >/dev/null 2>&1; then
      update-alternatives --set "$t-$tool" "/usr/bin/$t-$tool-posix" >/dev/null 2>&1 || true
    fi
  done
done

setup_32bit
