# What the tests that run a Windows program on a Wine virtual desktop share; sourced by them after they
# set `build` (the build folder) and `work` (their own folder, where the program's and the window
# probe's output go).

fail() {
    echo "$*" >&2
    [ -f "$work/probe.out" ] && cat "$work/probe.out" >&2
    [ -f "$work/talven.out" ] && cat "$work/talven.out" >&2
    exit 1
}

# Waits up to 60 s, in short steps, for a command to succeed.
await() {
    for _ in $(seq 600); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    fail "gave up waiting for: $*"
}

windows_path() { echo "Z:${1//\//\\}"; }

# The window probe's look at "$1" (see window_probe_win32.cpp), written to $work/probe.out.
probe() { rm -f "$work/probe.out"; wine "$build/bin/window_probe.exe" "$1" "$(windows_path "$work/probe.out")" "${@:2}"; }

# Every program of the prefix on one virtual desktop, so that the probe sees TALVEN's windows.
one_desktop() {
    wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null
    wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 800x600 /f >/dev/null
}
