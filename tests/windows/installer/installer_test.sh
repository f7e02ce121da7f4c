#!/usr/bin/env bash
# The Windows installer of a build: a silent install puts the program, the virtual printer and its COM
# registration in place with the probe turned off and no start at log-on; the installed TALVEN runs the
# sample receipt on the installed virtual printer, and a fault injected there reaches its error box; a
# silent uninstall leaves no file and no key of ours but the user's settings.
#   installer_test.sh BUILD_FOLDER SOURCE_FOLDER
set -euo pipefail
build=$(cd "$1" && pwd)
source_root=$(cd "$2" && pwd)
work="$build/installer-test"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all
arch=win32
file "$build/bin/talven.exe" | grep -q 'x86-64' && arch=win64
view=/reg:32
[ "$arch" = win64 ] && view=/reg:64
finish() { wineserver -k 2>/dev/null || true; }
trap finish EXIT
. "$source_root/tests/windows/desktop_test_support.sh"
drop() {
    cp "$1" "$work/exchange/Check.inp"
    : >"$work/exchange/beg-prn.fl"
}
# In the registry view of the program's width, or the one named.
key_exists() { wine reg query "$1" "${2:-$view}" >/dev/null 2>&1; }
value_of() { wine reg query "$1" /v "$2" $view 2>/dev/null | tr -d '\r' | awk -v name="$2" '$1 == name { print $3 }'; }

rm -rf "$work"
mkdir -p "$work/exchange"
(cd "$build" && cpack -G NSIS -B "$work/package" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; exit 1; }
installer="$work/package/talven-$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")-$arch.exe"
[ -f "$installer" ] || fail "no installer: $(ls "$work/package")"
bash "$source_root/tools/wine-prefix.sh" "$WINEPREFIX" "$arch" >"$work/prefix.log" 2>&1 || { cat "$work/prefix.log" >&2; exit 1; }

# Installed silently; the uninstaller's removal of an earlier copy has nothing to do.
wine "$installer" /S '/D=C:\TALVEN'
wineserver -w
installed="$WINEPREFIX/drive_c/TALVEN"
for file in bin/talven.exe bin/VELDRIX.TALVEN.dll bin/talven-com-adapter.dll Uninstall.exe; do
    [ -f "$installed/$file" ] || fail "the installer did not install $file"
done
ls "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/TALVEN/"*.lnk >/dev/null 2>&1 ||
    fail "no Start menu entry"
clsid=$(wine reg query 'HKCU\Software\Classes\VELDRIX.TALVEN\CLSID' /ve $view | tr -d '\r' | grep -o '{[^}]*}')
[ -n "$clsid" ] || fail "the virtual printer is not registered under VELDRIX.TALVEN"
[ "$(value_of 'HKCU\Software\CoolTrayIcon\TALVEN' ProbePort)" = 0 ] || fail "the probe is not turned off"
[ -z "$(value_of 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' TALVEN)" ] || fail "TALVEN starts at log-on unasked"

# Wine looks classes up under HKLM only; Windows finds the per-user registration itself.
wine reg copy "HKCU\\Software\\Classes\\VELDRIX.TALVEN" "HKLM\\Software\\Classes\\VELDRIX.TALVEN" /s /f $view >/dev/null
wine reg copy "HKCU\\Software\\Classes\\CLSID\\$clsid" "HKLM\\Software\\Classes\\CLSID\\$clsid" /s /f $view >/dev/null
wine reg add 'HKCU\Software\CoolTrayIcon\TALVEN' /v OpenFile0 /d "$(windows_path "$work/exchange")" /f >/dev/null
one_desktop
wine "$installed/bin/talven.exe" >"$work/talven.out" 2>&1 &
drop "$source_root/emulator/samples/Check.inp"
roll="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/talven/emulator/roll.txt"
await grep -q 'СДАЧА' "$roll"
grep -q 'ИТОГ *=171,85' "$roll" || fail "the receipt's total is wrong: $(cat "$roll")"

# A fault of the virtual printer's own reaches TALVEN's error box as its text.
mkdir -p "$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/talven"
printf '[ExceptionOn]\nFullProd=Нет бумаги\n' >"$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/talven/emulator.ini"
await test ! -e "$work/exchange/beg-prn.fl"
drop "$source_root/emulator/samples/Check.inp"
await probe box
grep -qxF "box Нет бумаги." "$work/probe.out" || fail "not the printer's fault in the box"
wineserver -k
wine reg delete "HKLM\\Software\\Classes\\VELDRIX.TALVEN" /f $view >/dev/null
wine reg delete "HKLM\\Software\\Classes\\CLSID\\$clsid" /f $view >/dev/null

# Uninstalled silently: the uninstaller runs as a copy of itself, which the prefix's server outlives.
wine "$installed/Uninstall.exe" /S
wineserver -w
[ ! -e "$installed" ] || fail "the uninstaller left $(find "$installed")"
[ ! -e "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/TALVEN" ] || fail "the Start menu entry stays"
for key in 'HKCU\Software\Classes\VELDRIX.TALVEN' "HKCU\\Software\\Classes\\CLSID\\$clsid"; do
    ! key_exists "$key" || fail "the uninstaller left $key"
done
# The installer is a 32-bit program whatever it installs: its own keys are in the 32-bit view.
for key in 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TALVEN' 'HKLM\Software\TALVEN' \
    'HKCU\Software\TALVEN' 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\TALVEN'; do
    ! key_exists "$key" /reg:32 || fail "the uninstaller left $key"
done
key_exists 'HKCU\Software\CoolTrayIcon\TALVEN' || fail "the uninstaller removed the user's settings unasked"
echo "installed, ran and removed"
