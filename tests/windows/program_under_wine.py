"""What the tests that run talven.exe under Wine on the virtual printer share: the program started by
the loader of its width, its exchange folder, its settings, its history and the printer's files in the
tests' prefix (WINEPREFIX), and the window probe."""
import os
import pwd
import re
import shutil
import signal
import struct
import subprocess
import sys
import time

SETTINGS = r"HKCU\Software\CoolTrayIcon\TALVEN"
ENVIRONMENT = dict(os.environ, WINEDEBUG="-all")


def fail(message):
    print("FAIL " + message, flush=True)
    sys.exit(1)


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def wine(*arguments, check=True):
    return subprocess.run(["wine", *arguments], env=ENVIRONMENT, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          check=check)


def read(path):
    try:
        with open(path, "rb") as file:
            return file.read()
    except FileNotFoundError:
        return b""


def is_64_bit(path):
    with open(path, "rb") as image:
        header = image.read(4096)
    pe = struct.unpack_from("<I", header, 0x3C)[0]
    return struct.unpack_from("<H", header, pe + 4)[0] == 0x8664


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


def serial_ports():
    """The COM names as TALVEN lists them: the system's serial device map, sorted."""
    listing = wine("reg", "query", r"HKLM\HARDWARE\DEVICEMAP\SERIALCOMM").stdout.decode("utf-8", "replace")
    return sorted(re.findall(r"REG_SZ\s+(COM\d+)", listing))


class Talven:
    """talven.exe of a build folder, its files in the prefix, and a work folder of the test's own."""

    def __init__(self, build, work):
        self.build = build
        self.work = work
        self.program = os.path.join(build, "bin", "talven.exe")
        # The loader of the program's own width runs it in its own process, so that a kill reaches the
        # program itself (the generic "wine" would run it as a child of start.exe).
        self.loader = "/usr/lib/wine/wine64" if is_64_bit(self.program) else "/usr/lib/wine/wine"
        self.adapter = windows_path(os.path.join(build, "bin", "adapter-virtual-printer", "talven-com-adapter.dll"))
        profile = os.path.join(os.environ["WINEPREFIX"], "drive_c", "users", pwd.getpwuid(os.getuid()).pw_name,
                               "AppData")
        self.user_data = os.path.join(profile, "Local", "talven")
        self.user_config = os.path.join(profile, "Roaming", "talven")
        self.history_path = os.path.join(self.user_data, "history.log")
        self.batch_journal = os.path.join(self.user_data, "batch-journal")
        self.printer_journal = os.path.join(self.user_data, "emulator", "journal.jsonl")
        self.roll_path = os.path.join(self.user_data, "emulator", "roll.txt")
        self.exchange = os.path.join(work, "exchange")
        self.flag_file = os.path.join(self.exchange, "beg-prn.fl")
        self.result_file = os.path.join(self.exchange, "Check.out")
        self.process = None
        self.starts = 0
        self.output = None

    def prepare(self):
        """A clean work folder, history and virtual printer; the virtual printer registered for the
        machine, as the all-users installer does (Wine looks classes up there only), over whatever
        server an earlier test registered under the ProgID; the settings of the test's exchange folder,
        the result file on and the probe off."""
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.exchange)
        shutil.rmtree(self.user_data, ignore_errors=True)
        shutil.rmtree(self.user_config, ignore_errors=True)
        for root in ("HKCU", "HKLM"):
            wine("reg", "delete", root + r"\Software\Classes\VELDRIX.TALVEN", "/f", check=False)
        wine("regsvr32", "/s", "/n", "/i:machine:VELDRIX.TALVEN", self.adapter)
        wine("reg", "delete", SETTINGS, "/f", check=False)
        self.store("OpenFile0", windows_path(self.exchange))
        self.store("ResultFile", 1)
        self.store("ProbePort", 0)

    def clean_up(self):
        if self.running():
            self.kill()
        wine("regsvr32", "/s", "/u", "/n", "/i:machine:VELDRIX.TALVEN", self.adapter, check=False)
        wine("reg", "delete", SETTINGS, "/f", check=False)

    def store(self, name, value):
        wine("reg", "add", SETTINGS, "/v", name, "/d", str(value), "/f")

    def write_printer_settings(self, text):
        os.makedirs(self.user_config, exist_ok=True)
        with open(os.path.join(self.user_config, "emulator.ini"), "wb") as ini:
            ini.write(text.encode("utf-8"))

    def start(self):
        self.starts += 1
        self.output = os.path.join(self.work, "talven-%d.out" % self.starts)
        with open(self.output, "wb") as output:
            self.process = subprocess.Popen([self.loader, self.program], env=ENVIRONMENT, stdout=output,
                                            stderr=output, stdin=subprocess.DEVNULL)

    def check(self):
        if self.process.poll() is not None:
            fail("TALVEN ended by itself with exit status %d: %s" % (self.process.returncode, read(self.output)))

    def running(self):
        return self.process is not None and self.process.poll() is None

    def kill(self):
        self.process.send_signal(signal.SIGKILL)
        self.process.wait()
        self.process = None

    def close(self):
        """Closes the window as its close button does: the closing steps run, the program ends."""
        await_true(lambda: self.window_probe("main")[0], "the window", self)
        self.window_probe("close")
        self.process.wait()
        self.process = None

    def ask(self, *arguments):
        """talven.exe started with arguments beside the running one: its exit status and output lines."""
        answer = subprocess.run([self.loader, self.program, *arguments], env=ENVIRONMENT, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL)
        return answer.returncode, answer.stdout.decode("utf-8").splitlines()

    def drop(self, text):
        """The writer's batch: the command file in Windows-1251, then the flag file."""
        with open(os.path.join(self.exchange, "Check.inp"), "wb") as command_file:
            command_file.write(text.encode("cp1251"))
        open(self.flag_file, "wb").close()

    def history(self):
        """The history's lines by the writer's batch id."""
        lines = {}
        for line in read(self.history_path).decode("utf-8").splitlines():
            fields = line.split("\t")
            if len(fields) == 11 and fields[9]:
                lines.setdefault(fields[9], []).append(fields)
        return lines

    def result(self):
        """Check.out's keys and values (in the command file's encoding)."""
        lines = read(self.result_file).decode("cp1251").splitlines()
        return dict(line.split("=", 1) for line in lines if "=" in line)

    def printer_calls(self):
        return read(self.printer_journal).count(b"\n")

    def roll(self):
        return read(self.roll_path).decode("utf-8")

    def window_probe(self, *arguments):
        """The window probe's look (see window_probe_win32.cpp): whether it found its window, and what
        it printed."""
        out = os.path.join(self.work, "probe.out")
        if os.path.exists(out):
            os.remove(out)
        result = wine(os.path.join(self.build, "bin", "window_probe.exe"), arguments[0], windows_path(out),
                      *arguments[1:], check=False)
        return result.returncode == 0, read(out).decode("utf-8", "replace")
