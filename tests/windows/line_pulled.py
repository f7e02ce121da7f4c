#!/usr/bin/env python3
"""talven.exe under Wine with the probe on COM41, whose line is pulled out while the probe listens to a
silent device: each such batch is the probe's "device not found" (stopped, no error box), the port is
released, and the batch after it, on the line put back with a device that answers, prints.

    line_pulled.py BUILD_FOLDER ROUNDS      (WINEPREFIX names the tests' prefix; on a virtual X server)

The line is a pseudo-terminal pair made by socat, COM41 mapped to the link of its near end, so that a
line put back (a new pair behind the same links) is COM41 again without restarting the prefix. The
probe's port is open once a process other than socat holds the near end; the line is pulled then.
"""
import os
import signal
import subprocess
import sys
import threading

sys.dont_write_bytecode = True  # no compiled copy of the shared part left in the source tree
from program_under_wine import ENVIRONMENT, Talven, await_true, fail, serial_ports, wine  # noqa: E402

BATCH = "N;1\r\n"


def expect(case, what, actual, expected):
    if actual != expected:
        fail("%s: %s is %r, not %r" % (case, what, actual, expected))


class Line:
    """The pseudo-terminal pair behind COM41: put in, pulled out, put back."""

    def __init__(self, folder):
        self.folder = folder
        self.near = os.path.join(folder, "tty-a")
        self.far = os.path.join(folder, "tty-b")
        self.socat = None
        self.device = None
        self.stop_device = threading.Event()

    def put_in(self, answering):
        os.makedirs(self.folder, exist_ok=True)
        for link in (self.near, self.far):
            if os.path.lexists(link):
                os.remove(link)
        self.socat = subprocess.Popen(["socat", "pty,raw,echo=0,link=" + self.near, "pty,raw,echo=0,link=" + self.far],
                                      stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                      start_new_session=True)
        await_true(lambda: os.path.exists(self.near) and os.path.exists(self.far), "socat's line", seconds=10)
        self.stop_device.clear()
        if answering:
            self.device = threading.Thread(target=self.answer, daemon=True)
            self.device.start()

    def answer(self):
        """The far end of a fiscal printer at rest: a byte every half second."""
        with open(self.far, "wb", buffering=0) as far:
            while not self.stop_device.wait(0.5):
                far.write(b"\x06")

    def held_by_talven(self):
        """Whether a process other than socat holds the near end: the probe's port is open."""
        device = os.path.realpath(self.near)
        for pid in filter(str.isdigit, os.listdir("/proc")):
            if int(pid) == self.socat.pid:
                continue
            try:
                descriptors = os.listdir("/proc/%s/fd" % pid)
            except OSError:
                continue
            for descriptor in descriptors:
                try:
                    if os.readlink("/proc/%s/fd/%s" % (pid, descriptor)) == device:
                        return True
                except OSError:
                    pass
        return False

    def pull_out(self):
        self.stop_device.set()
        if self.device is not None:
            self.device.join()
            self.device = None
        if self.socat is not None:
            self.socat.send_signal(signal.SIGTERM)
            self.socat.wait()
            self.socat = None


def map_com41(line):
    """COM41 is the near end's link; the prefix reads its ports when it starts."""
    wine("reg", "add", r"HKLM\Software\Wine\Ports", "/v", "COM41", "/d", line.near, "/f")
    subprocess.run(["wineserver", "-k"], env=ENVIRONMENT, check=False)
    subprocess.run(["wineserver", "-w"], env=ENVIRONMENT, check=False)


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
        map_com41(line)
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
        wine("reg", "delete", r"HKLM\Software\Wine\Ports", "/v", "COM41", "/f", check=False)
    print("%d lines pulled out during the probe, each a device not found; every batch after one printed" % rounds,
          flush=True)


main()
