#!/usr/bin/env bash
# Installs the Debian packages TALVEN's build, tests and demo need, the Russian locale the demo reads
# its numbers and dates by, and C.UTF-8, the tests' own (tools/test-locale.sh); does nothing when all
# are present. Installing needs root once: as root it installs, as another user it does so through
# sudo, and where there is no sudo it prints what to run as root and fails.
set -euo pipefail
packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-qpa-plugins libgl-dev
    libsqlite3-dev nettle-dev nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev strace python3 fonts-dejavu-core
    qt6-translations-l10n locales xvfb xauth x11-utils lintian
)
# Each locale as "locale -a" lists it, then as /etc/locale.gen names it.
locales=("ru_RU.utf8=ru_RU.UTF-8 UTF-8" "C.utf8=C.UTF-8 UTF-8")

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
missing_locales=()
for entry in "${locales[@]}"; do
    locale -a 2>/dev/null | grep -ix "${entry%%=*}" >/dev/null || missing_locales+=("${entry#*=}")
done
[ ${#missing[@]} -gt 0 ] || [ ${#missing_locales[@]} -gt 0 ] || exit 0

if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo >/dev/null; then
    as_root=(sudo)
else
    {
        echo "${0##*/}: setting up needs root once, and there is no sudo here; as root, run:"
        [ ${#missing[@]} -eq 0 ] || echo "apt-get install --no-install-recommends ${missing[*]}"
        [ ${#missing_locales[@]} -eq 0 ] ||
            echo "printf '%s\n' $(printf "'%s' " "${missing_locales[@]}")>>/etc/locale.gen && locale-gen"
    } >&2
    exit 1
fi

if [ ${#missing[@]} -gt 0 ]; then
    "${as_root[@]}" apt-get update -q
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
if [ ${#missing_locales[@]} -gt 0 ]; then
    for line in "${missing_locales[@]}"; do
        "${as_root[@]}" sed -i "s/^# *\\($line\\)/\\1/" /etc/locale.gen
        grep -qx "$line" /etc/locale.gen || echo "$line" | "${as_root[@]}" tee -a /etc/locale.gen >/dev/null
    done
    "${as_root[@]}" locale-gen >/dev/null
fi
