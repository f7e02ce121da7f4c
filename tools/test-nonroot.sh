#!/usr/bin/env bash
# Runs TALVEN's security cases as a user without the superuser's rights, as a shop's user runs
# TALVEN: the port's exclusive claim, exchange files of other accounts and planted links, a folder
# two TALVENs watch, the single-instance lock and socket, bounded and stable reads, and batches end
# to end.
#   tools/test-nonroot.sh [BUILD]        (BUILD: build/test under the checkout, already built)
# Run as root, it creates a throw-away user for the run and removes it afterwards; run as any other
# user, it runs the cases as that user. Exits non-zero when a case fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build/test}")
bin="$build/bin"
[ -x "$bin/serial_tests" ] || { echo "no built tests in $build (build it first)" >&2; exit 2; }

# Each case: a test program and the tests of it to run.
cases=(
    "serial_tests:*"
    "serial_qt_tests:*Held*:*NameCannotChange*:*OtherEndClosing*"
    "batch_tests:*Trust*:*RefusedFiles*:*TakenByAnother*:*PendingBatch*"
    "claim_order_tests:*"
    "shared_folder_e2e_tests:*"
    "shell_tests:*SingleInstance*:*QtSettingsMedium*"
    "reliability_core_tests:*CommandFileRead*:*CommandFileMark*:*CommandFileChange*"
    "reliability_file_tests:*"
    "reliability_window_tests:*Unwritable*:*SettingsFile*"
    "reliability_program_tests:*PortRelease*:*PlantedStart*:*SettingsAtStart*:*ExchangeFault*:*HistoryFault*"
)

run_cases() {
    local status=0 entry program filter
    for entry in "${cases[@]}"; do
        program=${entry%%:*}
        filter=${entry#*:}
        echo "== $program ($filter) as $(runas id -un)"
        if ! (cd "$scratch" && runas env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 LC_ALL=C.UTF-8 \
                QT_QPA_PLATFORM=offscreen TMPDIR="$scratch" "$bin/$program" --gtest_filter="$filter" \
                --gtest_brief=1); then
            echo "== FAILED: $program ($filter)" >&2
            status=1
        fi
    done
    return $status
}

if [ "$(id -u)" -ne 0 ]; then
    scratch=$(mktemp -d)
    home="$HOME"
    runas() { "$@"; }
    trap 'rm -rf "$scratch"' EXIT
    run_cases
    exit $?
fi

# A user of its own for the run, in no group that grants anything, with a home of its own.
user="talven-nr$$"
home=$(mktemp -d /tmp/talven-nonroot-home.XXXXXX)
scratch="$home/tmp"
useradd --no-create-home --home-dir "$home" --shell /usr/sbin/nologin --user-group "$user"
cleanup() {
    userdel "$user" 2>/dev/null || true
    rm -rf "$home"
}
trap cleanup EXIT
mkdir -p "$scratch"
chown -R "$user:$user" "$home"
chmod 0700 "$home"
uid=$(id -u "$user")
gid=$(id -g "$user")
runas() { setpriv --reuid="$uid" --regid="$gid" --clear-groups "$@"; }
run_cases
