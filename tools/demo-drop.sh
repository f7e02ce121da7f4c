#!/usr/bin/env bash
# Hands a command file to the TALVEN started by tools/demo.sh: copies it (by default the sample
# receipt) into the demo exchange folder as Check.inp, then announces it with beg-prn.fl.
#   tools/demo-drop.sh [--wait] [FILE]
# --wait (for a demo started with --result-file) waits for TALVEN's Check.out, up to
# TALVEN_DEMO_WAIT seconds (60), prints it and ends with status 0 only when the batch printed.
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
demo="${TALVEN_DEMO_ROOT:-$here/demo}"
exchange="$demo/exchange"
[ -d "$exchange" ] || { echo "no demo exchange folder: start tools/demo.sh first" >&2; exit 1; }
if [ -e "$exchange/beg-prn.fl" ]; then
    cat >&2 <<TEXT
The previous command file has not been taken yet: $exchange/beg-prn.fl is still there.
TALVEN takes it within a few seconds while the demo runs. If it stays, either TALVEN is not running
on this folder (start tools/demo.sh), or the previous file stopped before its first printer line
(TALVEN's error box or its terminal says why). Then remove the flag file and drop again:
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
seconds="${TALVEN_DEMO_WAIT:-60}"
for _ in $(seq $((seconds * 10))); do
    [ -e "$result" ] && break
    sleep 0.1
done
[ -e "$result" ] || { echo "no $result after $seconds s: is the demo running?" >&2; exit 1; }
iconv -f CP1251 -t UTF-8 "$result" | tr -d '\r'
iconv -f CP1251 -t UTF-8 "$result" | tr -d '\r' | grep -qx 'Status=printed'
