#!/usr/bin/env bash
# Runs TALVEN's security cases as a user without the superuser's rights, as a shop's user runs
# TALVEN: the port's exclusive claim, exchange files of other accounts and planted links, a folder
# two TALVENs watch, the single-instance lock and socket, bounded and stable reads, and batches end
# to end.
#   tools/test-nonroot.sh [--case PROGRAM[:FILTER]]... [BUILD]
# BUILD: build/test under the checkout, already built. --case runs only the case of that test program,
# with the gtest FILTER instead of the case's own when given. Run as root, it creates a throw-away user
# for the run and removes it afterwards; run as any other user, it runs the cases as that user. Exits
# non-zero when a case fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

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
    "reliability_program_tests:*PortRelease*:*PlantedStart*:*SettingsAtStart*:*ExchangeFault*:*HistoryFault*:*KillLoopTest*ProbeOn*:*KilledProgram*:*Termination*:*PrinterFileFifo*"
    "folder_watch_tests:*"
    "emulator_tests:*PrinterFiles*"
)

chosen=()
while [ $# -gt 0 ]; do
    case "$1" in
    --case) [ $# -ge 2 ] || { echo "--case needs a test program" >&2; exit 2; }; chosen+=("$2"); shift 2 ;;
    --case=*) chosen+=("${1#--case=}"); shift ;;
    -*) echo "usage: $0 [--case PROGRAM[:FILTER]]... [BUILD]" >&2; exit 2 ;;
    *) break ;;
    esac
done
if [ ${#chosen[@]} -gt 0 ]; then
    all=("${cases[@]}")
    cases=()
    for choice in "${chosen[@]}"; do
        found=""
        for entry in "${all[@]}"; do [ "${entry%%:*}" = "${choice%%:*}" ] && found=$entry; done
        [ -n "$found" ] || { echo "no case of the test program '${choice%%:*}'" >&2; exit 2; }
        [ "$choice" = "${choice%%:*}" ] && cases+=("$found") || cases+=("$choice")
    done
fi

build=$(realpath "${1:-$root/build/test}")
bin="$build/bin"
[ -x "$bin/serial_tests" ] || { echo "no built tests in $build (build it first)" >&2; exit 2; }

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
stage=$(mktemp -d /tmp/talven-nonroot-stage.XXXXXX)
useradd --no-create-home --home-dir "$home" --shell /usr/sbin/nologin --user-group "$user"
cleanup() {
    userdel "$user" 2>/dev/null || true
    rm -rf "$home"
    rmdir "$stage"
}
trap cleanup EXIT
mkdir -p "$scratch"
chown -R "$user:$user" "$home"
chmod 0700 "$home"
uid=$(id -u "$user")
gid=$(id -g "$user")

# A checkout often lies below a folder that only its owner may enter (/root, a mktemp -d folder), and
# the test programs use the build's and the sources' paths as they were compiled in. So each case
# runs in a mount namespace of its own in which every folder on the way to the sources and the build
# that the user cannot enter is covered by a root-owned tmpfs of mode 0711 (to be passed, not listed)
# holding, bound back at their own paths, only the entries that lead on (all of them for the sources
# and the build themselves). The user gains no right but passing those folders, and only for that case.
open_way() {
    local target folder rest part original n=0 name
    local -a names
    local -A leads=()
    for target; do
        folder=""
        rest=${target#/}
        while [ -n "$rest" ]; do
            part=${rest%%/*}
            [ "$part" = "$rest" ] && rest="" || rest=${rest#*/}
            [ -z "$folder" ] || [ "${leads[$folder]:-}" = "*" ] || leads[$folder]+="$part"$'\n'
            folder="$folder/$part"
        done
        leads[$folder]="*"
    done
    mount -t tmpfs -o mode=0700 tmpfs "$stage"
    shopt -s dotglob nullglob
    # Sorted, each folder comes before the folders below it.
    while IFS= read -r folder; do
        setpriv --reuid="$uid" --regid="$gid" --clear-groups test -x "$folder" && continue
        n=$((n + 1))
        original="$stage/$n"
        mkdir "$original"
        mount --rbind "$folder" "$original"
        mount -t tmpfs -o mode=0711 tmpfs "$folder"
        if [ "${leads[$folder]}" = "*" ]; then
            names=("$original"/*)
            names=("${names[@]#"$original/"}")
        else
            mapfile -t names <<<"${leads[$folder]%$'\n'}"
        fi
        for name in "${names[@]}"; do
            [ -e "$folder/$name" ] || [ -L "$folder/$name" ] && continue
            if [ -L "$original/$name" ]; then
                ln -s "$(readlink "$original/$name")" "$folder/$name"
                continue
            fi
            if [ -d "$original/$name" ]; then mkdir "$folder/$name"; else : >"$folder/$name"; fi
            mount --rbind "$original/$name" "$folder/$name"
        done
    done < <(printf '%s\n' "${!leads[@]}" | LC_ALL=C sort)
}
sources=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
sources=$(realpath "${sources:-$root}")
export stage uid gid
runas() {
    unshare --mount --propagation private -- bash -c "set -euo pipefail; $(declare -f open_way)"'
        open_way "$1" "$2" "$3"
        shift 3
        exec setpriv --reuid="$uid" --regid="$gid" --clear-groups "$@"' runas "$sources" "$build" "$bin" "$@"
}
runas test -x "$bin/serial_tests" || {
    echo "$user cannot run $bin/serial_tests even with the way to it open: are the build's own folders" \
        "or files closed to others (made under umask 077)?" >&2
    exit 1
}
run_cases
