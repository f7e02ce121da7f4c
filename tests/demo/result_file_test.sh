#!/usr/bin/env bash
# README's result-file section as a newcomer follows it: tools/demo.sh --result-file keeps what the user
# put in the demo's TALVEN.ini, and tools/demo-drop.sh --wait prints the sample receipt's Check.out;
# a flag file left behind is refused with the way out; the virtual line leaves nothing behind. Usage: result_file_test.sh BUILD_FOLDER
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")/../.." && pwd)
source "$here/tests/support/sessions.sh"
root=$(mktemp -d)
# Nothing is removed before every process of the demo has ended.
trap 'end_sessions; rm -rf "$root"' EXIT
out="$root/demo.out"
mkdir -p "$root/home" "$root/demo/config/CoolTrayIcon"
# The user's own lines, and a stale value of one the demo owns.
printf '[General]\nReportAccessCode=123456\nportNumber=7\n[Notes]\nmine=kept\n' \
    >"$root/demo/config/CoolTrayIcon/TALVEN.ini"

start_session "$root/demo.session" env -i PATH="$PATH" HOME="$root/home" QT_QPA_PLATFORM=offscreen \
    TALVEN_DEMO_BUILD="$build" TALVEN_DEMO_ROOT="$root/demo" "$here/tools/demo.sh" --result-file >"$out" 2>&1
demo_pid=$session_pid
for _ in $(seq 600); do
    grep -qs "^Stop the demo:" "$out" && break
    kill -0 "$demo_pid" 2>/dev/null || { cat "$out" >&2; exit 1; }
    sleep 0.1
done
grep -q "^Result file: .*/Check.out" "$out" || { echo "the demo does not say where Check.out appears" >&2; cat "$out" >&2; exit 1; }

settings=$(cat "$root/demo/config/CoolTrayIcon/TALVEN.ini")
for line in 'ReportAccessCode=123456' 'mine=kept' 'portNumber=0' 'ResultFile=1' "OpenFile0=$root/demo/exchange"; do
    grep -qx "$line" <<<"$settings" || { echo "TALVEN.ini lacks $line:" >&2; echo "$settings" >&2; exit 1; }
done
[ "$(grep -ci '^portNumber=' <<<"$settings")" -eq 1 ] || { echo "portNumber twice:" >&2; echo "$settings" >&2; exit 1; }

answer=$(TALVEN_DEMO_ROOT="$root/demo" "$here/tools/demo-drop.sh" --wait) ||
    { echo "demo-drop.sh --wait failed:" >&2; echo "$answer" >&2; cat "$out" >&2; exit 1; }
for line in '[Batch]' 'Status=printed' 'Lines=4'; do
    grep -qxF "$line" <<<"$answer" || { echo "Check.out lacks $line:" >&2; echo "$answer" >&2; exit 1; }
done
grep -qx "CommandFile=$(sha256sum "$here/emulator/samples/Check.inp" | cut -d' ' -f1)" <<<"$answer" ||
    { echo "Check.out names another command file:" >&2; echo "$answer" >&2; exit 1; }

# A command file with no line for the printer is never claimed and leaves its flag file: the next
# drop is refused and says how to go on.
printf 'nothing to print\r\n' >"$root/no-command.inp"
TALVEN_DEMO_ROOT="$root/demo" "$here/tools/demo-drop.sh" "$root/no-command.inp" >/dev/null
if TALVEN_DEMO_ROOT="$root/demo" "$here/tools/demo-drop.sh" >"$root/drop.out" 2>&1; then
    echo "a drop over a flag file left behind was taken" >&2
    exit 1
fi
grep -qF "rm '$root/demo/exchange/beg-prn.fl'" "$root/drop.out" || { cat "$root/drop.out" >&2; exit 1; }

# Once the demo has ended, the virtual line has left nothing behind and a drop says the demo is gone.
end_sessions
left=$(find "$root/demo/data/talven/port-locks" "$root/demo/data/talven/ports" -mindepth 1)
[ -z "$left" ] || { echo "the virtual line left its files behind: $left" >&2; exit 1; }
# It says so within seconds, without waiting out its limit (an hour here) for a demo that is not coming.
status=0
TALVEN_DEMO_WAIT=3600 TALVEN_DEMO_ROOT="$root/demo" timeout 120 "$here/tools/demo-drop.sh" >"$root/drop.out" 2>&1 ||
    status=$?
[ "$status" -eq 1 ] || { echo "a drop without a demo ended with $status" >&2; cat "$root/drop.out" >&2; exit 1; }
grep -q "is not running: start tools/demo.sh" "$root/drop.out" || { cat "$root/drop.out" >&2; exit 1; }
# A command file that is not there is refused before anything else.
status=0
TALVEN_DEMO_ROOT="$root/demo" "$here/tools/demo-drop.sh" "$root/no-such.inp" >"$root/drop.out" 2>&1 || status=$?
[ "$status" -eq 2 ] && grep -qF "no command file to hand over: $root/no-such.inp" "$root/drop.out" ||
    { echo "a missing command file was not refused ($status):" >&2; cat "$root/drop.out" >&2; exit 1; }

# The result file was this run's choice: a plain start turns it off again.
start_session "$root/plain.session" env -i PATH="$PATH" HOME="$root/home" QT_QPA_PLATFORM=offscreen \
    TALVEN_DEMO_BUILD="$build" TALVEN_DEMO_ROOT="$root/demo" "$here/tools/demo.sh" >"$root/plain.out" 2>&1
for _ in $(seq 600); do
    grep -qs "^Stop the demo:" "$root/plain.out" && break
    kill -0 "$session_pid" 2>/dev/null || { cat "$root/plain.out" >&2; exit 1; }
    sleep 0.1
done
grep -qx 'ResultFile=0' "$root/demo/config/CoolTrayIcon/TALVEN.ini" ||
    { echo "a plain demo kept the result file on:" >&2; cat "$root/demo/config/CoolTrayIcon/TALVEN.ini" >&2; exit 1; }
end_sessions
echo "result file shown"
