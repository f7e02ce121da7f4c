#!/usr/bin/env bash
# Installs the Debian packages the Windows cross-build and its Wine tests need, and makes SQLite's
# amalgamation for the virtual printer in build/windows-sqlite of the checkout (tools/windows-sqlite.sh);
# does nothing when all is there. wine32 is an i386 package, so the i386 architecture is added first
# when missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
packages=(
    cmake ninja-build
    g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix mingw-w64-tools
    nlohmann-json3-dev
    wine wine32:i386 wine64
    xvfb x11-apps x11-utils imagemagick xauth
    googletest socat python3 fonts-dejavu-core fonts-wine file nsis
)
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
apt_get() { DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=900 "$@"; }
fresh_lists=false
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
    fresh_lists=true
fi
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ] || $fresh_lists; then
    apt_get update -q
    [ ${#missing[@]} -eq 0 ] || apt_get install -y -q --no-install-recommends "${missing[@]}"
fi
bash "$root/tools/windows-sqlite.sh" "$root/build/windows-sqlite"
