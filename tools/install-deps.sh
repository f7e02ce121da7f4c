#!/usr/bin/env bash
# Installs the Debian packages TALVEN's build, tests and demo need, the Russian locale the demo reads
# its numbers and dates by, and C.UTF-8, the tests' own (tools/test-locale.sh); does nothing when all
# are present.
set -euo pipefail
packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-qpa-plugins libgl-dev
    libsqlite3-dev nettle-dev nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev strace python3 fonts-dejavu-core
    qt6-translations-l10n locales xvfb xauth x11-utils lintian
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if [ ${#missing[@]} -gt 0 ]; then
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
# Each locale as "locale -a" lists it, then as /etc/locale.gen names it.
need_locale() {
    locale -a 2>/dev/null | grep -ix "$1" >/dev/null && return 0
    $sudo sed -i "s/^# *\\($2\\)/\\1/" /etc/locale.gen
    grep -qx "$2" /etc/locale.gen || echo "$2" | $sudo tee -a /etc/locale.gen >/dev/null
    $sudo locale-gen >/dev/null
}
need_locale ru_RU.utf8 'ru_RU.UTF-8 UTF-8'
need_locale C.utf8 'C.UTF-8 UTF-8'
