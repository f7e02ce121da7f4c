#!/usr/bin/env bash
# Installs what is missing, builds TALVEN and runs every test: the whole suite, the whole suite again
# under AddressSanitizer and UndefinedBehaviorSanitizer in a build that ends the program when an error
# escapes a handler into the event loop, each fuzz target for a short while, then the Windows build
# under Wine.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
tools/install-deps.sh
source tools/test-locale.sh
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
# The suite's caller has a runtime folder of its own, as a desktop session gives one: the tests must
# give every program they start another, so that nothing is left in this one (checked after each run).
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVEN_WERROR=ON
cmake --build build/test -j "$jobs"
ctest --test-dir build/test --output-on-failure -j "$jobs"
tools/check-leftovers.sh "$XDG_RUNTIME_DIR" build/test
# The security cases again as a user without the superuser's rights, as a shop runs TALVEN.
tools/test-nonroot.sh build/test

cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTALVEN_WERROR=ON -DTALVEN_SANITIZE=ON -DTALVEN_STRICT_HANDLERS=ON \
    -DTALVEN_BENCHMARKS=OFF
cmake --build build/sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
LSAN_OPTIONS=suppressions="$here/tests/lsan.supp":print_suppressions=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build/sanitize --output-on-failure -j "$jobs"
tools/check-leftovers.sh "$XDG_RUNTIME_DIR" build/sanitize

tools/fuzz.sh "${TALVEN_FUZZ_SECONDS:-30}"

# The Windows build, both architectures, under Wine.
tools/test-windows.sh
