#!/usr/bin/env bash
# tools/test-nonroot.sh on this build while the build is reached only through a folder of mode 0700,
# as a checkout in /root or in a mktemp -d folder is: in a mount namespace of this test's own, the
# build's parent is covered by a root-owned folder of mode 0700 holding its entries at their own paths.
# The script's cases (one of them starts the program by the path compiled into its test program) run
# and pass, and afterwards the folder is as closed as before: the script opened the way for its own
# run only. Needs root for the script's throw-away user and for the namespace; CI runs as root.
# Usage: nonroot_reach_test.sh BUILD_FOLDER
set -euo pipefail
build=$(realpath "$1")
here=$(cd "$(dirname "$0")/../.." && pwd)
if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: tools/test-nonroot.sh makes its throw-away user only as root (CI runs as root)"
    exit 77
fi

closed_run() {
    local build=$1 here=$2 stage=$3 parent name program=$1/bin/serial_tests
    parent=$(dirname "$build")
    mount --rbind "$parent" "$stage"
    mount -t tmpfs -o mode=0700 tmpfs "$parent"
    shopt -s dotglob nullglob
    for name in "$stage"/*; do
        name=${name#"$stage/"}
        if [ -L "$stage/$name" ]; then
            ln -s "$(readlink "$stage/$name")" "$parent/$name"
            continue
        fi
        if [ -d "$stage/$name" ]; then mkdir "$parent/$name"; else : >"$parent/$name"; fi
        mount --rbind "$stage/$name" "$parent/$name"
    done
    as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
    if as_nobody test -x "$program"; then
        echo "the build is still open to others: the test would prove nothing" >&2
        return 1
    fi

    local out status=0
    out=$("$here/tools/test-nonroot.sh" --case serial_tests --case 'reliability_program_tests:*PlantedStart*' \
        "$build" 2>&1) || status=$?
    echo "$out"
    [ "$status" -eq 0 ] || { echo "tools/test-nonroot.sh failed ($status) behind a closed folder" >&2; return 1; }
    for case in serial_tests reliability_program_tests; do
        grep -q "^== $case " <<<"$out" || { echo "the case $case did not run" >&2; return 1; }
    done
    [ "$(grep -c '^\[  PASSED  \]' <<<"$out")" -eq 2 ] || { echo "not every case passed" >&2; return 1; }
    if as_nobody test -x "$program"; then
        echo "the closed folder was left open after the run" >&2
        return 1
    fi
}
stage=$(mktemp -d)
trap 'rmdir "$stage"' EXIT
unshare --mount --propagation private -- bash -c "set -euo pipefail; $(declare -f closed_run); closed_run \"\$@\"" \
    closed_run "$build" "$here" "$stage"
echo "the cases ran behind a closed folder"
