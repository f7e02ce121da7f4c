#!/usr/bin/env bash
# After a test run: fails when anything was left in the runtime folder the run was given as its
# caller's, or when a program of the build is still running (a zombie waiting for its reaper aside).
#   tools/check-leftovers.sh RUNTIME_FOLDER BUILD_FOLDER...
set -euo pipefail
runtime=$1
shift
status=0
left=$(find "$runtime" -mindepth 1 -maxdepth 1 | head -n 20)
if [ -n "$left" ]; then
    echo "the tests left files in the caller's runtime folder $runtime:" >&2
    echo "$left" >&2
    status=1
fi
for build in "$@"; do
    build=$(realpath "$build")
    for process in /proc/[0-9]*; do
        program=$(readlink "$process/exe" 2>/dev/null) || continue
        case "$program" in "$build"/*) ;; *) continue ;; esac
        state=$(awk '/^State:/ {print $2}' "$process/status" 2>/dev/null) || continue
        [ "$state" = Z ] && continue
        echo "still running after the tests: ${process#/proc/} $program (parent $(awk '/^PPid:/ {print $2}' "$process/status"))" >&2
        status=1
    done
done
exit $status
