#!/usr/bin/env python3
"""talven.exe killed again and again under Wine, as a power cut or the task manager would end it, with
the virtual printer registered as the installer does: every batch whose flag file was claimed gets
exactly one answer in the history, and the answers agree with the printer's roll.

    kill_loop.py BUILD_FOLDER KILLS PROBE_KILLS SEED      (WINEPREFIX names the tests' prefix)

KILLS kills with the probe off, then PROBE_KILLS with the probe on, on COM41 of a serial line whose far
end answers. Each kill falls after a count of the printer's calls drawn from SEED, so a run can be
repeated; a count past the batch's last call kills it while it tells its outcome, and every tenth kill
waits for the result file's temporary copy. A batch killed while its result file was written is told
as it ended; the batch after the last kill prints with the probe on, and `talven.exe --outcome` tells
the answers while TALVEN runs.
Runs on a virtual X server; it takes the prefix's virtual printer, history and TALVEN settings for its
own and registers the virtual printer for the machine while it runs.
"""
import os
import random
import subprocess
import sys
import threading
import time

sys.dont_write_bytecode = True  # no compiled copy of the shared part left in the source tree
from program_under_wine import ENVIRONMENT, Talven, await_true, fail, read, serial_ports

# Two zero receipts and an X report: about 30 calls of the printer.
COMMANDS = "N;1\r\nN;1\r\nX;1\r\n"
MOST_CALLS_BEFORE_KILL = 34


def device_answering(stop, tty):
    """The serial line's far end: says something every half second, as a fiscal printer idles."""
    with open(tty, "wb", buffering=0) as line:
        while not stop.wait(0.5):
            line.write(b"\x06")


def result_being_written(talven):
    return any(name.startswith("Check.out.tmp") for name in os.listdir(talven.exchange))


def run_kills(talven, draw, count, first, claimed):
    """Kills at drawn counts of the printer's calls; every tenth while the result file is written, if
    the loop sees its temporary file in time (looked for without a pause: it lives for milliseconds).
    Gives the batches whose kill caught the result file's write."""
    in_result_write = []
    for kill in range(first, first + count):
        if not talven.running():
            talven.start()
        # A batch the kill caught before its claim runs now, as the writer waits for it.
        taken = (lambda: not os.path.exists(talven.flag_file), "the flag file of batch %d to be taken" % kill, talven)
        await_true(*taken)
        batch = "kill-%d" % kill
        before = talven.printer_calls()
        answers = os.path.getsize(talven.history_path) if os.path.exists(talven.history_path) else 0
        talven.drop("ID;" + batch + "\r\n" + COMMANDS)
        claimed.append(batch)
        if kill % 10 == 9:
            # Claimed only after the start's recovery removed what an earlier kill left of a result file.
            await_true(*taken)
            deadline = time.monotonic() + 120
            while not result_being_written(talven) and read(talven.history_path)[answers:].find(batch.encode()) < 0:
                talven.check()
                if time.monotonic() > deadline:
                    fail("gave up waiting for the answer of batch " + batch)
            talven.kill()
            if result_being_written(talven):
                in_result_write.append(batch)
            continue
        calls = draw.randint(0, MOST_CALLS_BEFORE_KILL)
        await_true(lambda: talven.printer_calls() >= before + calls or batch in talven.history(),
                   "call %d of batch %d" % (calls, kill), talven)
        talven.kill()
    return in_result_write


def main():
    build = os.path.realpath(sys.argv[1])
    kills, probe_kills, seed = (int(value) for value in sys.argv[2:5])
    here = os.path.dirname(os.path.realpath(__file__))
    talven = Talven(build, os.path.join(build, "kill-loop"))
    talven.prepare()
    line = os.path.join(talven.work, "line")
    subprocess.run([os.path.join(here, "serial_line.sh"), line, "up"], env=ENVIRONMENT, check=True)
    stop_device = threading.Event()
    threading.Thread(target=device_answering, args=(stop_device, os.path.join(line, "tty-b")), daemon=True).start()
    try:
        draw = random.Random(seed)
        claimed = []
        in_result_write = run_kills(talven, draw, kills, 0, claimed)

        # The probe on, on the line's near end (a batch printed with it shows the port was right).
        talven.store("ProbePort", 1)
        talven.store("portNumber", serial_ports().index("COM41"))
        in_result_write += run_kills(talven, draw, probe_kills, kills, claimed)

        # The last batch, if the kill came before its claim, runs now; then one batch runs to its end.
        talven.start()
        await_true(lambda: claimed[-1] in talven.history(), "the answer of batch %s" % claimed[-1], talven)
        claimed.append("last")
        talven.drop("ID;last\r\n" + COMMANDS)
        await_true(lambda: "last" in talven.history(), "the last batch's answer", talven)
        # The writer asks for outcomes while TALVEN runs.
        interrupted = next(batch for batch, lines in talven.history().items() if lines[0][1] == "interrupted")
        for batch, status, expected in (("last", 0, ["Status=printed", "Documents=3", "Id=last"]),
                                        (interrupted, 0, ["Status=interrupted", "Id=" + interrupted]),
                                        ("never-sent", 1, [])):
            exit_status, lines = talven.ask("--outcome", batch)
            if exit_status != status or not all(line in lines for line in expected):
                fail("--outcome %s: exit %d, %s" % (batch, exit_status, lines))
        talven.close()
    finally:
        talven.clean_up()
        stop_device.set()
        subprocess.run([os.path.join(here, "serial_line.sh"), line, "down"], env=ENVIRONMENT, check=False)

    answers = talven.history()
    documents = 0
    in_doubt = 0
    statuses = {}
    for batch in claimed:
        lines = answers.get(batch, [])
        if len(lines) != 1:
            fail("batch %s has %d answers: %s" % (batch, len(lines), lines))
        fields = lines[0]
        if fields[1] not in ("printed", "interrupted"):
            fail("batch %s: %s" % (batch, "|".join(fields)))
        statuses[fields[1]] = statuses.get(fields[1], 0) + 1
        documents += int(fields[7])
        in_doubt += fields[8] == "unknown"
    if len(answers) != len(claimed):
        fail("answers for batches never sent: %s" % sorted(set(answers) - set(claimed)))
    # Only a document whose closing call the kill caught may be on the roll besides those counted; a
    # receipt left open is not (one annulled later shows as annulled, never as a zero receipt).
    roll = talven.roll()
    printed = roll.count("Нулевой чек") - roll.count("ЧЕК АННУЛИРОВАН") + roll.count("X-ОТЧЕТ")
    if not documents <= printed <= documents + in_doubt:
        fail("%d documents on the roll, the answers say %d closed and %d in doubt" % (printed, documents, in_doubt))
    leftovers = [name for name in os.listdir(talven.exchange) if name.startswith("Check.out.")]
    if leftovers:
        fail("temporary result files left: %s" % leftovers)
    # Killed after the batch ended: told as it ended at the next start.
    for batch in in_result_write:
        if answers[batch][0][1] != "printed" or answers[batch][0][7] != "3":
            fail("batch %s, killed while its result file was written: %s" % (batch, "|".join(answers[batch][0])))
    if answers["last"][0][1] != "printed":
        fail("the batch after the kills: " + "|".join(answers["last"][0]))
    result = talven.result()
    if result.get("Id") != "last" or result.get("Status") != "printed":
        fail("the result file is not the last batch's: %s" % result)
    print("%d kills (%d while the result file was written), %d starts: %s; %d documents on the roll; every claimed "
          "batch answered once" % (kills + probe_kills, len(in_result_write), talven.starts, statuses, printed),
          flush=True)


main()
