#!/usr/bin/env bash
# Installs the Debian packages the Windows cross-build and its Wine tests need, and makes SQLite's
# amalgamation for the virtual printer in build/windows-sqlite of the checkout (tools/windows-sqlite.sh);
# does nothing when all is there. wine32 is an i386 package, so the i386 architecture is added first
# when missing. Installing needs root once: as root it installs, as another user it does so through
# sudo, and where there is no sudo it prints what to run as root and fails.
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
add_i386=false
dpkg --print-foreign-architectures | grep -qx i386 || add_i386=true
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ] || $add_i386; then
    if [ "$(id -u)" -eq 0 ]; then
        as_root=()
    elif command -v sudo >/dev/null; then
        as_root=(sudo)
    else
        steps=()
        ! $add_i386 || steps+=("dpkg --add-architecture i386" "apt-get update")
        [ ${#missing[@]} -eq 0 ] || steps+=("apt-get install --no-install-recommends ${missing[*]}")
        printf -v line '%s && ' "${steps[@]}"
        printf '%s\n' "${0##*/}: setting up needs root once, and there is no sudo here; as root, run:" \
            "${line% && }" >&2
        exit 1
    fi
    apt_get() { "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 "$@"; }
    ! $add_i386 || "${as_root[@]}" dpkg --add-architecture i386
    apt_get update -q
    [ ${#missing[@]} -eq 0 ] || apt_get install -y -q --no-install-recommends "${missing[@]}"
fi
bash "$root/tools/windows-sqlite.sh" "$root/build/windows-sqlite"
