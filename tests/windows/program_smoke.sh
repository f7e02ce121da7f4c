#!/usr/bin/env bash
# talven.exe as a user meets it, on a Wine virtual desktop under a virtual X server: the window at
# its place with its texts, the clock moving, a command file run on the tests' COM driver through a
# COM port whose far end answers, a log-off that runs the closing steps, and the standard error box
# for a bad line; a crash inside the driver leaves its line in the history and the report's box.
#   program_smoke.sh BUILD_FOLDER          (WINEPREFIX names the tests' prefix)
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
: "${WINEPREFIX:?the Wine prefix of the tests}"
export WINEDEBUG=-all
work="$build/program-smoke"
rm -rf "$work"
mkdir -p "$work/exchange"
device_pid=""
finish() {
    [ -n "$device_pid" ] && kill "$device_pid" 2>/dev/null || true
    wineserver -k 2>/dev/null || true
    "$here/serial_line.sh" "$work/line" down || true
}
trap finish EXIT
. "$here/desktop_test_support.sh"
drop() {
    printf '%b' "$1" | iconv -f UTF-8 -t CP1251 >"$work/exchange/Check.inp"
    : >"$work/exchange/beg-prn.fl"
}

# The line: COM41 for TALVEN, its far end a device that says something every half second.
"$here/serial_line.sh" "$work/line" up
(while :; do printf '\006' >"$work/line/tty-b"; sleep 0.5; done) &
device_pid=$!

one_desktop
# The tests' COM driver under the ProgID TALVEN asks for (Wine reads classes per machine only), in
# the registry view of the program's own width.
clsid='{6C1E3B52-8F0D-4B7A-9E61-2D5A7C3F9B10}'
view=/reg:32
file "$build/bin/talven.exe" | grep -q 'x86-64' && view=/reg:64
for root in HKCU HKLM; do
    wine reg add "$root\\Software\\Classes\\VELDRIX.TALVEN\\CLSID" /ve /d "$clsid" /f $view >/dev/null
    wine reg add "$root\\Software\\Classes\\CLSID\\$clsid\\InprocServer32" /ve \
        /d "$(windows_path "$build/bin/talven_test_com_server.dll")" /f $view >/dev/null
    wine reg add "$root\\Software\\Classes\\CLSID\\$clsid\\InprocServer32" /v ThreadingModel /d Apartment /f $view >/dev/null
done
wine reg add 'HKCU\Software\CoolTrayIcon\TALVEN' /v OpenFile0 /d "$(windows_path "$work/exchange")" /f >/dev/null
export TALVEN_TEST_DRIVER_LOG
TALVEN_TEST_DRIVER_LOG=$(windows_path "$work/driver.log")

# The program file as Explorer describes it, and its manifest.
probe version "$(windows_path "$build/bin/talven.exe")"
for line in "FileDescription TALVEN: файлы команд на фискальном принтере" "ProductName TALVEN" \
    "manifest Microsoft.Windows.Common-Controls" "manifest asInvoker" "manifest supportedOS" "manifest dpiAware"; do
    grep -qxF "$line" "$work/probe.out" || fail "talven.exe lacks \"$line\""
done

start_talven() {
    wine "$build/bin/talven.exe" >"$work/talven.out" 2>&1 &
    talven_pid=$!
    await probe main
}
start_talven
probe main
grep -q '^window 256 422 client 341 132 visible 1$' "$work/probe.out" || fail "the window is not at its place"
for text in "Зав №:" "Не определен" "Модель:" "Не определена" "Мониторить директорию:" "Мониторить порт:" \
    "стартовать в скрытом режиме" "Exit" "..."; do
    grep -qF " $text" "$work/probe.out" || fail "no control shows \"$text\""
done
import -window root "$work/window.png"
first=$(grep -m1 '^control Static 8 8 ' "$work/probe.out")
clock_moved_from() { probe main && ! grep -qxF "$1" "$work/probe.out"; }
clock_moved() { clock_moved_from "$first"; }
await clock_moved
# Sized for any digits: the label keeps its width as the time changes.
clock=$(grep -m1 '^control Static 8 8 ' "$work/probe.out")
await clock_moved_from "$clock"
[ "$(echo "$clock" | cut -d' ' -f5)" = "$(grep -m1 '^control Static 8 8 ' "$work/probe.out" | cut -d' ' -f5)" ] ||
    fail "the clock's label changed its width: $clock, then $(grep -m1 '^control Static 8 8 ' "$work/probe.out")"

# A zero receipt through the port and the COM driver.
probe port COM41
drop 'N;1\r\n'
await test ! -e "$work/exchange/beg-prn.fl"
printed() { grep -q '^ExecProcFP EndChk$' "$work/driver.log" && grep -q '^CloseFP$' "$work/driver.log"; }
await printed
grep -q '^ExecProcFP PrintComment$' "$work/driver.log" || fail "no zero receipt: $(cat "$work/driver.log")"

# A log-off: TALVEN allows it, runs the closing steps (the port's position stored) and ends.
wine reg delete 'HKCU\Software\CoolTrayIcon\TALVEN' /v portNumber /f >/dev/null 2>&1 || true
probe endsession
grep -qxF "queryendsession 1" "$work/probe.out" || fail "TALVEN refused the log-off"
ended() { ! kill -0 "$talven_pid"; }
await ended
wine reg query 'HKCU\Software\CoolTrayIcon\TALVEN' /v portNumber >/dev/null || fail "the log-off did not store the port"

# A bad line: the standard error box, titled TALVEN.
start_talven
probe port COM41
drop 'Z;1;x\r\n'
await probe box
grep -qxF "box 'x' is not a valid integer value." "$work/probe.out" || fail "not the box expected"

# A crash in the driver inside a batch: TALVEN ends, and the report process gives the batch its one
# answer (the crash as its message, with the batch's line, hash and id) and shows its box; the next
# start finds the batch answered and adds nothing.
wineserver -k
export TALVEN_TEST_DRIVER_CRASH="ExecProcFP PrintComment"
start_talven
probe port COM41
drop 'ID;crash-1\r\nN;1\r\n'
await ended
history="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/talven/history.log"
hash=$(printf 'ID;crash-1\r\nN;1\r\n' | sha256sum | cut -d' ' -f1)
crash_line="interrupted	2	1	0	$hash	TALVEN аварийно завершилась: исключение c0000005 в talven_test_com_server.dll+0x"
await grep -qF "$crash_line" "$history"
await probe box
grep -qF "box TALVEN аварийно завершилась: исключение c0000005 в talven_test_com_server.dll+0x" "$work/probe.out" ||
    fail "not the crash report's box"
import -window root "$work/crash-report.png"
wineserver -k
unset TALVEN_TEST_DRIVER_CRASH
start_talven
probe port COM41
receipts=$(grep -c '^ExecProcFP EndChk$' "$work/driver.log")
drop 'ID;after-crash\r\nN;1\r\n'
after_crash() { [ "$(grep -c '^ExecProcFP EndChk$' "$work/driver.log")" -gt "$receipts" ] && grep -qF "after-crash" "$history"; }
await after_crash
[ "$(grep -c 'crash-1' "$history")" = 1 ] || fail "the crashed batch has not one answer: $(grep 'crash-1' "$history")"
grep -q '	failed	0	0	0		TALVEN аварийно' "$history" && fail "the crash has an answer of its own besides the batch's"
echo "window, clock, receipt, log-off, error box and crash report as designed"
