#!/usr/bin/env python3
"""talven.exe under Wine on the virtual printer, registered as the installer does: what the writer is
told of each kind of batch, in the result file, the history and the error box, against what reached
the printer's roll.

    batch_outcomes.py BUILD_FOLDER      (WINEPREFIX names the tests' prefix; on a virtual X server)

Each case starts TALVEN, sends one batch and ends TALVEN once the batch is told: a receipt that prints;
a bad value on the last line, which prints nothing; the driver failing its session's close after the
receipt printed; a driver that finds no printer; a directory in the result file's place; a history
grown to 3 GiB; a payment the printer refuses with its code.
"""
import os
import sys

sys.dont_write_bytecode = True  # no compiled copy of the shared part left in the source tree
from program_under_wine import Talven, await_true, fail, read  # noqa: E402

RECEIPT = "S;1;Хлеб ржаной;2;45,50;шт;1;1;4601234567890\r\nT;1;0;200\r\n"
HUGE = 3 << 30


def receipts(talven):
    return talven.roll().count("\nИТОГ")


def peak_resident_kib(talven):
    for line in read("/proc/%d/status" % talven.process.pid).decode().splitlines():
        if line.startswith("VmHWM:"):
            return int(line.split()[1])
    fail("no peak memory for TALVEN's process")


def expect(case, what, actual, expected):
    if actual != expected:
        fail("%s: %s is %r, not %r" % (case, what, actual, expected))


def run(talven, case, batch_id, commands, printer_settings="", result_file=True):
    """Sends one batch to a freshly started TALVEN; gives its history fields and result file once both
    are written, and the error box's text when a box is expected (None: none awaited)."""
    talven.write_printer_settings(printer_settings)
    talven.start()
    talven.drop("ID;" + batch_id + "\r\n" + commands)
    await_true(lambda: batch_id in talven.history(), "the answer of " + case, talven)
    if result_file:
        await_true(lambda: talven.result().get("Id") == batch_id, "the result file of " + case, talven)
    fields = talven.history()[batch_id]
    expect(case, "the number of answers", len(fields), 1)
    return fields[0], talven.result() if result_file else {}


def box_of(talven, case):
    await_true(lambda: talven.window_probe("box")[0], "the error box of " + case, talven)
    return talven.window_probe("box")[1]


def main():
    build = os.path.realpath(sys.argv[1])
    talven = Talven(build, os.path.join(build, "batch-outcomes"))
    talven.prepare()
    try:
        case = "a receipt"
        fields, result = run(talven, case, "sale-1", RECEIPT)
        for key, value in (("Status", "printed"), ("Line", "0"), ("Documents", "1"), ("OpenDocument", "no"),
                           ("Lines", "3")):
            expect(case, key, result.get(key), value)
        expect(case, "the history's status and documents", (fields[1], fields[7]), ("printed", "1"))
        expect(case, "the receipts on the roll", receipts(talven), 1)
        exit_status, lines = talven.ask("--outcome", "sale-1")
        expect(case, "--outcome's exit status", exit_status, 0)
        expect(case, "--outcome's status", "Status=printed" in lines and "Id=sale-1" in lines, True)
        talven.kill()

        case = "a bad value on the last line"
        calls = talven.printer_calls()
        fields, result = run(talven, case, "bad-last", RECEIPT + "I;1;12,5x\r\n")
        for key, value in (("Status", "failed"), ("Line", "4"), ("Documents", "0"), ("OpenDocument", "no")):
            expect(case, key, result.get(key), value)
        expect(case, "the box shows the message", result["Message"] in box_of(talven, case), True)
        expect(case, "the printer's calls", talven.printer_calls(), calls)
        talven.kill()

        case = "the session's close failing after the receipt"
        fields, result = run(talven, case, "close-fails", RECEIPT, "[ExceptionOn]\nCloseFP=Нет связи\n")
        for key, value in (("Status", "failed"), ("Documents", "1"), ("OpenDocument", "no")):
            expect(case, key, result.get(key), value)
        expect(case, "the box", "box Нет связи." in box_of(talven, case).splitlines(), True)
        expect(case, "the receipts on the roll", receipts(talven), 2)
        talven.kill()

        case = "a driver that finds no printer"
        fields, result = run(talven, case, "not-found", RECEIPT, "[Faults]\nFindFP=3\n")
        for key, value in (("Status", "stopped"), ("Documents", "0"), ("OpenDocument", "no")):
            expect(case, key, result.get(key), value)
        expect(case, "the box", "box Драйвер не нашёл кассу." in box_of(talven, case).splitlines(), True)
        expect(case, "the receipts on the roll", receipts(talven), 2)
        talven.kill()

        case = "a directory in the result file's place"
        os.remove(talven.result_file)
        os.mkdir(talven.result_file)
        fields, _ = run(talven, case, "no-result-file", RECEIPT, result_file=False)
        expect(case, "the history's status and documents", (fields[1], fields[7]), ("printed", "1"))
        box = box_of(talven, case)
        expect(case, "the box names the file and the outcome",
               "Итог пакета не записан" in box and "Итог: printed, закрыто документов: 1." in box, True)
        expect(case, "the receipts on the roll", receipts(talven), 3)
        expect(case, "temporary result files left",
               [name for name in os.listdir(talven.exchange) if name.startswith("Check.out.")], [])
        talven.kill()
        os.rmdir(talven.result_file)

        case = "a history of 3 GiB"
        talven.write_printer_settings("")
        talven.start()
        talven.drop("ID;before-huge\r\n" + RECEIPT)
        await_true(lambda: "before-huge" in talven.history(), "the answer before the history grew", talven)
        # Told everywhere (the journal is emptied last), so that the history grows between two batches.
        await_true(lambda: os.path.getsize(talven.batch_journal) == 0, "the first batch told", talven)
        peak = peak_resident_kib(talven)
        os.truncate(talven.history_path, HUGE)
        talven.drop("ID;after-huge\r\n" + RECEIPT)
        # The history is read only once it is small again.
        await_true(lambda: os.path.getsize(talven.history_path) < HUGE and "after-huge" in talven.history(),
                   "the answer after the history grew", talven)
        growth = peak_resident_kib(talven) - peak
        if growth >= 64 * 1024:
            fail("%s: the peak memory grew by %d KiB" % (case, growth))
        lines = read(talven.history_path).decode("utf-8").splitlines()
        expect(case, "the history's lines", [line.split("\t")[9] for line in lines], ["after-huge"])
        exit_status, _ = talven.ask("--outcome", "after-huge")
        expect(case, "--outcome's exit status", exit_status, 0)
        talven.kill()

        case = "a payment refused with the printer's code"
        fields, result = run(talven, case, "refused", RECEIPT, "[IdLastErrAfter]\nOplata=23\n")
        for key, value in (("Status", "failed"), ("PrinterError", "23"), ("Documents", "0"),
                           ("OpenDocument", "yes")):
            expect(case, key, result.get(key), value)
        expect(case, "the box shows the code", "(ошибка 23)" in box_of(talven, case), True)
        talven.kill()
    finally:
        talven.clean_up()
    print("every outcome told as printed", flush=True)


main()
