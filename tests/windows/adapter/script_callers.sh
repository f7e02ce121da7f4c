#!/usr/bin/env bash
# Wine's own script engines (cscript: VBScript and JScript) as COM callers of the virtual printer,
# registered for the machine by regsvr32 as an installer does (Wine looks classes up there only):
# the samples print the sample receipt, the call-form scripts try every way a script passes arguments,
# and loops make and release objects by the thousand, the process's TLS indexes and memory measured.
#   script_callers.sh LAYOUT SCRIPTS BITS TEST_DRIVER   (LAYOUT: the adapter, VELDRIX.TALVEN.dll and the
#   samples; BITS: the adapter's width, 32 or 64; TEST_DRIVER: the tests' driver, which reports them)
set -euo pipefail
layout=$(realpath "$1")
scripts=$(realpath "$2")
test_driver=$(realpath "$4")
# "wine cscript" starts the 32-bit engine even in a 64-bit prefix; Debian's wine64 loader starts the
# 64-bit one, which loads the 64-bit adapter.
wine=wine
if [ "$3" = 64 ] && [ -x /usr/lib/wine/wine64 ]; then wine=/usr/lib/wine/wine64; fi
cscript() { "$wine" cscript //nologo "$@"; }
: "${WINEPREFIX:?}"
# cscript reads a script in the system's code page: the samples are Windows-1251, as a Russian
# Windows has it.
export LC_ALL=ru_RU.UTF-8
locale -a 2>/dev/null | grep -qi '^ru_RU\.utf-\?8$' || { echo "no ru_RU.UTF-8 locale" >&2; exit 1; }

win() { winepath -w "$1" 2>/dev/null; }
adapter=$(win "$layout/talven-com-adapter.dll")
failed=0
check() { if [ "$2" = "$3" ]; then echo "ok   $1"; else echo "FAIL $1: got [$2], expected [$3]"; failed=1; fi; }

wine regsvr32 /s /n /i:"machine:VELDRIX.TALVEN" "$adapter"
wine regsvr32 /s /n /i:"machine:Talven.AdapterLoop $(win "$test_driver")" "$adapter"
unregister() {
    wine regsvr32 /s /u /n /i:"machine:Talven.AdapterLoop" "$adapter" || true
    wine regsvr32 /s /u /n /i:"machine:VELDRIX.TALVEN" "$adapter" || true
}
trap unregister EXIT

roll=$(ls -d "$WINEPREFIX"/drive_c/users/*/AppData/Local 2>/dev/null | grep -v /Public/ | head -n1)/talven/emulator/roll.txt
before=$( [ -f "$roll" ] && stat -c %s "$roll" || echo 0)
output=$(cscript "$(win "$layout/samples/print-receipt.vbs")" | tr -d '\r')
check "the VBScript sample ends" "$(sed -n 's/^Receipt printed: document \([0-9][0-9]*\)$/number/p' <<<"$output")" number
printed=$(tail -c +$((before + 1)) "$roll")
check "the receipt's total" "$(grep -c '^ИТОГ  *=171,85$' <<<"$printed")" 1
check "the change from 200" "$(grep -c '^СДАЧА  *=28,15$' <<<"$printed")" 1
check "the names in Cyrillic" "$(grep -c -e '^Хлеб ржаной$' -e '^Молоко 3,2%$' <<<"$printed")" 2

before=$(stat -c %s "$roll")
output=$(cscript "$(win "$layout/samples/print-receipt.js")" | tr -d '\r')
check "the JScript sample ends" "$output" "Receipt printed"
check "its total" "$(tail -c +$((before + 1)) "$roll" | grep -c '^ИТОГ  *=171,85$')" 1

for script in call_forms.vbs call_forms.js; do
    echo "== $script"
    cscript "$(win "$scripts/$script")" VELDRIX.TALVEN | tr -d '\r' || failed=1
done

# The loop a writer's developer reported ending cscript at its 1,083rd object.
loop=$(mktemp --suffix=.vbs)
printf 'Dim d, i\r\nFor i = 1 To 1500: Set d = CreateObject("VELDRIX.TALVEN"): d.FindFP 1: Set d = Nothing: Next\r\nWScript.Echo "made " & (i - 1)\r\n' >"$loop"
status=0
output=$(cscript "$(win "$loop")" | tr -d '\r') || status=$?
rm -f "$loop"
check "1,500 objects of the virtual printer, one after another" "$status $output" "0 made 1500"
# 10,000 objects of the tests' driver: the same TLS index is free after them, and the memory grew
# by less than 2 MiB.
output=$(cscript "$(win "$scripts/object_loop.vbs")" Talven.AdapterLoop 10000 | tr -d '\r')
read -r _ tls_before kib_before <<<"$(grep '^before ' <<<"$output")"
read -r _ tls_after kib_after <<<"$(grep '^after ' <<<"$output")"
check "10,000 objects leave no TLS index behind" "${tls_after:-none}" "${tls_before:-unmeasured}"
check "10,000 objects leave no memory behind" \
    "$(( ${kib_after:-999999} - ${kib_before:-0} < 2048 ))" 1

unregister
trap - EXIT
check "unregistered for the machine" "$(wine reg query 'HKLM\Software\Classes\VELDRIX.TALVEN' >/dev/null 2>&1 && echo kept || echo gone)" gone
[ "$failed" -eq 0 ] && echo "script callers passed"
exit "$failed"
