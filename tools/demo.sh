#!/usr/bin/env bash
# Starts TALVEN on the bundled virtual fiscal printer and a virtual serial line, in a demo profile of
# its own under ./demo (the user's own TALVEN settings are not touched), with the Russian regional
# settings the README's examples are written in (a decimal comma, dd.MM.yyyy). Installs what is
# missing and builds first. The virtual line stops when TALVEN exits.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

# TALVEN_DEMO_BUILD names an existing build to run instead (the tests' own), TALVEN_DEMO_ROOT another
# folder for the demo profile.
build="${TALVEN_DEMO_BUILD:-}"
if [ -z "$build" ]; then
    tools/install-deps.sh
    build=build/demo
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DTALVEN_BENCHMARKS=OFF >/dev/null
    cmake --build "$build" --target talven talven_virtual_printer talven-vline
fi

demo="${TALVEN_DEMO_ROOT:-$here/demo}"
export XDG_CONFIG_HOME="$demo/config"
export XDG_DATA_HOME="$demo/data"
export XDG_RUNTIME_DIR="$demo/run"
exchange="$demo/exchange"
mkdir -p "$exchange" "$XDG_CONFIG_HOME/CoolTrayIcon" "$XDG_DATA_HOME"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

# TALVEN's settings for the demo: the exchange folder, and the first entry of the port list. The demo
# profile has one virtual line, and a virtual line is listed by its full path, which begins with "/"
# and so sorts before every system device name (ttyS0, ttyUSB0, ...): entry 0 is the virtual line.
(
    umask 077
    cat >"$XDG_CONFIG_HOME/CoolTrayIcon/TALVEN.ini" <<INI
[General]
OpenFile0=$exchange
portNumber=0
StartHidden=0
INI
)

vline_out="$demo/vline.out"
rm -f "$vline_out"
"$build/bin/talven-vline" --name vline0 >"$vline_out" &
vline_pid=$!
trap 'kill "$vline_pid" 2>/dev/null || true; wait "$vline_pid" 2>/dev/null || true' EXIT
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
Paper roll:       $XDG_DATA_HOME/talven/emulator/roll.txt
Call journal:     $XDG_DATA_HOME/talven/emulator/journal.jsonl
Printer settings: $XDG_CONFIG_HOME/talven/emulator.ini (optional, see docs/virtual-printer.md)
TEXT

LC_ALL=ru_RU.UTF-8 "$build/bin/talven"
