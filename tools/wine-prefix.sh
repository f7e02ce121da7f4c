#!/usr/bin/env bash
# Makes a fresh Wine prefix for the Windows tests: wine-prefix.sh FOLDER win32|win64
# A folder that already holds a prefix is replaced; any other non-empty folder is refused.
# Needs no display: wineboot builds the prefix without one.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 FOLDER win32|win64" >&2; exit 2; }
case "$2" in win32|win64) ;; *) echo "$0: arch must be win32 or win64, not '$2'" >&2; exit 2 ;; esac
prefix=$(realpath -m "$1")
if [ -e "$prefix/system.reg" ]; then
    WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
    rm -rf "$prefix"
elif [ -d "$prefix" ] && [ -n "$(ls -A "$prefix")" ]; then
    echo "$0: $prefix is neither empty nor a Wine prefix" >&2
    exit 1
fi
export WINEPREFIX="$prefix" WINEARCH="$2" WINEDEBUG=-all
# An empty override for mscoree and mshtml stops wineboot from offering to install Mono and Gecko.
WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i
# A crashing test must end with an exit code, not wait for someone to close winedbg's dialog.
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null
# Wine's own Tahoma (the window's font) and Marlett (the title bar's buttons) from Debian's fonts-wine,
# which this Wine does not find by itself.
for font in tahoma.ttf tahomabd.ttf marlett.ttf; do
    if [ -f "/usr/share/wine/fonts/$font" ]; then cp "/usr/share/wine/fonts/$font" "$prefix/drive_c/windows/Fonts/"; fi
done
# The registry reaches the prefix's .reg files only when the server stops.
wineserver -w
