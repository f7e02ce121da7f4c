#!/usr/bin/env bash
# Builds TALVEN and its virtual printer (VELDRIX.TALVEN.dll) for Windows with mingw-w64 (32-bit, then
# 64-bit) and runs their tests under Wine, each architecture in a fresh Wine prefix inside its build folder.
#   tools/test-windows.sh [win32] [win64]      (both when none is named)
# Build folders: build/win32 and build/win64 under the checkout, sharing SQLite's amalgamation in
# build/windows-sqlite. TALVEN_JOBS sets the build's jobs (2).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
arches=("$@")
[ ${#arches[@]} -gt 0 ] || arches=(win32 win64)
for arch in "${arches[@]}"; do
    case "$arch" in win32|win64) ;; *) echo "usage: $0 [win32] [win64]" >&2; exit 2 ;; esac
done

bash "$root/tools/install-windows-deps.sh"
source "$root/tools/test-locale.sh"

status=0
for arch in "${arches[@]}"; do
    case "$arch" in
    win32) toolchain=mingw-w64-i686 ;;
    win64) toolchain=mingw-w64-x86_64 ;;
    esac
    build="$root/build/$arch"
    prefix="$build/wineprefix"
    echo "== $arch: build"
    cmake -S "$root" -B "$build" -G Ninja -DTALVEN_WERROR=ON \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/$toolchain.cmake" -DTALVEN_WINE_PREFIX="$prefix" \
        -DTALVEN_SQLITE_AMALGAMATION="$root/build/windows-sqlite"
    cmake --build "$build" -j"${TALVEN_JOBS:-2}"
    echo "== $arch: fresh Wine prefix"
    bash "$root/tools/wine-prefix.sh" "$prefix" "$arch"
    echo "== $arch: tests under Wine"
    # One test at a time: the serial line's setup restarts the prefix's server.
    WINEPREFIX="$prefix" WINEDEBUG=-all ctest --test-dir "$build" --output-on-failure || status=1
    WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
done
exit $status
