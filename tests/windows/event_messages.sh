#!/usr/bin/env bash
# The Application event log as TALVEN fills it, under Wine:
# - the events TALVEN's WriteSystemLog reports for an outcome of each status, read from Wine's record
#   of ReportEventW (its debug channels): an information event for a printed batch, an error event
#   otherwise, the status's own event ID and the eight fields as insertion strings, in their order;
# - their texts, read as Event Viewer reads them, from a talven.exe registered as the source TALVEN's
#   message file the way the installer registers it, compared with EXPECTED.
#   event_messages.sh SYSTEM_LOG_WRITER EVENT_VIEWER TALVEN_EXE EXPECTED
set -euo pipefail
: "${WINEPREFIX:?}"
writer=$1
viewer=$2
program=$(winepath -w "$3" 2>/dev/null)
expected=$4
failed=0
check() { if [ "$2" = "$3" ]; then echo "ok   $1"; else echo "FAIL $1: got [$2], expected [$3]"; failed=1; fi; }

trace=$(WINEDEBUG=fixme+advapi,trace+eventlog,err+eventlog wine "$writer" 2>&1 >/dev/null | tr -d '\r' |
    grep ':ReportEventW ' || true)
# "fixme:advapi:ReportEventW (handle,type,category,id,sid,count,...": type, id and count.
events=$(sed -n 's/.*fixme:advapi:ReportEventW ([^,]*,\(0x[0-9a-f]*\),0x[0-9a-f]*,\(0x[0-9a-f]*\),[^,]*,\(0x[0-9a-f]*\),.*/\1 \2 \3/p' <<<"$trace")
check "each status's event type, ID and count of strings" "$(tr '\n' ' ' <<<"$events")" \
    "0x0004 0x00000001 0x0008 0x0001 0x00000002 0x0008 0x0001 0x00000003 0x0008 0x0001 0x00000004 0x0008 0x0001 0x00000005 0x0008 "
strings=$(sed -n 's/.*:eventlog:ReportEventW \(.*\)/\1/p' <<<"$trace" | sed -n '9,16p')
check "the failed batch's insertion strings, in their order" "$(tr '\n' ' ' <<<"$strings")" \
    'L"failed" L"\0447\0435\043a-7" L"1" L"no" L"3" L"9e2f0c1d3c6b" L"23" L"\041d\0435\0442 \0431\0443\043c\0430\0433\0438." '

key='HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\TALVEN'
if wine reg query "$key" >/dev/null 2>&1; then
    echo "FAIL the prefix has a source TALVEN already"
    exit 1
fi
trap 'wine reg delete "$key" /f >/dev/null 2>&1 || true' EXIT
wine reg add "$key" /v EventMessageFile /t REG_EXPAND_SZ /d "$program" /f >/dev/null
wine reg add "$key" /v TypesSupported /t REG_DWORD /d 7 /f >/dev/null
out=$(mktemp)
wine "$viewer" TALVEN "$(winepath -w "$out" 2>/dev/null)" || failed=1
diff -u "$expected" "$out" || failed=1
rm -f "$out"
[ "$failed" -eq 0 ] && echo "event messages as expected"
exit "$failed"
