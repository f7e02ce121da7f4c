#!/usr/bin/env bash
# The Debian package of a build: it holds the program, the virtual printer, the virtual line, the menu
# entry and its icon, the manual pages, the documentation and the sample receipt, depends on the
# libraries the binaries need (computed, not listed by hand), has no lintian error or warning, and
# once installed into a fresh root runs the sample receipt from there and is removed without a trace.
# Usage: deb_test.sh BUILD_FOLDER
set -euo pipefail
build=$(cd "$1" && pwd)
source_root=$(cd "$(dirname "$0")/../.." && pwd)
out=$(mktemp -d)
program_pid=""
finish() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
    rm -rf "$out"
}
trap finish EXIT
(cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log" >&2; exit 1; }
package=$(ls "$out"/talven_*_amd64.deb 2>/dev/null || ls "$out"/talven_*.deb)
contents=$(dpkg-deb -c "$package" | awk '{print $6}')
for file in ./usr/bin/talven ./usr/bin/talven-vline ./usr/lib/talven/drivers/VELDRIX.TALVEN.so \
    ./usr/share/applications/talven.desktop ./usr/share/icons/hicolor/scalable/apps/talven.svg \
    ./usr/include/talven/driver.h ./usr/share/pkgconfig/talven-driver.pc \
    ./usr/share/man/man1/talven.1.gz ./usr/share/man/man1/talven-vline.1.gz \
    ./usr/share/doc/talven/README.md.gz ./usr/share/doc/talven/examples/Check.inp; do
    grep -qx "$file" <<<"$contents" || { echo "the package lacks $file" >&2; exit 1; }
done
for doc in "$source_root"/docs/*.md; do
    file="./usr/share/doc/talven/$(basename "$doc").gz"
    grep -qx "$file" <<<"$contents" || { echo "the package lacks $file" >&2; exit 1; }
done
depends=$(dpkg-deb -f "$package" Depends)
for library in libqt6widgets6 libsqlite3-0 libnettle8 libc6 qt6-qpa-plugins; do
    grep -q "$library" <<<"$depends" || { echo "the package does not depend on $library: $depends" >&2; exit 1; }
done
# The menu entry starts the installed program by the name the package installs.
mkdir "$out/root"
dpkg-deb -x "$package" "$out/root"
grep -qx 'Exec=talven' "$out/root/usr/share/applications/talven.desktop"
grep -qx 'Icon=talven' "$out/root/usr/share/applications/talven.desktop"

# Debian's own checks: no error and no warning (its hints about the build's flags are left).
if command -v lintian >/dev/null; then
    lintian --tag-display-limit 0 "$package" >"$out/lintian.log" 2>&1 || true
    if grep -q '^[EW]: ' "$out/lintian.log"; then
        cat "$out/lintian.log" >&2
        exit 1
    fi
fi
# Every dependency is one this machine's package lists can satisfy.
apt-get -s -q install "$package" >"$out/apt.log" 2>&1 || { cat "$out/apt.log" >&2; exit 1; }

# A root of its own with an empty package database; the libraries the program needs come from this
# machine, so their packages are not asked for there.
fresh="$out/fresh"
mkdir -p "$fresh/var/lib/dpkg/info" "$fresh/var/lib/dpkg/updates"
: >"$fresh/var/lib/dpkg/status"
dpkg --root="$fresh" --force-depends -i "$package" >"$out/dpkg.log" 2>&1 || { cat "$out/dpkg.log" >&2; exit 1; }

# The manual pages are read without a warning, and the installed pkg-config file names the installed
# header's folder.
for page in "$fresh"/usr/share/man/man1/*.1.gz; do
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || { echo "$(basename "$page"): $warnings" >&2; exit 1; }
done
read -r includes < <(PKG_CONFIG_PATH="$fresh/usr/share/pkgconfig" pkg-config --cflags-only-I talven-driver)
[ -f "${includes#-I}/talven/driver.h" ] || { echo "talven-driver.pc points elsewhere: $includes" >&2; exit 1; }

# Without a display, --help and --version answer and end, and every option --help names is in the
# manual page.
for option in --help --version; do
    if ! env -i PATH="$PATH" HOME="$out" timeout 30 "$fresh/usr/bin/talven" "$option" >"$out/$option.out" 2>&1; then
        echo "talven $option failed:" >&2; cat "$out/$option.out" >&2; exit 1
    fi
    [ -s "$out/$option.out" ] || { echo "talven $option printed nothing" >&2; exit 1; }
done
grep -q "$(dpkg-deb -f "$package" Version | sed 's/-.*//')" "$out/--version.out" ||
    { echo "talven --version does not name the package's version:" >&2; cat "$out/--version.out" >&2; exit 1; }
manual=$(zcat "$fresh/usr/share/man/man1/talven.1.gz" | sed 's/\\-/-/g')
for option in $(grep -o -- '--[a-z][a-z-]*' "$out/--help.out" | sort -u); do
    grep -q -- "$option" <<<"$manual" || { echo "talven.1 does not describe $option" >&2; exit 1; }
done

# The installed program finds the installed virtual printer beside it and prints the sample receipt;
# the profile asks for no probe, as no virtual line runs.
profile="$out/profile"
mkdir -p "$profile/config/CoolTrayIcon" "$profile/data" "$profile/exchange" "$profile/home"
mkdir -m 700 "$profile/run"
printf '[General]\nOpenFile0=%s\nProbePort=0\nStartHidden=0\n' "$profile/exchange" \
    >"$profile/config/CoolTrayIcon/TALVEN.ini"
env -i PATH="$PATH" HOME="$profile/home" XDG_CONFIG_HOME="$profile/config" XDG_DATA_HOME="$profile/data" \
    XDG_RUNTIME_DIR="$profile/run" QT_QPA_PLATFORM=offscreen LC_ALL=ru_RU.UTF-8 \
    "$fresh/usr/bin/talven" >"$out/talven.log" 2>&1 &
program_pid=$!
cp "$source_root/emulator/samples/Check.inp" "$profile/exchange/Check.inp"
: >"$profile/exchange/beg-prn.fl"
roll="$profile/data/talven/emulator/roll.txt"
for _ in $(seq 600); do
    grep -qs 'СДАЧА' "$roll" && break
    sleep 0.1
done
grep -qs 'СДАЧА' "$roll" || { echo "the installed program printed no receipt" >&2; cat "$out/talven.log" >&2; exit 1; }
grep -q 'ИТОГ *=171,85' "$roll" || { echo "the receipt's total is wrong:" >&2; cat "$roll" >&2; exit 1; }
kill "$program_pid"
wait "$program_pid" 2>/dev/null || true
program_pid=""

# Removed, it leaves no file of its own behind.
dpkg --root="$fresh" --purge talven >"$out/dpkg.log" 2>&1 || { cat "$out/dpkg.log" >&2; exit 1; }
left=$(find "$fresh" -path "$fresh/var" -prune -o -type f -print)
[ -z "$left" ] || { echo "removal left files behind:" >&2; echo "$left" >&2; exit 1; }
echo "package $(basename "$package") complete"
