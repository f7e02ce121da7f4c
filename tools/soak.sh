#!/usr/bin/env bash
# Soak run: TALVEN on the bundled virtual printer and a virtual serial line, in a profile of its own,
# idles and runs a batch every few seconds, and its resident memory and open file descriptors must
# stay flat. They are sampled after a warm-up and at the end, both times after an idle interval.
#
#   tools/soak.sh BATCHES [INTERVAL_SECONDS]     (at least 3 batches; interval default 3)
#
# Every batch is a sales receipt, every 100th a Z report that closes the shift. Each must be taken
# and finished within a minute, without an error, and the roll must end with one printed receipt per
# receipt batch: none lost, none twice. TALVEN_BUILD_DIR names a build tree to use; without it the
# script builds one in build/soak.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
batches=${1:-}
interval=${2:-3}
if ! [[ "$batches" =~ ^[0-9]+$ ]] || [ "$batches" -lt 3 ] || ! [[ "$interval" =~ ^[0-9]+([.][0-9]+)?$ ]]; then
    echo "usage: $0 BATCHES [INTERVAL_SECONDS]   (BATCHES >= 3)" >&2
    exit 2
fi

build=${TALVEN_BUILD_DIR:-}
if [ -z "$build" ]; then
    build="$here/build/soak"
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
        -DTALVEN_BENCHMARKS=OFF >/dev/null
    cmake --build "$build" --target talven talven-vline talven_virtual_printer >/dev/null
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/talven-soak-XXXXXX")
talven_pid=""
vline_pid=""
cleanup() {
    for pid in $talven_pid $vline_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=offscreen
# Under the address sanitizer, freed memory held back for its checks would pass for growth.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:quarantine_size_mb=0"
exchange="$work/exchange"
journal="$XDG_DATA_HOME/talven/emulator/journal.jsonl"
roll="$XDG_DATA_HOME/talven/emulator/roll.txt"
mkdir -p "$exchange" "$XDG_CONFIG_HOME/CoolTrayIcon" "$XDG_DATA_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# The profile's only virtual line is entry 0 of the port list: it is listed by its full path.
(
    umask 077
    printf '[General]\nOpenFile0=%s\nportNumber=0\n' "$exchange" >"$XDG_CONFIG_HOME/CoolTrayIcon/TALVEN.ini"
)

fail() {
    echo "soak: $1" >&2
    [ -f "$work/talven.err" ] && tail -n 20 "$work/talven.err" >&2
    exit 1
}

"$build/bin/talven-vline" >"$work/vline.out" 2>&1 &
vline_pid=$!
for _ in $(seq 100); do
    [ -s "$work/vline.out" ] && break
    sleep 0.1
done
[ -s "$work/vline.out" ] || fail "talven-vline did not register its line"

"$build/bin/talven" >/dev/null 2>"$work/talven.err" &
talven_pid=$!

closes() {
    local count
    count=$(grep -c '"operation":"CloseFP"' "$journal" 2>/dev/null) || true
    echo "${count:-0}"
}

# Drops batch number $1 and waits until the program has taken it and closed the printer after it
# (two CloseFP calls: the line's own and the batch's end).
run_batch() {
    local expected=$(($(closes) + 2))
    if [ $(($1 % 100)) -eq 0 ]; then
        printf 'Z;1;3\r\n' >"$exchange/Check.inp"
    else
        printf 'S;1;Bread;2;45.50;pc;1;1;4601234567890\r\nS;1;Milk;1;89.90;pc;2;1;;\r\nD;1;0;5\r\nT;1;0;200\r\n' \
            >"$exchange/Check.inp"
    fi
    : >"$exchange/beg-prn.fl"
    for _ in $(seq 600); do
        kill -0 "$talven_pid" 2>/dev/null || fail "TALVEN ended during batch $1"
        grep -q "TALVEN error" "$work/talven.err" && fail "TALVEN reported an error in batch $1"
        if [ ! -e "$exchange/beg-prn.fl" ] && [ "$(closes)" -ge "$expected" ]; then
            return 0
        fi
        sleep 0.1
    done
    fail "batch $1 did not end within a minute"
}

resident_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$talven_pid/status"; }
descriptors() { find "/proc/$talven_pid/fd" -mindepth 1 -maxdepth 1 | wc -l; }

warmup=$((batches / 5 > 2 ? batches / 5 : 2))
for batch in $(seq "$batches"); do
    sleep "$interval"
    if [ "$batch" -eq $((warmup + 1)) ]; then
        rss_warm=$(resident_kb)
        fds_warm=$(descriptors)
    fi
    run_batch "$batch"
done
sleep "$interval"
rss_end=$(resident_kb)
fds_end=$(descriptors)

receipt_batches=$((batches - batches / 100))
receipts=$(grep -c '^Bread$' "$roll" || true)
growth=$((rss_end - rss_warm))
tolerance=$((rss_warm / 20 > 2048 ? rss_warm / 20 : 2048))
echo "soak: $batches batches every ${interval}s; after $warmup batches of warm-up and at the end:"
echo "  resident memory ${rss_warm} kB -> ${rss_end} kB (growth ${growth} kB, tolerance ${tolerance} kB)"
echo "  open file descriptors ${fds_warm} -> ${fds_end}"
echo "  receipts printed ${receipts} of ${receipt_batches}"
[ "$receipts" -eq "$receipt_batches" ] || fail "the roll holds $receipts receipts for $receipt_batches receipt batches"
[ "$growth" -le "$tolerance" ] || fail "resident memory grew by $growth kB"
[ "$fds_end" -le "$fds_warm" ] || fail "open file descriptors grew from $fds_warm to $fds_end"
echo "soak: passed"
