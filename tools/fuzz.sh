#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time (seconds, default 30)
# on a copy of its committed seed corpus.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
seconds=${1:-30}
build=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTALVEN_FUZZ=ON -DTALVEN_WERROR=ON -DTALVEN_BENCHMARKS=OFF >/dev/null
targets=(fuzz_command_file fuzz_conversions fuzz_interpreter)
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"
for target in "${targets[@]}"; do
    corpus="$build/corpus/$target"
    mkdir -p "$corpus"
    cp -n tests/fuzz/corpus/"${target#fuzz_}"/* "$corpus"/
    echo "fuzzing $target for ${seconds}s"
    "$build/bin/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "$corpus" \
        > "$build/$target.log" 2>&1 || { tail -n 60 "$build/$target.log"; exit 1; }
    tail -n 3 "$build/$target.log"
done
