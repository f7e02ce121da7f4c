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
import pwd
import re
import random
import shutil
import signal
import struct
import subprocess
import sys
import threading
import time

build = os.path.realpath(sys.argv[1])
kills, probe_kills, seed = (int(value) for value in sys.argv[2:5])
prefix = os.environ["WINEPREFIX"]
here = os.path.dirname(os.path.realpath(__file__))
work = os.path.join(build, "kill-loop")
exchange = os.path.join(work, "exchange")
flag_file = os.path.join(exchange, "beg-prn.fl")
program = os.path.join(build, "bin", "talven.exe")
adapter = os.path.join(build, "bin", "adapter-virtual-printer", "talven-com-adapter.dll")
user_data = os.path.join(prefix, "drive_c", "users", pwd.getpwuid(os.getuid()).pw_name, "AppData", "Local", "talven")
history_path = os.path.join(user_data, "history.log")
printer_journal = os.path.join(user_data, "emulator", "journal.jsonl")
roll_path = os.path.join(user_data, "emulator", "roll.txt")
settings = r"HKCU\Software\CoolTrayIcon\TALVEN"
environment = dict(os.environ, WINEDEBUG="-all")
# Two zero receipts and an X report: about 30 calls of the printer.
commands = "N;1\r\nN;1\r\nX;1\r\n"
most_calls_before_kill = 34


def fail(message):
    print("FAIL " + message, flush=True)
    sys.exit(1)


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def wine(*arguments, check=True):
    return subprocess.run(["wine", *arguments], env=environment, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          check=check)


def is_64_bit(path):
    with open(path, "rb") as image:
        header = image.read(4096)
    pe = struct.unpack_from("<I", header, 0x3C)[0]
    return struct.unpack_from("<H", header, pe + 4)[0] == 0x8664


# The loader of the program's own width runs it in its own process, so that a kill reaches the program
# itself (the generic "wine" would run it as a child of start.exe).
loader = "/usr/lib/wine/wine64" if is_64_bit(program) else "/usr/lib/wine/wine"


def store(name, value):
    wine("reg", "add", settings, "/v", name, "/d", str(value), "/f")


def read(path):
    try:
        with open(path, "rb") as file:
            return file.read()
    except FileNotFoundError:
        return b""


def history():
    """The history's lines by the writer's batch id."""
    lines = {}
    for line in read(history_path).decode("utf-8").splitlines():
        fields = line.split("\t")
        if len(fields) == 11 and fields[9]:
            lines.setdefault(fields[9], []).append(fields)
    return lines


def printer_calls():
    return read(printer_journal).count(b"\n")


def await_true(condition, what, talven=None, seconds=120):
    """Looks again every few milliseconds; the limit only ends a run that went wrong. With talven, a
    TALVEN that ends by itself meanwhile ends the run."""
    deadline = time.monotonic() + seconds
    while not condition():
        if talven is not None:
            talven.check()
        if time.monotonic() > deadline:
            fail("gave up waiting for " + what)
        time.sleep(0.002)


class Talven:
    def __init__(self):
        self.process = None
        self.starts = 0

    def start(self):
        self.starts += 1
        self.output = os.path.join(work, "talven-%d.out" % self.starts)
        output = open(self.output, "wb")
        self.process = subprocess.Popen([loader, program], env=environment, stdout=output, stderr=output,
                                        stdin=subprocess.DEVNULL)
        output.close()

    def check(self):
        if self.process.poll() is not None:
            fail("TALVEN ended by itself with exit status %d: %s" % (self.process.returncode, read(self.output)))

    def running(self):
        return self.process is not None and self.process.poll() is None

    def kill(self):
        self.process.send_signal(signal.SIGKILL)
        self.process.wait()
        self.process = None


def drop(text):
    with open(os.path.join(exchange, "Check.inp"), "wb") as command_file:
        command_file.write(text.encode("ascii"))
    open(flag_file, "wb").close()


def window_probe(*arguments):
    out = os.path.join(work, "probe.out")
    result = wine(os.path.join(build, "bin", "window_probe.exe"), arguments[0], windows_path(out), *arguments[1:],
                  check=False)
    return result.returncode == 0, read(out).decode("utf-8", "replace")


def serial_ports():
    """The COM names as TALVEN lists them: the system's serial device map, sorted."""
    listing = wine("reg", "query", r"HKLM\HARDWARE\DEVICEMAP\SERIALCOMM").stdout.decode("utf-8", "replace")
    return sorted(re.findall(r"REG_SZ\s+(COM\d+)", listing))


def device_answering(stop, tty):
    """The serial line's far end: says something every half second, as a fiscal printer idles."""
    with open(tty, "wb", buffering=0) as line:
        while not stop.wait(0.5):
            line.write(b"\x06")


def result_being_written():
    return any(name.startswith("Check.out.tmp") for name in os.listdir(exchange))


def run_kills(talven, draw, count, first, claimed):
    """Kills at drawn counts of the printer's calls; every tenth while the result file is written, if
    the loop sees its temporary file in time (looked for without a pause: it lives for milliseconds).
    Gives the batches whose kill caught the result file's write."""
    in_result_write = []
    for kill in range(first, first + count):
        if not talven.running():
            talven.start()
        # A batch the kill caught before its claim runs now, as the writer waits for it.
        await_true(lambda: not os.path.exists(flag_file), "the flag file of batch %d to be taken" % kill, talven)
        batch = "kill-%d" % kill
        before = printer_calls()
        answers = os.stat(history_path).st_size if os.path.exists(history_path) else 0
        drop("ID;" + batch + "\r\n" + commands)
        claimed.append(batch)
        if kill % 10 == 9:
            # Claimed only after the start's recovery removed what an earlier kill left of a result file.
            await_true(lambda: not os.path.exists(flag_file), "the flag file of batch %d to be taken" % kill, talven)
            deadline = time.monotonic() + 120
            while not result_being_written() and read(history_path)[answers:].find(batch.encode()) < 0:
                talven.check()
                if time.monotonic() > deadline:
                    fail("gave up waiting for the answer of batch " + batch)
            talven.kill()
            if result_being_written():
                in_result_write.append(batch)
            continue
        calls = draw.randint(0, most_calls_before_kill)
        await_true(lambda: printer_calls() >= before + calls or batch in history(),
                   "call %d of batch %d" % (calls, kill), talven)
        talven.kill()
    return in_result_write


def main():
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(exchange)
    shutil.rmtree(user_data, ignore_errors=True)
    line = os.path.join(work, "line")
    subprocess.run([os.path.join(here, "serial_line.sh"), line, "up"], env=environment, check=True)
    stop_device = threading.Event()
    device = threading.Thread(target=device_answering, args=(stop_device, os.path.join(line, "tty-b")), daemon=True)
    device.start()
    # Registered for the machine, as the all-users installer does (Wine looks classes up there only),
    # over whatever server an earlier test registered under the ProgID.
    for root in ("HKCU", "HKLM"):
        wine("reg", "delete", root + r"\Software\Classes\VELDRIX.TALVEN", "/f", check=False)
    wine("regsvr32", "/s", "/n", "/i:machine:VELDRIX.TALVEN", windows_path(adapter))
    talven = Talven()
    try:
        wine("reg", "delete", settings, "/f", check=False)
        store("OpenFile0", windows_path(exchange))
        store("ResultFile", 1)
        store("ProbePort", 0)
        draw = random.Random(seed)
        claimed = []
        in_result_write = run_kills(talven, draw, kills, 0, claimed)

        # The probe on, on the line's near end (a batch printed with it shows the port was right).
        store("ProbePort", 1)
        store("portNumber", serial_ports().index("COM41"))
        in_result_write += run_kills(talven, draw, probe_kills, kills, claimed)

        # The last batch, if the kill came before its claim, runs now; then one batch runs to its end.
        talven.start()
        await_true(lambda: claimed[-1] in history(), "the answer of batch %s" % claimed[-1], talven)
        claimed.append("last")
        drop("ID;last\r\n" + commands)
        await_true(lambda: "last" in history(), "the last batch's answer", talven)
        # The writer asks for outcomes while TALVEN runs.
        interrupted = next(batch for batch, lines in history().items() if lines[0][1] == "interrupted")
        for batch, status, expected in (("last", 0, ["Status=printed", "Documents=3", "Id=last"]),
                                        (interrupted, 0, ["Status=interrupted", "Id=" + interrupted]),
                                        ("never-sent", 1, [])):
            answer = subprocess.run([loader, program, "--outcome", batch], env=environment, stdout=subprocess.PIPE,
                                    stderr=subprocess.DEVNULL)
            lines = answer.stdout.decode("utf-8").splitlines()
            if answer.returncode != status or not all(line in lines for line in expected):
                fail("--outcome %s: exit %d, %s" % (batch, answer.returncode, lines))
        await_true(lambda: window_probe("main")[0], "the window")
        window_probe("close")
        talven.process.wait()
        talven.process = None
    finally:
        if talven.running():
            talven.kill()
        stop_device.set()
        wine("regsvr32", "/s", "/u", "/n", "/i:machine:VELDRIX.TALVEN", windows_path(adapter), check=False)
        wine("reg", "delete", settings, "/f", check=False)
        subprocess.run([os.path.join(here, "serial_line.sh"), line, "down"], env=environment, check=False)

    answers = history()
    documents = 0
    open_documents = 0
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
        open_documents += fields[8] == "yes"
    if len(answers) != len(claimed):
        fail("answers for batches never sent: %s" % sorted(set(answers) - set(claimed)))
    # A document the kill caught between the printer's end and the journal's may be on the roll.
    roll = read(roll_path).decode("utf-8")
    printed = roll.count("Нулевой чек") + roll.count("X-ОТЧЕТ")
    if not documents <= printed <= documents + open_documents:
        fail("%d documents on the roll, the answers say %d closed and %d open" % (printed, documents, open_documents))
    leftovers = [name for name in os.listdir(exchange) if name.startswith("Check.out.")]
    if leftovers:
        fail("temporary result files left: %s" % leftovers)
    # Killed after the batch ended: told as it ended at the next start.
    for batch in in_result_write:
        if answers[batch][0][1] != "printed" or answers[batch][0][7] != "3":
            fail("batch %s, killed while its result file was written: %s" % (batch, "|".join(answers[batch][0])))
    if answers["last"][0][1] != "printed":
        fail("the batch after the kills: " + "|".join(answers["last"][0]))
    result = read(os.path.join(exchange, "Check.out")).decode("utf-8").splitlines()
    if "Id=last" not in result or "Status=printed" not in result:
        fail("the result file is not the last batch's: %s" % result)
    print("%d kills (%d while the result file was written), %d starts: %s; %d documents on the roll; every claimed "
          "batch answered once" % (kills + probe_kills, len(in_result_write), talven.starts, statuses, printed),
          flush=True)


main()
