#!/usr/bin/env bash
# Hands a command file to the TALVEN started by tools/demo.sh: copies it (by default the sample
# receipt) into the demo exchange folder as Check.inp, then announces it with beg-prn.fl.
#   tools/demo-drop.sh [--wait] [FILE]
# It waits for a demo that is still starting, and says within seconds when none is; a FILE that cannot be
# read is refused first (status 2). --wait (for a demo started with --result-file) waits for TALVEN's
# Check.out, prints it and ends with status 0 only when the batch printed. Each wait lasts
# TALVEN_DEMO_WAIT seconds (60) at most.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
wait_result=false
source=""
for argument in "$@"; do
    case "$argument" in
    --wait) wait_result=true ;;
    -*) echo "usage: $0 [--wait] [FILE]" >&2; exit 2 ;;
    *) [ -z "$source" ] || { echo "usage: $0 [--wait] [FILE]" >&2; exit 2; }; source="$argument" ;;
    esac
done
source="${source:-$here/emulator/samples/Check.inp}"
[ -f "$source" ] && [ -r "$source" ] || { echo "${0##*/}: no command file to hand over: $source" >&2; exit 2; }
demo="${TALVEN_DEMO_ROOT:-$here/demo}"
exchange="$demo/exchange"
seconds="${TALVEN_DEMO_WAIT:-60}"
# A demo still setting up in its terminal (installing, building) says so: it is waited for, as long
# as for the answer. One started at the same moment has five seconds to say so; without one, the
# drop ends then.
alive() { [ -s "$1" ] && kill -0 "$(cat "$1")" 2>/dev/null; }
running="$demo/run/demo.pid"
for tenth in $(seq $((seconds * 10))); do
    alive "$running" && break
    alive "$demo/run/demo.starting" || [ "$tenth" -le 50 ] || break
    sleep 0.1
done
alive "$running" || { echo "the demo in $demo is not running: start tools/demo.sh first" >&2; exit 1; }
if [ -e "$exchange/beg-prn.fl" ]; then
    cat >&2 <<TEXT
The previous command file has not been taken yet: $exchange/beg-prn.fl is still there.
TALVEN takes it within a few seconds. If it stays, TALVEN did not claim that file: it holds no line for
the printer, or TALVEN could not take it up, and its error box or terminal says why. Remove the flag
file and drop again:
  rm '$exchange/beg-prn.fl'
TEXT
    exit 1
fi
result="$exchange/Check.out"
if $wait_result; then
    grep -qix 'ResultFile=1' "$demo/config/CoolTrayIcon/TALVEN.ini" 2>/dev/null ||
        { echo "TALVEN writes no Check.out in this demo: start it with tools/demo.sh --result-file" >&2; exit 1; }
    # The previous batch's answer is not this one's.
    rm -f "$result"
fi
cp "$source" "$exchange/Check.inp.tmp"
mv "$exchange/Check.inp.tmp" "$exchange/Check.inp"
: >"$exchange/beg-prn.fl"
echo "Handed $source to TALVEN; watch $demo/data/talven/emulator/roll.txt"
$wait_result || exit 0

# TALVEN writes Check.out under a temporary name and renames it: once it is there, it is complete.
for _ in $(seq $((seconds * 10))); do
    [ -e "$result" ] && break
    sleep 0.1
done
[ -e "$result" ] || { echo "no $result after $seconds s: is the demo running?" >&2; exit 1; }
iconv -f CP1251 -t UTF-8 "$result" | tr -d '\r'
iconv -f CP1251 -t UTF-8 "$result" | tr -d '\r' | grep -qx 'Status=printed'
