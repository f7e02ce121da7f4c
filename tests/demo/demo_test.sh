#!/usr/bin/env bash
# The demo as the README tells a newcomer to run it, in a clean environment and under the machine's
# default locale: it prints no warning, takes the sample receipt and a cash movement written with a
# decimal comma (I;1;2,5), and the roll shows both. Usage: demo_test.sh BUILD_FOLDER
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")/../.." && pwd)
source "$here/tests/support/sessions.sh"
root=$(mktemp -d)
# Nothing is removed before every process of the demo has ended.
trap 'end_sessions; rm -rf "$root"' EXIT
out="$root/demo.out"
mkdir -p "$root/home"

# Waits up to 60 s, in short steps, for a command to succeed.
await() {
    for _ in $(seq 600); do
        "$@" && return 0
        sleep 0.1
    done
    echo "gave up waiting for: $*" >&2
    return 1
}

start_session "$root/demo.session" env -i PATH="$PATH" HOME="$root/home" QT_QPA_PLATFORM=offscreen \
    TALVEN_DEMO_BUILD="$build" TALVEN_DEMO_ROOT="$root/demo" "$here/tools/demo.sh" >"$out" 2>&1
await grep -qs "^Stop the demo:" "$out"

roll="$root/demo/data/talven/emulator/roll.txt"
TALVEN_DEMO_ROOT="$root/demo" "$here/tools/demo-drop.sh" >/dev/null
await test ! -e "$root/demo/exchange/beg-prn.fl"
await grep -qs "Хлеб ржаной" "$roll"

printf 'I;1;2,5\r\n' >"$root/cash.inp"
await test ! -e "$root/demo/exchange/beg-prn.fl"
TALVEN_DEMO_ROOT="$root/demo" "$here/tools/demo-drop.sh" "$root/cash.inp" >/dev/null
await grep -qs "ВНЕСЕНИЕ" "$roll"
await grep -qs "2,50" "$roll"

# Nothing but the demo's own lines and the program's line per batch: no warning of Qt, of the shell
# or of the program.
unexpected=$(grep -v -E '^(No display found: |Virtual line: |Exchange folder: |  drop a command file|  tools/demo-drop.sh|  emulator/samples|Stop the demo: |Result file: |Paper roll: |Call journal: |Printer settings: |talven: batch )' "$out" || true)
if [ -n "$unexpected" ]; then
    echo "the demo printed lines of its own kind:" >&2
    echo "$unexpected" >&2
    exit 1
fi
echo "demo ran clean"
