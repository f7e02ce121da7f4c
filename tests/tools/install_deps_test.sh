#!/usr/bin/env bash
# tools/install-deps.sh and tools/install-windows-deps.sh (and tools/demo.sh, which runs the first
# even on a build of its own) as an ordinary user and as root, on a machine that stubs tell about:
# dpkg-query and dpkg report the packages and architectures of each case, locale -a its locales, and
# apt-get, dpkg's changes, locale-gen, sudo and windows-sqlite.sh only write down that they were run.
# Without sudo the scripts print the line to run as root and run nothing; with sudo they install
# through it, as root directly; with nothing missing they run nothing at all. An ordinary user is
# nobody when the test runs as root, else the user running it; the PATH holds every program of
# /usr/bin but sudo. Usage: install_deps_test.sh
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 0755 "$work"
mkdir -p "$work/checkout/tools" "$work/stubs" "$work/sudo" "$work/bin" "$work/state" "$work/home"
cp "$here/tools/install-deps.sh" "$here/tools/install-windows-deps.sh" "$here/tools/demo.sh" "$work/checkout/tools/"
find /usr/bin -mindepth 1 -maxdepth 1 ! -name sudo -exec ln -s -t "$work/bin" {} +

state="$work/state"
stub() {
    local file=$1
    { echo '#!/bin/bash'; cat; } >"$file"
    chmod 0755 "$file"
}
stub "$work/stubs/dpkg-query" <<STUB
[ "\$1 \$2" = "-W -f=\\\${Status}" ] || { echo "dpkg-query stub: unexpected \$*" >&2; exit 2; }
grep -qxF -- "\$3" "$state/missing" && exit 1
printf 'install ok installed'
STUB
stub "$work/stubs/dpkg" <<STUB
[ "\$*" = --print-foreign-architectures ] && exec cat "$state/architectures"
echo "dpkg \$*" >>"$state/calls"
STUB
stub "$work/stubs/locale" <<STUB
[ "\$*" = -a ] || { echo "locale stub: unexpected \$*" >&2; exit 2; }
cat "$state/locales"
STUB
for name in apt-get locale-gen; do
    stub "$work/stubs/$name" <<STUB
echo "$name \$*" >>"$state/calls"
STUB
done
stub "$work/sudo/sudo" <<STUB
echo "sudo \$*" >>"$state/calls"
STUB
stub "$work/checkout/tools/windows-sqlite.sh" <<STUB
echo "windows-sqlite.sh \$*" >>"$state/calls"
STUB

failures=0
# One case: its name, then what differs from the defaults below as NAME=VALUE.
check() {
    local name=$1
    shift
    local script=install-deps.sh missing="" locales="C.utf8 ru_RU.utf8" architectures=i386 sudo=no as=user \
        environment="" status=0 output="" calls=""
    local "$@"
    if [ "$as" = root ] && [ "$(id -u)" -ne 0 ]; then
        echo "skipped as a user other than root (CI runs as root): $name"
        return
    fi
    # shellcheck disable=SC2086 # each list is words, written one a line
    {
        printf '%s\n' $missing >"$state/missing"
        printf '%s\n' $locales >"$state/locales"
        printf '%s\n' $architectures >"$state/architectures"
    }
    : >"$state/calls"
    chmod 0666 "$state/calls"
    local path="$work/stubs:$work/bin"
    [ "$sudo" = no ] || path="$work/sudo:$path"
    # shellcheck disable=SC2206 # the case's environment is NAME=VALUE words
    local command=(env -i PATH="$path" HOME="$work/home" $environment "$work/checkout/tools/$script")
    [ "$as" = root ] || [ "$(id -u)" -ne 0 ] ||
        command=(setpriv --reuid=65534 --regid=65534 --clear-groups "${command[@]}")
    local got_status=0 got_output got_calls
    got_output=$(cd "$work" && "${command[@]}" 2>&1) || got_status=$?
    got_calls=$(cat "$state/calls")
    if [ "$got_status" -ne "$status" ] || [ "$got_output" != "$output" ] || [ "$got_calls" != "$calls" ]; then
        printf '%s\n' "FAILED: $name" "  status $got_status, expected $status" "  output:" "$got_output" \
            "  expected output:" "$output" "  run:" "$got_calls" "  expected run:" "$calls" >&2
        failures=$((failures + 1))
    else
        echo "ok: $name"
    fi
}

deps="install-deps.sh: setting up needs root once, and there is no sudo here; as root, run:"
windows="install-windows-deps.sh: setting up needs root once, and there is no sudo here; as root, run:"
install="env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends"
windows_apt="env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900"
sqlite="windows-sqlite.sh $work/checkout/build/windows-sqlite"

check "nothing missing: nothing runs" \
    status=0 output="" calls=""
check "nothing missing, with sudo: sudo is not asked" \
    sudo=yes status=0 output="" calls=""
check "a package missing, no sudo: the line to run as root, nothing run" \
    missing=lintian status=1 output="$deps
apt-get install --no-install-recommends lintian" calls=""
check "packages and both locales missing, no sudo: both lines, packages first" \
    missing="lintian strace" locales="" status=1 output="$deps
apt-get install --no-install-recommends strace lintian
printf '%s\n' 'ru_RU.UTF-8 UTF-8' 'C.UTF-8 UTF-8' >>/etc/locale.gen && locale-gen" calls=""
check "the Russian locale missing, no sudo: the locale's line alone" \
    locales="C.utf8" status=1 output="$deps
printf '%s\n' 'ru_RU.UTF-8 UTF-8' >>/etc/locale.gen && locale-gen" calls=""
check "a package missing, with sudo: installed through sudo" \
    missing=lintian sudo=yes status=0 output="" calls="sudo apt-get update -q
sudo $install lintian"
check "a package missing, as root: installed directly" \
    missing=lintian as=root status=0 output="" calls="apt-get update -q
apt-get install -y -q --no-install-recommends lintian"
check "the demo on a build of its own installs first: no sudo, it stops with the line" \
    script=demo.sh missing=lintian environment="TALVEN_DEMO_BUILD=$work/no-build" status=1 output="$deps
apt-get install --no-install-recommends lintian" calls=""

check "Windows: nothing missing: only SQLite's amalgamation is made" \
    script=install-windows-deps.sh status=0 output="" calls="$sqlite"
check "Windows: no i386 and wine32 missing, no sudo: the architecture, the lists, the packages" \
    script=install-windows-deps.sh missing=wine32:i386 architectures="" status=1 output="$windows
dpkg --add-architecture i386 && apt-get update && apt-get install --no-install-recommends wine32:i386" calls=""
check "Windows: a package missing, no sudo: the line to run as root" \
    script=install-windows-deps.sh missing=nsis status=1 output="$windows
apt-get install --no-install-recommends nsis" calls=""
check "Windows: no i386 and wine32 missing, with sudo: in order through sudo, then SQLite" \
    script=install-windows-deps.sh missing=wine32:i386 architectures="" sudo=yes status=0 output="" \
    calls="sudo dpkg --add-architecture i386
sudo $windows_apt update -q
sudo $windows_apt install -y -q --no-install-recommends wine32:i386
$sqlite"
check "Windows: a package missing, as root: installed directly, then SQLite" \
    script=install-windows-deps.sh missing=nsis as=root status=0 output="" \
    calls="apt-get -o DPkg::Lock::Timeout=900 update -q
apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends nsis
$sqlite"

[ "$failures" -eq 0 ] || { echo "$failures case(s) failed" >&2; exit 1; }
