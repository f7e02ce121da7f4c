#!/usr/bin/env bash
# The Windows installer of a build, as a shop's administrator and a developer meet it, in a Wine prefix
# of its own:
# - a silent install for all users puts the program in place and registers no virtual printer, turns
#   no probe off and starts nothing at log-on; it lists TALVEN with its icon, registers the event log's
#   source with talven.exe's texts, and gives every binary, the uninstaller too, a description of its
#   own; an install of the same width for the current user stops over it; its removal through
#   `/Uninstall`, while TALVEN runs, returns once TALVEN has closed and the files are gone, and leaves
#   no file and no key of ours;
# - for all users with /VIRTUALPRINTER=1 it registers the virtual printer machine-wide, in the
#   registry view of its width, and nothing for the user; TALVEN prints on it; the uninstall removes it;
# - an install for the current user only writes nothing machine-wide; with /VIRTUALPRINTER=1 it
#   registers the virtual printer for that user and turns the probe off; the installed TALVEN runs the
#   sample receipt on it; an upgrade without it and the uninstall put the probe back as it was and
#   keep the user's other settings; its uninstall leaves no folder and no key it made, and an
#   install for all users stops over it; its uninstaller removes its own installation whatever the
#   machine's registry says; the question about the settings keeps them unless answered otherwise;
# - the virtual printer is never registered over a ProgID another server owns;
# - the installer of one width stops where the other width is installed (run in the 64-bit build,
#   with the 32-bit build beside it).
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
settings='HKCU\Software\CoolTrayIcon\TALVEN'
# In the registry view of the program's width, or the one named.
key_exists() { wine reg query "$1" "${2:-$view}" >/dev/null 2>&1; }
value_of() { wine reg query "$1" /v "$2" "${3:-$view}" 2>/dev/null | tr -d '\r' | awk -v name="$2" '$1 == name { print $3 }'; }
has_value() { wine reg query "$1" /v "$2" "${3:-$view}" >/dev/null 2>&1; }
install() { wine "$installer" /S "$@"; wineserver -w; }
uninstall() { wine "$1/Uninstall.exe" /S; wineserver -w; }
# The removal a script waits for: the installer's /Uninstall, its status in $removal_status.
uninstall_waiting() { removal_status=0; wine "$installer" /S /Uninstall "$@" || removal_status=$?; }
# The installer's exit status, which must be 4 (another TALVEN is installed).
refused() {
    local status=0
    wine "$1" /S "${@:3}" || status=$?
    wineserver -w
    [ "$status" = 4 ] || fail "$2: the installer ended with $status, not 4"
}
description_of() { wine "$build/bin/window_probe.exe" version "$(windows_path "$work/version.out")" "$1"; sed -n 's/^FileDescription //p' "$work/version.out"; }
event_source='HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\TALVEN'
# What a current user's profile holds, keys and files, one line each; the keys Windows always has are
# made first (a fresh Wine prefix lacks them).
profile_snapshot() {
    wine reg add 'HKCU\Software\Classes' /f >/dev/null
    wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall' /f >/dev/null
    wineserver -w
    wine regedit /E "$(windows_path "$work/profile.reg")" HKEY_CURRENT_USER
    wineserver -w
    { iconv -f utf-16 -t utf-8 "$work/profile.reg" | tr -d '\r' | grep '^\[' | grep -v -e 'Software\\Wine' -e 'Volatile Environment'
      (cd "$user_folder" && find . -path ./Temp -prune -o -print); } | sort
}
user_folder="$WINEPREFIX/drive_c/users/$(id -un)"
# The installer is a 32-bit program whatever it installs: its own keys are in the 32-bit view.
installer_keys=('Software\Microsoft\Windows\CurrentVersion\Uninstall\TALVEN' 'Software\TALVEN')
no_key_of_ours() {
    local root key
    for root in HKLM HKCU; do
        for key in "${installer_keys[@]}"; do
            ! key_exists "$root\\$key" /reg:32 || fail "$1: $root\\$key stays"
        done
        for key in 'Software\Classes\VELDRIX.TALVEN' 'Software\Classes\CLSID\'"$clsid"; do
            ! key_exists "$root\\$key" || fail "$1: $root\\$key stays"
        done
        ! has_value "$root\\Software\\Microsoft\\Windows\\CurrentVersion\\Run" TALVEN /reg:32 || fail "$1: the start at log-on stays"
    done
}
default_of() { wine reg query "$1" /ve $view 2>/dev/null | tr -d '\r' | sed -n 's/^ *(Default) *REG_SZ *//p'; }
# The class the virtual printer's adapter registers for VELDRIX.TALVEN, as its registration names it.
clsid_of() { wine reg query "$1\\Software\\Classes\\VELDRIX.TALVEN\\CLSID" /ve $view 2>/dev/null | tr -d '\r' | grep -o '{[^}]*}'; }

rm -rf "$work"
mkdir -p "$work/exchange"
(cd "$build" && cpack -G NSIS -B "$work/package" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; exit 1; }
installer="$work/package/talven-$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")-$arch.exe"
[ -f "$installer" ] || fail "no installer: $(ls "$work/package")"
# Asks for administrator rights only where the account has them: a cashier installs for herself.
grep -aq 'requestedExecutionLevel level="highestAvailable"' "$installer" || fail "the installer does not run without elevation"
bash "$source_root/tools/wine-prefix.sh" "$WINEPREFIX" "$arch" >"$work/prefix.log" 2>&1 || { cat "$work/prefix.log" >&2; exit 1; }
clsid=none

# For all users, silently: the program, no virtual printer, the user's settings untouched.
install /AllUsers '/D=C:\TALVEN'
installed="$WINEPREFIX/drive_c/TALVEN"
for file in bin/talven.exe bin/talven-crash-report.exe Uninstall.exe; do
    [ -f "$installed/$file" ] || fail "the installer did not install $file"
done
for file in bin/VELDRIX.TALVEN.dll bin/talven-com-adapter.dll; do
    [ ! -e "$installed/$file" ] || fail "a silent install installed $file"
done
ls "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/TALVEN/"*.lnk >/dev/null 2>&1 ||
    fail "no Start menu entry for all users"
key_exists 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TALVEN' /reg:32 || fail "no uninstall entry for all users"
! key_exists 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\TALVEN' /reg:32 || fail "an uninstall entry for one user"
for root in HKCU HKLM; do
    [ -z "$(clsid_of $root)" ] || fail "a silent install registered the virtual printer in $root"
done
! key_exists "$settings" || fail "a silent install changed the user's settings"
! has_value 'HKLM\Software\Microsoft\Windows\CurrentVersion\Run' TALVEN /reg:32 || fail "TALVEN starts at log-on unasked"
[ "$(value_of 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TALVEN' DisplayIcon /reg:32)" = 'C:\TALVEN\bin\talven.exe' ] ||
    fail "the uninstall entry's icon is '$(value_of 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TALVEN' DisplayIcon /reg:32)'"
[ "$(description_of 'C:\TALVEN\Uninstall.exe')" = "Удаление TALVEN" ] || fail "the uninstaller describes itself as '$(cat "$work/version.out")'"
[ "$(description_of "$installer")" = "Установка TALVEN" ] || fail "the installer describes itself as '$(cat "$work/version.out")'"
# The event log's source, with the installed program's texts as Event Viewer reads them.
[ "$(value_of "$event_source" EventMessageFile)" = 'C:\TALVEN\bin\talven.exe' ] || fail "the event log's source is not registered"
[ "$(value_of "$event_source" TypesSupported)" = 0x7 ] || fail "the event log's source takes the wrong types"
wine "$build/bin/event_viewer.exe" TALVEN "$(windows_path "$work/events.out")" || fail "no event texts: $(cat "$work/events.out")"
diff -u "$source_root/tests/windows/event_messages.expected" "$work/events.out" >&2 || fail "the installed program's event texts differ"
# The same width for the current user only: one TALVEN per machine.
refused "$installer" "the current user's install over all users'" /CurrentUser
! key_exists 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\TALVEN' /reg:32 || fail "the refused install listed itself for the user"
[ ! -e "$user_folder/AppData/Local/Programs/TALVEN" ] || fail "the refused install installed $(find "$user_folder/AppData/Local/Programs/TALVEN")"

# Removed while TALVEN runs, as a deployment script does it: the uninstaller asks TALVEN to close, it
# runs its closing steps, and the removal returns only once that is done and the files are gone.
one_desktop
wine "$installed/bin/talven.exe" >"$work/talven.out" 2>&1 &
await probe main
uninstall_waiting
[ "$removal_status" = 0 ] || fail "the removal ended with $removal_status"
[ ! -e "$installed" ] || fail "the removal returned before the files were gone: $(find "$installed")"
! probe main || fail "TALVEN still runs after its uninstall"
wineserver -w
! key_exists "$event_source" || fail "the event log's source stays"
uninstall_waiting
[ "$removal_status" = 2 ] || fail "the removal of no TALVEN ended with $removal_status, not 2"
has_value "$settings" portNumber || fail "TALVEN did not run its closing steps"
[ ! -e "$installed" ] || fail "the uninstaller left $(find "$installed")"
[ ! -e "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/TALVEN" ] || fail "the Start menu entry stays"
no_key_of_ours "all users"
key_exists "$settings" || fail "the uninstaller removed the user's settings unasked"
wine reg delete "$settings" /f >/dev/null

# For all users with the virtual printer: the class machine-wide in the program's own view, none for
# the user; the installed TALVEN prints the sample receipt through it; the uninstall takes all of it.
wine reg add "$settings" /v OpenFile0 /d "$(windows_path "$work/exchange")" /f >/dev/null
install /AllUsers /VIRTUALPRINTER=1 '/D=C:\TALVEN'
installed="$WINEPREFIX/drive_c/TALVEN"
[ -z "$(clsid_of HKCU)" ] || fail "the install for all users registered the virtual printer for the user"
! key_exists 'HKCU\Software\Classes\VELDRIX.TALVEN' || fail "the install for all users wrote the user's classes"
clsid=$(clsid_of HKLM)
[ -n "$clsid" ] || fail "the install for all users did not register the virtual printer machine-wide"
server=$(default_of "HKLM\Software\Classes\CLSID\\$clsid\InprocServer32")
[ "$server" = 'C:\TALVEN\bin\talven-com-adapter.dll' ] || fail "the machine-wide class is served by '$server'"
if [ "$arch" = win64 ]; then
    ! key_exists "HKLM\Software\Classes\CLSID\\$clsid" /reg:32 || fail "the 64-bit adapter registered in the 32-bit view"
fi
libid=$(default_of "HKLM\Software\Classes\CLSID\\$clsid\TypeLib")
[ "$(description_of 'C:\TALVEN\bin\talven-com-adapter.dll')" = "TALVEN: COM-адаптер драйверов принтера" ] ||
    fail "the adapter describes itself as '$(cat "$work/version.out")'"
[ "$(description_of 'C:\TALVEN\bin\VELDRIX.TALVEN.dll')" = "TALVEN: виртуальный фискальный принтер" ] ||
    fail "the virtual printer describes itself as '$(cat "$work/version.out")'"
[ "$(value_of "$settings" ProbePort)" = 0 ] || fail "the probe is not turned off"
roll="$user_folder/AppData/Local/talven/emulator/roll.txt"
rm -f "$roll"
wine "$installed/bin/talven.exe" >"$work/talven.out" 2>&1 &
drop "$source_root/emulator/samples/Check.inp"
await grep -q 'СДАЧА' "$roll"
grep -q 'ИТОГ *=171,85' "$roll" || fail "the receipt's total is wrong: $(cat "$roll")"
await test ! -e "$work/exchange/beg-prn.fl"
uninstall "$installed"
[ ! -e "$installed" ] || fail "the uninstaller left $(find "$installed")"
no_key_of_ours "all users with the virtual printer"
[ "$arch" = win32 ] || ! key_exists "HKLM\Software\Classes\CLSID\\$clsid" /reg:32 || fail "the class stays in the 32-bit view"
[ -z "$libid" ] || ! key_exists "HKLM\Software\Classes\TypeLib\\$libid" || fail "the type library's key stays"
! has_value "$settings" ProbePort || fail "the uninstall left ProbePort, which was not there before"
wine reg delete "$settings" /f >/dev/null

# For the current user only, with the virtual printer, on settings that had none: nothing machine-wide.
wine reg delete 'HKCU\Software\CoolTrayIcon' /f >/dev/null 2>&1 || true
profile_before=$(profile_snapshot)
install /CurrentUser /VIRTUALPRINTER=1
installed="$user_folder/AppData/Local/Programs/TALVEN"
for file in bin/talven.exe bin/VELDRIX.TALVEN.dll bin/talven-com-adapter.dll Uninstall.exe; do
    [ -f "$installed/$file" ] || fail "the current user's install did not install $file"
done
for key in "${installer_keys[@]}"; do
    ! key_exists "HKLM\\$key" /reg:32 || fail "the current user's install wrote HKLM\\$key"
done
[ -z "$(clsid_of HKLM)" ] || fail "the current user's install registered a class for all users"
clsid=$(clsid_of HKCU)
[ -n "$clsid" ] || fail "the virtual printer is not registered for the user under VELDRIX.TALVEN"
[ "$(value_of "$settings" ProbePort)" = 0 ] || fail "the probe is not turned off"
! key_exists "$event_source" || fail "the current user's install registered the event log's source"
refused "$installer" "the install for all users over the current user's" /AllUsers
! key_exists 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TALVEN' /reg:32 || fail "the refused install listed itself for all users"
# An administrator's uninstaller run without a scope removes its own installation, also where the
# machine's registry names another.
wine reg add 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TALVEN' /v UninstallString /d 'C:\Elsewhere\Uninstall.exe' /f /reg:32 >/dev/null
wine reg add 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TALVEN' /v InstallLocation /d 'C:\Elsewhere' /f /reg:32 >/dev/null
wine reg add 'HKLM\Software\TALVEN' /ve /d 'C:\Elsewhere' /f /reg:32 >/dev/null
uninstall "$installed"
[ ! -e "$installed" ] || fail "the current user's uninstaller left $(find "$installed")"
! key_exists 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\TALVEN' /reg:32 || fail "the current user's uninstaller kept its entry"
[ "$(value_of 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TALVEN' InstallLocation /reg:32)" = 'C:\Elsewhere' ] ||
    fail "the current user's uninstaller took the machine's entry"
wine reg delete 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TALVEN' /f /reg:32 >/dev/null
wine reg delete 'HKLM\Software\TALVEN' /f /reg:32 >/dev/null
no_key_of_ours "the current user's uninstall"
! has_value "$settings" ProbePort || fail "the uninstall left ProbePort, which was not there before"
diff <(echo "$profile_before") <(profile_snapshot) >&2 || fail "the current user's uninstall left folders or keys behind"

# Again, on a probe the user had turned on, and with the printer in use; then an upgrade without it.
wine reg add "$settings" /v ProbePort /d 1 /f >/dev/null
wine reg add "$settings" /v OpenFile0 /d "$(windows_path "$work/exchange")" /f >/dev/null
install /CurrentUser /VIRTUALPRINTER=1
[ "$(value_of "$settings" ProbePort)" = 0 ] || fail "the probe is not turned off"
# Wine looks classes up under HKLM only; Windows finds the per-user registration itself.
wine reg copy "HKCU\\Software\\Classes\\VELDRIX.TALVEN" "HKLM\\Software\\Classes\\VELDRIX.TALVEN" /s /f $view >/dev/null
wine reg copy "HKCU\\Software\\Classes\\CLSID\\$clsid" "HKLM\\Software\\Classes\\CLSID\\$clsid" /s /f $view >/dev/null
wine "$installed/bin/talven.exe" >"$work/talven.out" 2>&1 &
drop "$source_root/emulator/samples/Check.inp"
roll="$user_folder/AppData/Local/talven/emulator/roll.txt"
await grep -q 'СДАЧА' "$roll"
grep -q 'ИТОГ *=171,85' "$roll" || fail "the receipt's total is wrong: $(cat "$roll")"
# A fault of the virtual printer's own reaches TALVEN's error box as its text.
mkdir -p "$user_folder/AppData/Roaming/talven"
printf '[ExceptionOn]\nFullProd=Нет бумаги\n' >"$user_folder/AppData/Roaming/talven/emulator.ini"
await test ! -e "$work/exchange/beg-prn.fl"
drop "$source_root/emulator/samples/Check.inp"
await probe box
grep -qxF "box Нет бумаги." "$work/probe.out" || fail "not the printer's fault in the box"
wineserver -k
wine reg delete "HKLM\\Software\\Classes\\VELDRIX.TALVEN" /f $view >/dev/null
wine reg delete "HKLM\\Software\\Classes\\CLSID\\$clsid" /f $view >/dev/null
install /CurrentUser
[ ! -e "$installed/bin/VELDRIX.TALVEN.dll" ] || fail "the upgrade without the virtual printer kept it"
[ -z "$(clsid_of HKCU)" ] || fail "the upgrade without the virtual printer kept its registration"
[ "$(value_of "$settings" ProbePort)" = 1 ] || fail "the upgrade did not put the probe back"
[ "$(value_of "$settings" OpenFile0)" = "$(windows_path "$work/exchange")" ] || fail "the upgrade lost the user's settings"
uninstall "$installed"
no_key_of_ours "the uninstall after the upgrade"
[ "$(value_of "$settings" ProbePort)" = 1 ] || fail "the uninstall changed the probe"

# A vendor's driver already has the ProgID: the virtual printer is installed but not registered.
vendor='{6C1E3B52-8F0D-4B7A-9E61-2D5A7C3F9B10}'
wine reg add 'HKLM\Software\Classes\VELDRIX.TALVEN\CLSID' /ve /d "$vendor" /f $view >/dev/null
wine reg add "HKLM\\Software\\Classes\\CLSID\\$vendor\\InprocServer32" /ve /d 'C:\vendor\driver.dll' /f $view >/dev/null
install /CurrentUser /VIRTUALPRINTER=1
[ -z "$(clsid_of HKCU)" ] || fail "the virtual printer was registered over the vendor's driver"
[ "$(clsid_of HKLM)" = "$vendor" ] || fail "the vendor's registration changed"
[ "$(value_of "$settings" ProbePort)" = 1 ] || fail "the probe was turned off for a printer not registered"
uninstall "$installed"
[ "$(clsid_of HKLM)" = "$vendor" ] || fail "the uninstall removed the vendor's registration"
wine reg delete 'HKLM\Software\Classes\VELDRIX.TALVEN' /f $view >/dev/null
wine reg delete "HKLM\\Software\\Classes\\CLSID\\$vendor" /f $view >/dev/null

# Removed through the uninstaller's own windows: the question about the settings keeps them unless
# the user says otherwise.
install /CurrentUser
wine reg add "$settings" /v OpenFile0 /d 'C:\obmen' /f >/dev/null
wine "$installer" /Uninstall >/dev/null 2>&1 &
wine "$build/bin/uninstaller_answers.exe" "$(windows_path "$work/answers.out")" || fail "the uninstaller asked nothing: $(cat "$work/answers.out" 2>/dev/null)"
wait $! || fail "the removal through its windows failed"
[ "$(cat "$work/answers.out")" = "default No" ] || fail "the settings question's default: $(cat "$work/answers.out")"
[ "$(value_of "$settings" OpenFile0)" = 'C:\obmen' ] || fail "the settings went with the default answer"
[ ! -e "$installed" ] || fail "the uninstaller left $(find "$installed")"
wine reg delete "$settings" /f >/dev/null

# One width per machine (a 64-bit prefix runs both): the installer of one width stops over the other
# and leaves it installed, listed and working; once it is removed, the other width installs.
other_build="$build/../win32"
if [ "$arch" = win64 ] && [ -f "$other_build/bin/talven.exe" ]; then
    (cd "$other_build" && cpack -G NSIS -B "$work/package32" >"$work/cpack32.log" 2>&1) || { cat "$work/cpack32.log" >&2; exit 1; }
    installer32=$(ls "$work"/package32/talven-*-win32.exe)
    entry='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TALVEN'
    wine "$installer32" /S /AllUsers; wineserver -w
    installed32="$WINEPREFIX/drive_c/Program Files (x86)/TALVEN"
    installed64="$WINEPREFIX/drive_c/Program Files/TALVEN"
    refused "$installer" "64-bit over 32-bit" /AllUsers
    [ ! -e "$installed64" ] || fail "the refused 64-bit installer installed $(find "$installed64")"
    [ "$(value_of "$entry" Width /reg:32)" = 32 ] || fail "the 32-bit TALVEN is no longer listed"
    wine "$installed32/bin/talven.exe" >"$work/talven.out" 2>&1 &
    await probe main
    uninstall "$installed32"
    install /AllUsers
    [ -f "$installed64/bin/talven.exe" ] || fail "the 64-bit TALVEN did not install after the 32-bit one was removed"
    refused "$installer32" "32-bit over 64-bit" /AllUsers
    [ ! -e "$installed32" ] || fail "the refused 32-bit installer installed $(find "$installed32")"
    [ "$(value_of "$entry" Width /reg:32)" = 64 ] || fail "the 64-bit TALVEN is no longer listed"
    wine "$installed64/bin/talven.exe" >"$work/talven.out" 2>&1 &
    await probe main
    uninstall "$installed64"
    no_key_of_ours "the 64-bit uninstall"
    echo "one width per machine: checked"
fi
echo "installed, ran and removed"
