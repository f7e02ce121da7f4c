#!/usr/bin/env python3
"""talven.exe under Wine on a virtual desktop, started under the user's time formats: a 24-hour one, a
12-hour one, and 12-hour ones whose morning or afternoon designator is long. In each, the clock's label holds the
widest time the format shows (the widest pair of digits in each place, the wider designator), the
labels of its row stand in their order with their designed gaps, none overlaps another, none is
clipped by its own width or the window's, and the window keeps its designed width while the row fits.

    clock_row.py BUILD_FOLDER      (WINEPREFIX names the tests' prefix; on a virtual X server)

A screenshot of each start is left as clock-<format>.png in the test's folder.
"""
import os
import subprocess
import sys

sys.dont_write_bytecode = True  # no compiled copy of the shared part left in the source tree
from program_under_wine import Talven, await_true, fail, windows_path, wine  # noqa: E402

INTERNATIONAL = r"HKCU\Control Panel\International"
# The format's pattern, its morning and afternoon designators.
FORMATS = (
    ("24-hour", "HH:mm:ss", "", ""),
    ("12-hour", "h:mm:ss tt", "AM", "PM"),
    # One of the two always shows its short designator, while the label holds the long one.
    ("12-hour-long-morning", "h:mm:ss tt", "до полудня", "PM"),
    ("12-hour-long-afternoon", "h:mm:ss tt", "AM", "после полудня"),
)
# The labels of the clock's row after it, as designed: their texts and places.
BESIDE = (("Зав №:", 67), ("Не определен", 111), ("Модель:", 197), ("Не определена", 246))
CLIENT_WIDTH = 341


def international(name):
    listing = wine("reg", "query", INTERNATIONAL, "/v", name, check=False).stdout.decode("utf-8", "replace")
    for line in listing.splitlines():
        parts = line.split(None, 2)
        if len(parts) >= 2 and parts[0] == name and parts[1] == "REG_SZ":
            return parts[2] if len(parts) == 3 else ""
    return None


def set_international(name, value):
    if value is None:
        wine("reg", "delete", INTERNATIONAL, "/v", name, "/f", check=False)
    else:
        wine("reg", "add", INTERNATIONAL, "/v", name, "/d", value, "/f")


def labels(talven):
    """The window's client width and its labels: (left, top, width, height, text width, text); no labels
    while there is no window."""
    found, window = talven.window_probe("main")
    if not found:
        return 0, []
    client = int(window.splitlines()[0].split()[4])
    found, listing = talven.window_probe("labels")
    rows = []
    for line in listing.splitlines():
        parts = line.split(" ", 6)
        rows.append((int(parts[1]), int(parts[2]), int(parts[3]), int(parts[4]), int(parts[5]),
                     parts[6] if len(parts) > 6 else ""))
    return client, rows


def widths(talven, texts):
    """The widths of the texts in the labels' font."""
    path = os.path.join(talven.work, "texts.txt")
    with open(path, "wb") as file:
        file.write("".join(text + "\n" for text in texts).encode("utf-8"))
    found, listing = talven.window_probe("width", windows_path(path))
    if not found:
        fail("the window probe measured nothing")
    return [int(line.split(" ", 2)[1]) for line in listing.splitlines()]


def widest_times(talven, pattern, am, pm):
    """The widest times the format shows, as the window's font draws them: each digit pair the widest."""
    pairs = ["%d%d" % (first, second) for first in range(10) for second in range(10)]
    pair = max(zip(widths(talven, pairs), pairs))[1]
    time = ":".join([pair] * 3)
    if "tt" not in pattern:
        return widths(talven, [time])
    return widths(talven, [time + " " + am, time + " " + pm])


def check_start(talven, name, pattern, am, pm):
    set_international("sTimeFormat", pattern)
    set_international("s1159", am)
    set_international("s2359", pm)
    talven.start()
    await_true(lambda: any(row[:2] == (8, 8) and ":" in row[5] for row in labels(talven)[1]),
               "the clock under the %s format" % name, talven)
    subprocess.run(["import", "-window", "root", os.path.join(talven.work, "clock-%s.png" % name)], check=True)
    client, rows = labels(talven)
    row = sorted(label for label in rows if label[1] == 8)
    clock = row[0]
    if clock[0] != 8:
        fail("%s: the clock stands at %d, not 8" % (name, clock[0]))
    if (pm or am) and not clock[5].endswith((" " + am, " " + pm)):
        fail("%s: the clock %r shows no designator" % (name, clock[5]))
    for widest in widest_times(talven, pattern, am, pm):
        if clock[2] < widest:
            fail("%s: the clock's label is %d wide, the format's widest time %d" % (name, clock[2], widest))
    expected = [text for text, _ in BESIDE]
    if [label[5] for label in row[1:]] != expected:
        fail("%s: the row after the clock reads %s, not %s" % (name, [label[5] for label in row[1:]], expected))
    shift = row[1][0] - BESIDE[0][1]
    if [label[0] - shift for label in row[1:]] != [left for _, left in BESIDE]:
        fail("%s: the labels after the clock moved apart: %s" % (name, [label[0] for label in row[1:]]))
    for left, right in zip(row, row[1:]):
        if left[0] + left[2] > right[0]:
            fail("%s: %r (%d to %d) runs into %r at %d" % (name, left[5], left[0], left[0] + left[2], right[5],
                                                           right[0]))
    for label in rows:
        if label[4] > label[2] or label[0] + label[2] > client:
            fail("%s: %r is clipped: its text %d wide, the label %d from %d, the client %d"
                 % (name, label[5], label[4], label[2], label[0], client))
    # The designed width while the row fits in it; else just the row's.
    if client != max(CLIENT_WIDTH, row[-1][0] + row[-1][2]):
        fail("%s: the window's client is %d wide for a row ending at %d" % (name, client, row[-1][0] + row[-1][2]))
    talven.close()
    return shift, client


def main():
    build = os.path.realpath(sys.argv[1])
    talven = Talven(build, os.path.join(build, "clock-row"))
    talven.prepare()
    # Every program on one virtual desktop, which the screenshot shows.
    wine("reg", "add", r"HKCU\Software\Wine\Explorer", "/v", "Desktop", "/d", "Default", "/f")
    wine("reg", "add", r"HKCU\Software\Wine\Explorer\Desktops", "/v", "Default", "/d", "800x600", "/f")
    stored = {name: international(name) for name in ("sTimeFormat", "s1159", "s2359")}
    results = []
    try:
        for name, pattern, am, pm in FORMATS:
            results.append("%s: row moved %d, client %d" % ((name,) + check_start(talven, name, pattern, am, pm)))
    finally:
        for name, value in stored.items():
            set_international(name, value)
        talven.clean_up()
    print("; ".join(results) + "; the clock's row fits every format", flush=True)


main()
