#!/usr/bin/env python3
"""talven.exe under Wine on the virtual printer, closed while a batch runs:

- logged off in the middle of a batch of 20,000 X reports (the probe off): the window answers the
  log-off's messages at once, the clock moves while the batch runs, the batch stops at a line's end
  before its last line and is answered once, as interrupted by the session's end, and the roll holds
  whole documents only, as many as the answer says;
- logged off, twice, while an X report's first probe listens on COM41 (the probe on), and closed with
  its Exit the same way: the report's second probe still finds its port in the window, so the report
  prints; after the log-off the batch stops at that line's end, after Exit it runs to its end; the
  program ends once the batch has.

    closing_during_a_batch.py BUILD_FOLDER      (WINEPREFIX names the tests' prefix; on a virtual X server)
"""
import os
import re
import sys

sys.dont_write_bytecode = True  # no compiled copy of the shared parts left in the source tree
from program_under_wine import Talven, await_true, fail, serial_ports  # noqa: E402
from socat_line import Line  # noqa: E402

REPORTS = 20000
SESSION_END = "Пакет прерван: сеанс пользователя завершается."


def expect(case, what, actual, expected):
    if actual != expected:
        fail("%s: %s is %r, not %r" % (case, what, actual, expected))


def clock(talven):
    """Label1's text, the clock, as the window probe reads it: the label at 8, 8."""
    found, controls = talven.window_probe("main")
    for line in controls.splitlines() if found else []:
        parts = line.split(" ", 6)
        if parts[:4] == ["control", "Static", "8", "8"]:
            return parts[6] if len(parts) > 6 else ""
    return None


def documents_on_the_roll(talven):
    """The roll's documents, each from its rule of '=' on; every one must end with its number."""
    documents = re.split(r"^=+\n", talven.roll(), flags=re.M)[1:]
    for document in documents:
        if not re.search(r"Док \d+\n$", document):
            fail("a document cut short on the roll: %r" % document[-200:])
    return documents


def reports_on_the_roll(talven):
    return len([document for document in documents_on_the_roll(talven) if "X-ОТЧЕТ" in document])


def log_off(talven, case):
    found, answers = talven.window_probe("endsession")
    expect(case, "the window probe found the window", found, True)
    expect(case, "the log-off's answers", answers.splitlines(), ["queryendsession 1", "endsession answered"])


def the_answer(talven, case):
    """The batch's only answer, once TALVEN has ended: the history's fields and the result file."""
    talven.process.wait()
    talven.process = None
    lines = talven.history().get(case, [])
    expect(case, "the batch's answers in the history", len(lines), 1)
    result = talven.result()
    expect(case, "the result file's batch", result.get("Id"), case)
    return lines[0], result


def long_batch(talven):
    case = "long"
    talven.start()
    await_true(lambda: clock(talven), "the window's clock", talven)
    talven.drop("ID;long\r\n" + "X;1\r\n" * REPORTS)
    await_true(lambda: not os.path.exists(talven.flag_file) and "X-ОТЧЕТ" in talven.roll(),
               "the first report of the batch", talven)
    # The clock moves while the batch runs: a tick got through between its lines.
    shown = clock(talven)
    await_true(lambda: clock(talven) not in (shown, None) or case in talven.history(), "the clock to move", talven)
    if case in talven.history():
        fail("the batch ended before the clock moved: %s" % talven.history()[case])
    log_off(talven, case)
    fields, result = the_answer(talven, case)
    expect(case, "the history's status and message", (fields[1], fields[6]), ("interrupted", SESSION_END))
    for key, value in (("Status", "interrupted"), ("Message", SESSION_END), ("OpenDocument", "no")):
        expect(case, "Check.out's " + key, result.get(key), value)
    line = int(result["Line"])
    # The ID line, then one report a line: the batch stopped at the end of the line it had begun.
    if not 2 <= line < REPORTS + 1:
        fail("the batch stopped at line %d" % line)
    expect(case, "the lines run", result.get("Lines"), str(line))
    expect(case, "the reports on the roll", reports_on_the_roll(talven), line - 1)
    expect(case, "the documents the answer counts", result.get("Documents"), str(line - 1))

    # Told once: the next start finds nothing to recover, and the next batch runs.
    talven.start()
    talven.drop("ID;after\r\nX;1\r\n")
    await_true(lambda: "after" in talven.history(), "the answer of the batch after the log-off", talven)
    expect(case, "the answers after the restart", len(talven.history()[case]), 1)
    expect(case, "the reports on the roll after the restart", reports_on_the_roll(talven), line)
    found, box = talven.window_probe("box")
    if found:
        fail("%s: an error box after the restart: %s" % (case, box))
    talven.close()
    return line


def during_the_probe(talven, line, case, close):
    """An X report with the probe on: its first probe listens to a silent device when the program is
    closed; then the device answers, to that probe and to the report's second one."""
    reports = reports_on_the_roll(talven)
    line.put_in(answering=False)
    talven.start()
    await_true(lambda: clock(talven), "the window's clock", talven)
    talven.drop("ID;" + case + "\r\nX;1\r\nX;1\r\n")
    await_true(line.held_by_talven, "the first probe's port open in " + case, talven)
    close()
    line.start_answering()
    fields, result = the_answer(talven, case)
    line.pull_out()
    return fields, result, reports_on_the_roll(talven) - reports


def main():
    build = os.path.realpath(sys.argv[1])
    talven = Talven(build, os.path.join(build, "closing-during-a-batch"))
    talven.prepare()
    line = Line(os.path.join(talven.work, "line"))
    try:
        talven.write_printer_settings("")
        stopped_at = long_batch(talven)

        line.put_in(answering=False)
        line.map()
        line.pull_out()
        talven.store("ProbePort", 1)
        talven.store("portNumber", serial_ports().index("COM41"))

        case = "log-off-in-the-probe"
        fields, result, printed = during_the_probe(talven, line, case, lambda: [log_off(talven, case) for _ in "12"])
        for key, value in (("Status", "interrupted"), ("Message", SESSION_END), ("Line", "2"), ("Documents", "1")):
            expect(case, key, result.get(key), value)
        expect(case, "the reports printed", printed, 1)

        case = "exit-in-the-probe"
        fields, result, printed = during_the_probe(talven, line, case, lambda: talven.window_probe("close"))
        for key, value in (("Status", "printed"), ("Documents", "2")):
            expect(case, key, result.get(key), value)
        expect(case, "the reports printed", printed, 2)
    finally:
        talven.clean_up()
        line.pull_out()
        line.unmap()
    print("logged off at line %d of %d: answered at once, told once as interrupted, the roll whole; closed "
          "during a probe, the batch kept its window" % (stopped_at, REPORTS + 1), flush=True)


main()
