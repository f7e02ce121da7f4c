#!/usr/bin/env python3
"""talven.exe under Wine with the probe on COM41, whose line is pulled out while the probe listens to a
silent device: each such batch is the probe's "device not found" (stopped, no error box), the port is
released, and the batch after it, on the line put back with a device that answers, prints.

    line_pulled.py BUILD_FOLDER ROUNDS      (WINEPREFIX names the tests' prefix; on a virtual X server)

The line is socat's pseudo-terminal pair behind COM41 (socat_line.py); the line is pulled out once the
probe's port is open on it.
"""
import os
import sys

sys.dont_write_bytecode = True  # no compiled copy of the shared parts left in the source tree
from program_under_wine import Talven, await_true, fail, serial_ports  # noqa: E402
from socat_line import Line  # noqa: E402

BATCH = "N;1\r\n"


def expect(case, what, actual, expected):
    if actual != expected:
        fail("%s: %s is %r, not %r" % (case, what, actual, expected))


def send(talven, batch_id):
    """One batch; its single answer in the history and the result file."""
    talven.drop("ID;" + batch_id + "\r\n" + BATCH)
    await_true(lambda: batch_id in talven.history() and talven.result().get("Id") == batch_id,
               "the answer of " + batch_id, talven)
    answers = talven.history()[batch_id]
    expect(batch_id, "the number of answers", len(answers), 1)
    return answers[0], talven.result()


def main():
    build = os.path.realpath(sys.argv[1])
    rounds = int(sys.argv[2])
    talven = Talven(build, os.path.join(build, "line-pulled"))
    talven.prepare()
    line = Line(os.path.join(talven.work, "line"))
    try:
        line.put_in(answering=True)
        line.map()
        talven.store("ProbePort", 1)
        talven.store("portNumber", serial_ports().index("COM41"))
        talven.start()
        receipts = 0
        for round_ in range(rounds):
            case = "pulled-%d" % round_
            line.pull_out()
            line.put_in(answering=False)
            talven.drop("ID;" + case + "\r\n" + BATCH)
            await_true(line.held_by_talven, "the probe's port open in " + case, talven)
            line.pull_out()
            await_true(lambda: case in talven.history() and talven.result().get("Id") == case,
                       "the answer of " + case, talven)
            fields = talven.history()[case]
            expect(case, "the number of answers", len(fields), 1)
            result = talven.result()
            for key, value in (("Status", "stopped"), ("Documents", "0"), ("OpenDocument", "no"), ("Message", "")):
                expect(case, key, result.get(key), value)
            expect(case, "the receipts on the roll", talven.roll().count("Нулевой чек"), receipts)

            case = "put-back-%d" % round_
            line.put_in(answering=True)
            fields, result = send(talven, case)
            for key, value in (("Status", "printed"), ("Documents", "1")):
                expect(case, key, result.get(key), value)
            receipts += 1
            expect(case, "the receipts on the roll", talven.roll().count("Нулевой чек"), receipts)
            # A box of the pulled line's batch would still be open: the batch after it ran inside it.
            found, box = talven.window_probe("box")
            if found:
                fail("%s: an error box: %s" % (case, box))
        talven.close()
    finally:
        talven.clean_up()
        line.pull_out()
        line.unmap()
    print("%d lines pulled out during the probe, each a device not found; every batch after one printed" % rounds,
          flush=True)


main()
