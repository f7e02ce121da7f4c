#!/usr/bin/env bash
# Starts TALVEN on the bundled virtual fiscal printer and a virtual serial line, in a demo profile of
# its own under ./demo (the user's own TALVEN settings are not touched), with the Russian regional
# settings the README's examples are written in (a decimal comma, dd.MM.yyyy). Installs what is
# missing and builds first. The virtual line stops when TALVEN exits.
#   tools/demo.sh [--result-file]      (--result-file: TALVEN writes Check.out after every batch)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
result_file=false
for argument in "$@"; do
    case "$argument" in
    --result-file) result_file=true ;;
    *) echo "usage: $0 [--result-file]" >&2; exit 2 ;;
    esac
done

# TALVEN_DEMO_BUILD names an existing build to run instead of building (the tests' own; what is
# missing is installed all the same, so that they run this step as a newcomer does), TALVEN_DEMO_ROOT
# another folder for the demo profile.
demo="${TALVEN_DEMO_ROOT:-$here/demo}"
# While this file names a live demo, tools/demo-drop.sh waits for it to finish setting up.
starting="$demo/run/demo.starting"
if mkdir -p -m 700 "$demo/run" 2>/dev/null; then
    echo $$ >"$starting"
    trap 'rm -f "$starting"' EXIT
fi
tools/install-deps.sh
build="${TALVEN_DEMO_BUILD:-}"
if [ -z "$build" ]; then
    build=build/demo
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DTALVEN_BENCHMARKS=OFF >/dev/null
    cmake --build "$build" --target talven talven_virtual_printer talven-vline
fi

export XDG_CONFIG_HOME="$demo/config"
export XDG_DATA_HOME="$demo/data"
export XDG_RUNTIME_DIR="$demo/run"
exchange="$demo/exchange"
mkdir -p "$exchange" "$XDG_CONFIG_HOME/CoolTrayIcon" "$XDG_DATA_HOME"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

# TALVEN's settings for the demo: the exchange folder, the first entry of the port list, a visible
# window and the result file, on for this run when asked for and off otherwise. Only these are
# written; whatever else the user put in the demo's TALVEN.ini stays. The demo profile has one virtual line, and the list is sorted by each
# port's full path: the line's begins with "/" and so sorts before every system device name (ttyS0,
# ttyUSB0, ...), so entry 0 is the virtual line.
owned=("OpenFile0=$exchange" "portNumber=0" "StartHidden=0")
if $result_file; then owned+=("ResultFile=1"); else owned+=("ResultFile=0"); fi
settings="$XDG_CONFIG_HOME/CoolTrayIcon/TALVEN.ini"
(
    umask 077
    [ -e "$settings" ] || : >"$settings"
    # Names are matched without regard to case, as TALVEN reads them; each owned value replaces its
    # line in [General] or is added at the section's end (a new section when there is none).
    owned_lines=$(printf '%s\n' "${owned[@]}") awk '
        function key(line) { sub(/[ \t]*=.*/, "", line); sub(/^[ \t]+/, "", line); return tolower(line) }
        function put(k) { if (!(k in done)) { print value[k]; done[k] = 1; left-- } }
        function flush(   k) { for (k in value) put(k) }
        BEGIN {
            n = split(ENVIRON["owned_lines"], pairs, "\n")
            for (i = 1; i <= n; i++) if (pairs[i] != "") { value[key(pairs[i])] = pairs[i]; left++ }
        }
        /^[ \t]*\[/ { if (general) flush(); general = tolower($0) ~ /^[ \t]*\[general\][ \t]*$/; print; next }
        general && /=/ && (key($0) in value) { k = key($0); if (!(k in done)) put(k); next }
        { print }
        END { if (general) flush(); else if (left > 0) { print "[General]"; flush() } }
    ' "$settings" >"$settings.new"
    mv "$settings.new" "$settings"
)

vline_out="$demo/vline.out"
rm -f "$vline_out"
"$build/bin/talven-vline" --name vline0 >"$vline_out" &
vline_pid=$!
# While this file names the demo, tools/demo-drop.sh knows that it runs.
running="$XDG_RUNTIME_DIR/demo.pid"
trap 'rm -f "$running" "$starting"; kill "$vline_pid" 2>/dev/null || true; wait "$vline_pid" 2>/dev/null || true' EXIT
line=""
for _ in $(seq 100); do
    line=$(head -n 1 "$vline_out" 2>/dev/null || true)
    [ -n "$line" ] && break
    kill -0 "$vline_pid" 2>/dev/null || { echo "talven-vline did not start" >&2; exit 1; }
    sleep 0.1
done
[ -n "$line" ] || { echo "talven-vline did not register its line" >&2; exit 1; }

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    export QT_QPA_PLATFORM=offscreen
    echo "No display found: TALVEN runs without a window (QT_QPA_PLATFORM=offscreen)."
fi
cat <<TEXT
Virtual line:     $line -> $(readlink "$line")
Exchange folder:  $exchange
  drop a command file (Windows-1251) as Check.inp there, then create beg-prn.fl;
  tools/demo-drop.sh, run in a second terminal, does both with the sample receipt
  emulator/samples/Check.inp.
Stop the demo:    the window's Exit button, or Ctrl-C here.
TEXT
! $result_file || cat <<TEXT
Result file:      $exchange/Check.out after every batch (tools/demo-drop.sh --wait prints it)
TEXT
cat <<TEXT
Paper roll:       $XDG_DATA_HOME/talven/emulator/roll.txt
Call journal:     $XDG_DATA_HOME/talven/emulator/journal.jsonl
Printer settings: $XDG_CONFIG_HOME/talven/emulator.ini (optional, see docs/virtual-printer.md)
TEXT

echo $$ >"$running"
LC_ALL=ru_RU.UTF-8 "$build/bin/talven"
