"""The serial line of the Windows tests that pull it out: socat's pseudo-terminal pair, COM41 mapped to
the link of its near end, so that a line put back (a new pair behind the same links) is COM41 again
without restarting the prefix. Its far end is a device the test drives: silent, or a fiscal printer at
rest that says something every half second."""
import os
import signal
import subprocess
import threading

from program_under_wine import ENVIRONMENT, await_true, wine


class Line:
    """The pseudo-terminal pair behind COM41: put in, pulled out, put back."""

    def __init__(self, folder):
        self.folder = folder
        self.near = os.path.join(folder, "tty-a")
        self.far = os.path.join(folder, "tty-b")
        self.socat = None
        self.device = None
        self.stop_device = threading.Event()

    def map(self):
        """COM41 is the near end's link; the prefix reads its ports when it starts."""
        wine("reg", "add", r"HKLM\Software\Wine\Ports", "/v", "COM41", "/d", self.near, "/f")
        subprocess.run(["wineserver", "-k"], env=ENVIRONMENT, check=False)
        subprocess.run(["wineserver", "-w"], env=ENVIRONMENT, check=False)

    def unmap(self):
        wine("reg", "delete", r"HKLM\Software\Wine\Ports", "/v", "COM41", "/f", check=False)

    def put_in(self, answering):
        os.makedirs(self.folder, exist_ok=True)
        for link in (self.near, self.far):
            if os.path.lexists(link):
                os.remove(link)
        self.socat = subprocess.Popen(["socat", "pty,raw,echo=0,link=" + self.near, "pty,raw,echo=0,link=" + self.far],
                                      stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                      start_new_session=True)
        await_true(lambda: os.path.exists(self.near) and os.path.exists(self.far), "socat's line", seconds=10)
        if answering:
            self.start_answering()

    def start_answering(self):
        self.stop_device.clear()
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

