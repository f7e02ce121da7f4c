#!/usr/bin/env bash
# Hands a command file to the TALVEN started by tools/demo.sh: copies it (by default the sample
# receipt) into the demo exchange folder as Check.inp, then announces it with beg-prn.fl.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
source="${1:-$here/emulator/samples/Check.inp}"
demo="${TALVEN_DEMO_ROOT:-$here/demo}"
exchange="$demo/exchange"
[ -d "$exchange" ] || { echo "no demo exchange folder: start tools/demo.sh first" >&2; exit 1; }
[ -e "$exchange/beg-prn.fl" ] && { echo "the previous command file has not been taken yet" >&2; exit 1; }
cp "$source" "$exchange/Check.inp.tmp"
mv "$exchange/Check.inp.tmp" "$exchange/Check.inp"
: >"$exchange/beg-prn.fl"
echo "Handed $source to TALVEN; watch $demo/data/talven/emulator/roll.txt"
