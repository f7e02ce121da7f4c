#!/usr/bin/env bash
# Joins the COM names COM41 and COM42 of the Wine prefix in $WINEPREFIX by a pseudo-terminal pair,
# as a null-modem cable would: serial_line.sh FOLDER up|down
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 FOLDER up|down" >&2; exit 2; }
folder=$1
export WINEDEBUG=-all
case "$2" in
up)
    : "${WINEPREFIX:?the Wine prefix of the tests}"
    mkdir -p "$folder"
    [ -f "$folder/socat.pid" ] && kill "$(cat "$folder/socat.pid")" 2>/dev/null || true
    rm -f "$folder/tty-a" "$folder/tty-b"
    setsid socat "pty,raw,echo=0,link=$folder/tty-a" "pty,raw,echo=0,link=$folder/tty-b" \
        </dev/null >"$folder/socat.log" 2>&1 &
    echo $! >"$folder/socat.pid"
    for _ in $(seq 100); do
        [ -e "$folder/tty-a" ] && [ -e "$folder/tty-b" ] && break
        sleep 0.05
    done
    [ -e "$folder/tty-a" ] && [ -e "$folder/tty-b" ] || { echo "$0: socat made no line" >&2; exit 1; }
    # Wine maps COM names to devices through its Ports key, read when the prefix starts.
    wine reg add 'HKLM\Software\Wine\Ports' /v COM41 /d "$(realpath "$folder/tty-a")" /f >/dev/null
    wine reg add 'HKLM\Software\Wine\Ports' /v COM42 /d "$(realpath "$folder/tty-b")" /f >/dev/null
    wineserver -k || true
    wineserver -w
    ;;
down)
    [ -f "$folder/socat.pid" ] && kill "$(cat "$folder/socat.pid")" 2>/dev/null || true
    rm -f "$folder/socat.pid"
    ;;
*)
    echo "$0: up or down, not '$2'" >&2
    exit 2
    ;;
esac
