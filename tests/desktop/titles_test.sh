#!/usr/bin/env bash
# The titles as the window system sees them, under Xvfb: the window and the standard error box are
# titled exactly "TALVEN", the box of a failed start exactly "Application Error" (the toolkit adds
# nothing to them). Usage: titles_test.sh PROGRAM
set -euo pipefail
program=$1
# Real windows on the virtual X server, whatever platform the suite runs the other tests on.
export QT_QPA_PLATFORM=xcb
root=$(mktemp -d)
pid=""
finish() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    [ -n "$pid" ] && wait "$pid" 2>/dev/null || true
    rm -rf "$root"
}
trap finish EXIT

# Waits up to 30 s, in short steps, for a command to succeed.
await() {
    for _ in $(seq 300); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "gave up waiting for: $*" >&2
    return 1
}

# The top-level windows' titles, one a line.
titles() { xwininfo -root -children | sed -n 's/^ *0x[0-9a-f]* "\(.*\)": .*/\1/p'; }
titled() { titles | grep -qx "$1"; }
# Nothing is added to a title: no window's title holds the name and more.
exact() {
    if titles | grep -F "$1" | grep -qvx "$1"; then
        echo "a title was extended: $(titles | grep -F "$1" | tr '\n' '|')" >&2
        exit 1
    fi
}
stop() { kill "$pid"; wait "$pid" 2>/dev/null || true; pid=""; }

start() {
    local name=$1 settings=$2
    mkdir -p "$root/$name/config/CoolTrayIcon" "$root/$name/run"
    chmod 700 "$root/$name/run"
    printf '[General]\n%b' "$settings" >"$root/$name/config/CoolTrayIcon/TALVEN.ini"
    HOME="$root/$name" XDG_CONFIG_HOME="$root/$name/config" XDG_DATA_HOME="$root/$name/data" \
        XDG_RUNTIME_DIR="$root/$name/run" "$program" >"$root/$name.out" 2>&1 &
    pid=$!
}

# The window of a start without trouble.
start good 'StartHidden=0\n'
await titled TALVEN
exact TALVEN
stop

# A port position that is no number: the standard error box, before the window shows.
start bad-port 'portNumber=abc\n'
await titled TALVEN
exact TALVEN
stop

# A start choice of another type ends the start with its own box.
start bad-start 'StartHidden=@ByteArray(1)\n'
await titled "Application Error"
exact "Application Error"
if titles | grep -q "TALVEN"; then
    echo "a window titled TALVEN came up although the start failed" >&2
    exit 1
fi
echo "titles exact"
