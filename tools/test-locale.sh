#!/usr/bin/env bash
# The locale the tests run in, whatever the machine has set: C.UTF-8, which every Debian has. Without
# it (LANG and LC_ALL unset, the C locale) Wine cannot map Cyrillic file names to the file system.
# Sourced by tools/test.sh and tools/test-windows.sh; "tools/test-locale.sh COMMAND [ARG...]" runs one
# command in it.
if ! locale -a 2>/dev/null | grep -ix 'c\.utf-\?8' >/dev/null; then
    echo "the locale C.UTF-8 is missing: tools/install-deps.sh makes it" >&2
    exit 1
fi
export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset LANGUAGE
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    exec "$@"
fi
