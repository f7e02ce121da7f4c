#!/usr/bin/env bash
# Builds TALVEN for speed (Release, build/perf), runs the benchmarks and the idle, memory, start-up and
# latency measurements, and prints every figure beside its floor as a ratio, with the target it is held
# to. With build/win32 (tools/test-windows.sh win32), TALVEN.exe's idle tick is measured under Wine too.
#
#   tools/perf.sh [IDLE_SECONDS]
#
# IDLE_SECONDS (default 60) is how long the idle programs' processor time and heap are watched; below
# 60 the run is a quick one (fewer batch repetitions and latency rounds). Every program runs offscreen
# in a profile of its own under a temporary folder; nothing touches the user's profile.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
idle_seconds=${1:-60}
[[ "$idle_seconds" =~ ^[0-9]+$ ]] && [ "$idle_seconds" -ge 10 ] || { echo "usage: $0 [IDLE_SECONDS >= 10]" >&2; exit 2; }

tools/install-deps.sh
command -v valgrind >/dev/null || { echo "perf: valgrind is needed for the heap figure (apt-get install valgrind)" >&2; exit 1; }
build=build/perf
# Figures come from an optimised build; warnings do not change them.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVEN_WERROR=OFF -DTALVEN_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target \
    talven talven-vline talven_virtual_printer talven_benchmarks talven_minimal_qt talven_port_index idle_tick_test

repetitions=5
[ "$idle_seconds" -lt 60 ] && repetitions=2
work=$(mktemp -d "${TMPDIR:-/tmp}/talven-perf-XXXXXX")
trap 'rm -rf "$work"' EXIT
export TMPDIR="$work"

echo "Running the benchmarks..."
"$build/bin/talven_benchmarks" --benchmark_filter='^BM_(IdlePoll|ReadAndSplit|ExecuteSaleLine|PumpingWait|Batch1000Lines_RecordingDriver)' \
    --benchmark_out="$work/fast.json" --benchmark_out_format=json
# The printer's time varies with the disk: the two batches take turns, and the medians are compared.
"$build/bin/talven_benchmarks" --benchmark_filter='^BM_Batch1000Lines_(Talven|DirectCalls)' --benchmark_min_time=0.01 \
    --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
    --benchmark_out="$work/batch.json" --benchmark_out_format=json

# An idle tick's system calls, counted under strace by the test that holds them to one stat and no open.
echo "Tracing an idle tick's system calls..."
idle_tick=passed
"$build/bin/idle_tick_test" >"$work/idle_tick.log" 2>&1 || idle_tick=failed
grep -q '^\[  SKIPPED \]' "$work/idle_tick.log" && idle_tick=skipped

# The Win32 floor, for TALVEN.exe's idle tick under Wine (when tools/test-windows.sh win32 has built it).
win32_floor=""
if [ -x build/win32/bin/talven.exe ] && command -v i686-w64-mingw32-g++ >/dev/null && command -v wine >/dev/null; then
    win32_floor="$work/talven_minimal_win32.exe"
    i686-w64-mingw32-g++ -O2 -municode -mwindows -static tests/perf/minimal_win32.cpp -o "$win32_floor"
fi

echo "Measuring the idle programs, the heap and the FlagFile's latency..."
python3 "$here/tools/perf_report.py" "$build" "$work" "$idle_seconds" "$idle_tick" $win32_floor
