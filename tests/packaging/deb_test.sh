#!/usr/bin/env bash
# The Debian package of a build: it holds the program, the virtual printer, the virtual line, the menu
# entry and its icon, and depends on the libraries the binaries need (computed, not listed by hand).
# Usage: deb_test.sh BUILD_FOLDER
set -euo pipefail
build=$(cd "$1" && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log" >&2; exit 1; }
package=$(ls "$out"/talven_*_amd64.deb 2>/dev/null || ls "$out"/talven_*.deb)
contents=$(dpkg-deb -c "$package" | awk '{print $6}')
for file in ./usr/bin/talven ./usr/bin/talven-vline ./usr/lib/talven/drivers/VELDRIX.TALVEN.so \
    ./usr/share/applications/talven.desktop ./usr/share/icons/hicolor/scalable/apps/talven.svg \
    ./usr/include/talven/driver.h; do
    grep -qx "$file" <<<"$contents" || { echo "the package lacks $file" >&2; exit 1; }
done
depends=$(dpkg-deb -f "$package" Depends)
for library in libqt6widgets6 libqt6serialport6 libsqlite3-0 libc6 qt6-qpa-plugins; do
    grep -q "$library" <<<"$depends" || { echo "the package does not depend on $library: $depends" >&2; exit 1; }
done
# The menu entry starts the installed program by the name the package installs.
mkdir "$out/root"
dpkg-deb -x "$package" "$out/root"
grep -qx 'Exec=talven' "$out/root/usr/share/applications/talven.desktop"
grep -qx 'Icon=talven' "$out/root/usr/share/applications/talven.desktop"
echo "package $(basename "$package") complete"
