#!/usr/bin/env python3
"""TALVEN's idle, heap and latency measurements, and the report of every figure beside its floor.

Called by tools/perf.sh once it has built build/perf and run the benchmarks:

    perf_report.py BUILD WORK IDLE_SECONDS IDLE_TICK

BUILD is the build folder, WORK the run's temporary folder (holding the benchmarks' fast.json and
batch.json and the idle tick's log), IDLE_SECONDS how long the idle programs are watched, IDLE_TICK
the idle tick test's outcome (passed, failed or skipped).
"""
import ctypes, datetime, json, os, random, signal, statistics, struct, subprocess, sys, threading, time

build, work, idle_seconds, idle_tick = os.path.abspath(sys.argv[1]), sys.argv[2], int(sys.argv[3]), sys.argv[4]
quick = idle_seconds < 60
bin_dir = os.path.join(build, "bin")
children = []


def stop_all():
    for process in children:
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
    children.clear()


def fail(message):
    stop_all()
    sys.exit("perf: " + message)


def profile(name, exchange=False, port_number=None):
    """A profile of its own; with an exchange folder, TALVEN's settings point at it."""
    root = os.path.join(work, name)
    for folder in ("config/CoolTrayIcon", "data", "exchange"):
        os.makedirs(os.path.join(root, folder), exist_ok=True)
    if exchange:
        lines = ["[General]", "OpenFile0=" + os.path.join(root, "exchange"), "StartHidden=0"]
        if port_number is not None:
            lines.append("portNumber=%d" % port_number)
        path = os.path.join(root, "config/CoolTrayIcon/TALVEN.ini")
        with open(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w") as settings:
            settings.write("\n".join(lines) + "\n")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen",
               XDG_CONFIG_HOME=os.path.join(root, "config"), XDG_DATA_HOME=os.path.join(root, "data"))
    return root, env


def start(args, env, root, name):
    out = open(os.path.join(root, name + ".out"), "w")
    process = subprocess.Popen(args, env=env, stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, cwd=root)
    children.append(process)
    return process


def status(pid):
    values = {}
    with open("/proc/%d/status" % pid) as text:
        for line in text:
            key, _, value = line.partition(":")
            if value.strip().endswith("kB"):
                values[key] = int(value.split()[0])
    return values


def cpu(pid):
    """(utime + stime in seconds, time on the processor in seconds from the scheduler, all threads)."""
    with open("/proc/%d/stat" % pid) as text:
        fields = text.read().rsplit(")", 1)[1].split()
    ticks = (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    run = 0
    for task in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/schedstat" % (pid, task)) as text:
            run += int(text.read().split()[0])
    return ticks, run / 1e9


def benchmarks(path):
    with open(os.path.join(work, path)) as text:
        return json.load(text)["benchmarks"]


def ms(entry, key="real_time"):
    return entry[key] * {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[entry["time_unit"]]


def figure(name, aggregate=None):
    for entry in benchmarks("batch.json" if aggregate else "fast.json"):
        if entry.get("run_name", entry["name"]).split("/")[0] != name:
            continue
        if entry.get("error_occurred"):
            fail("%s failed: %s" % (name, entry.get("error_message")))
        if aggregate is None or entry.get("aggregate_name") == aggregate:
            return entry
    fail("no figure for " + name)


def wait_until(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.02)
    fail("timed out waiting for " + what)


class FileEvents:
    """inotify on a few folders; each event with the wall-clock time it was read."""
    IN_OPEN, IN_DELETE = 0x20, 0x200

    def __init__(self):
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.fd = self.libc.inotify_init()
        self.folders, self.events = {}, []
        threading.Thread(target=self._read, daemon=True).start()

    def watch(self, folder, mask):
        self.folders[self.libc.inotify_add_watch(self.fd, folder.encode(), mask)] = folder

    def _read(self):
        while True:
            data = os.read(self.fd, 65536)
            now = time.time()
            offset = 0
            while offset < len(data):
                wd, mask, _, size = struct.unpack_from("iIII", data, offset)
                name = data[offset + 16:offset + 16 + size].rstrip(b"\0").decode()
                self.events.append((now, self.folders.get(wd), mask, name))
                offset += 16 + size

    def first(self, after, mask, name):
        times = [t for t, _, m, n in list(self.events) if t >= after and m & mask and n == name]
        return min(times) if times else None


try:
    # Idle: TALVEN beside the floors, each in its own profile.
    idle = {}
    for name, args, settings in (("talven", ["talven"], True), ("floor", ["talven_minimal_qt"], False),
                                 ("clock", ["talven_minimal_qt", "--clock"], False)):
        root, env = profile("idle-" + name, exchange=settings)
        idle[name] = start([os.path.join(bin_dir, args[0])] + args[1:], env, root, name)
    time.sleep(10)
    for name, process in idle.items():
        if process.poll() is not None:
            fail("%s ended early; see %s" % (name, os.path.join(work, "idle-" + name)))
    memory = {name: status(p.pid) for name, p in idle.items()}
    cpu_start = {name: cpu(p.pid) for name, p in idle.items()}
    time.sleep(idle_seconds)
    cpu_used = {name: tuple(b - a for a, b in zip(cpu_start[name], cpu(p.pid))) for name, p in idle.items()}
    memory_end = {name: status(p.pid) for name, p in idle.items()}
    stop_all()

    # The heap while idle, byte for byte: TALVEN under valgrind's heap profiler.
    heap_root, heap_env = profile("heap", exchange=True)
    massif_out = os.path.join(heap_root, "massif.out")
    settle = 20  # the program starts slowly under valgrind
    heap = start(["valgrind", "--tool=massif", "--time-unit=ms", "--max-snapshots=1000", "--detailed-freq=1000000",
                  "--massif-out-file=" + massif_out, os.path.join(bin_dir, "talven")], heap_env, heap_root, "massif")
    time.sleep(settle + idle_seconds)
    heap.send_signal(signal.SIGTERM)
    heap.wait(60)
    children.clear()
    snapshots, moment = [], None
    with open(massif_out) as text:
        for line in text:
            if line.startswith("time="):
                moment = int(line.split("=")[1]) / 1000
            elif line.startswith("mem_heap_B="):
                snapshots.append((moment, int(line.split("=")[1])))
    watched = [b for t, b in snapshots if t >= settle]
    if len(watched) < 10:
        fail("too few heap snapshots while idle")
    tenth = max(1, len(watched) // 10)
    heap_growth = max(watched[-tenth:]) - max(watched[:tenth])
    heap_level = max(watched[:tenth])

    # FlagFile to the first driver call: TALVEN on the virtual printer over a virtual line.
    latency_root, latency_env = profile("latency")
    start([os.path.join(bin_dir, "talven-vline"), "--name", "perf0"], latency_env, latency_root, "vline")
    vline_out = os.path.join(latency_root, "vline.out")
    wait_until(lambda: os.path.getsize(vline_out) > 0, 10, "the virtual line")
    with open(vline_out) as text:
        line_path = text.readline().strip()
    index = subprocess.run([os.path.join(bin_dir, "talven_port_index"), line_path], env=latency_env,
                           capture_output=True, text=True)
    if index.returncode != 0:
        fail(index.stderr.strip())
    latency_root, latency_env = profile("latency", exchange=True, port_number=int(index.stdout))
    exchange = os.path.join(latency_root, "exchange")
    printer_folder = os.path.join(latency_root, "data/talven/emulator")
    os.makedirs(printer_folder, mode=0o700, exist_ok=True)
    with open(os.path.join(exchange, "Check.inp"), "wb") as command_file:
        command_file.write("S;1;Хлеб;1;1,25;шт;1;1;4600000000001\r\nT;1;0;100\r\n".encode("cp1251"))
    journal = os.path.join(printer_folder, "journal.jsonl")
    flag = os.path.join(exchange, "beg-prn.fl")
    events = FileEvents()
    events.watch(exchange, FileEvents.IN_DELETE)
    events.watch(printer_folder, FileEvents.IN_OPEN)
    talven = start([os.path.join(bin_dir, "talven")], latency_env, latency_root, "talven")
    time.sleep(3)

    def journal_lines():
        try:
            with open(journal) as text:
                return text.readlines()
        except FileNotFoundError:
            return []

    rounds = []
    for _ in range(4 if quick else 12):
        time.sleep(random.uniform(0.0, 1.0))  # a different phase of the tick each round
        before = len(journal_lines())
        announced = time.time()
        open(flag, "w").close()
        wait_until(lambda: len(journal_lines()) > before, 15, "the first driver call of a batch")
        journaled = datetime.datetime.fromisoformat(json.loads(journal_lines()[before])["time"]).timestamp()
        claimed = events.first(announced, FileEvents.IN_DELETE, "beg-prn.fl")
        # The printer object opens its memory as soon as TALVEN asks the library for it.
        created = events.first(announced, FileEvents.IN_OPEN, "state.sqlite")
        if claimed is None or created is None:
            fail("the batch's file events were not seen")
        rounds.append({"tick": claimed - announced, "probe": created - claimed, "created": created - announced,
                       "journaled": journaled - announced})
        settled = [len(journal_lines()), time.monotonic()]

        def batch_ended():
            count = len(journal_lines())
            if count != settled[0] or os.path.exists(flag):
                settled[:] = [count, time.monotonic()]
            return time.monotonic() - settled[1] > 1.5

        wait_until(batch_ended, 30, "the end of a batch")
        if talven.poll() is not None:
            fail("TALVEN ended during the latency rounds")
finally:
    stop_all()

# The report.
rows = []


def row(what, value, floor, ratio, target, met):
    rows.append((what, value, floor, ratio, target, "met" if met else "MISSED"))


def times(a, b):
    return "%.2f×" % (a / b) if b > 0 else ("1.00×" if a == 0 else "∞ (floor 0)")


def mib(kb):
    return "%.1f MiB" % (kb / 1024)


if idle_tick == "skipped":
    with open(os.path.join(work, "idle_tick.log")) as log:
        print("strace cannot trace here: the idle tick's calls were not counted")
        print("".join(line for line in log if "Skipped" in line or "strace" in line).rstrip())
else:
    row("idle tick: system calls (idle_tick_test)", idle_tick, "-", "-", "1 stat of beg-prn.fl, no open",
        idle_tick == "passed")
    if idle_tick == "failed":
        with open(os.path.join(work, "idle_tick.log")) as log:
            print(log.read())

t, f, c = memory["talven"]["VmRSS"], memory["floor"]["VmRSS"], memory["clock"]["VmRSS"]
row("idle resident memory (VmRSS) after 10 s", mib(t), mib(f), times(t, f), "≤ 1.25× floor", t <= 1.25 * f)
row("  against the floor with a clock", mib(t), mib(c), times(t, c), "≤ 1.25×", t <= 1.25 * c)
row("idle heap growth over %d s (massif)" % idle_seconds, "%+d B" % heap_growth, "%d B heap" % heap_level, "-",
    "no growth", heap_growth <= 0)
for key in ("RssAnon", "VmData"):
    grown = memory_end["talven"][key] - memory["talven"][key]
    row("idle growth of %s over %d s" % (key, idle_seconds), "%+d kB" % grown, "-", "-", "no growth", grown <= 0)

(tt, ts), (ft, fs), (ct, cs) = cpu_used["talven"], cpu_used["floor"], cpu_used["clock"]
row("idle processor time over %d s" % idle_seconds, "%.1f ms" % (ts * 1000), "%.1f ms" % (fs * 1000), times(ts, fs),
    "≤ 1.5× floor", ts <= 1.5 * fs)
row("  against the floor with a clock", "%.1f ms" % (ts * 1000), "%.1f ms" % (cs * 1000), times(ts, cs), "≤ 1.5×",
    ts <= 1.5 * cs)
row("  utime+stime (10 ms ticks)", "%.2f s" % tt, "%.2f s / %.2f s" % (ft, ct), "-", "-", True)

batch, direct = figure("BM_Batch1000Lines_Talven", "median"), figure("BM_Batch1000Lines_DirectCalls", "median")
row("batch of 1,000 lines, virtual printer (median)", "%.0f ms" % ms(batch), "%.0f ms direct" % ms(direct),
    "%.3f×" % (ms(batch) / ms(direct)), "< 1.2×", ms(batch) < 1.2 * ms(direct))
own = figure("BM_Batch1000Lines_RecordingDriver")
row("  TALVEN's own part (recording driver)", "%.2f ms" % ms(own), "%.0f ms direct" % ms(direct),
    "%.4f×" % ((ms(direct) + ms(own)) / ms(direct)), "< 1.2×", ms(own) < 0.2 * ms(direct))

split, line = figure("BM_ReadAndSplit100kLines"), figure("BM_ExecuteSaleLine_VirtualPrinter")
executing = ms(line) * 100000
row("100,000 lines read and split", "%.1f ms" % ms(split), "%.0f s to execute" % (executing / 1000),
    "%.5f×" % (ms(split) / executing), "< 0.1×", ms(split) < 0.1 * executing)

wait = figure("BM_PumpingWait3000")
budget = 1000 + ms(wait) + 20
worst = max(r["created"] for r in rounds) * 1000
row("FlagFile to first driver call (worst of %d)" % len(rounds), "%.0f ms" % worst, "%.0f ms budget" % budget,
    "%.2f×" % (worst / budget), "≤ tick + probe + 20 ms", worst <= budget)
worst_journaled = max(r["journaled"] for r in rounds) * 1000
row("  to the first call in the printer's journal", "%.0f ms" % worst_journaled, "%.0f ms budget" % budget,
    "%.2f×" % (worst_journaled / budget), "-", True)

header = ("figure", "TALVEN", "floor", "ratio", "target", "")
widths = [max(len(r[i]) for r in rows + [header]) for i in range(6)]
print()
for r in [header] + rows:
    print("  ".join(cell.ljust(widths[i]) for i, cell in enumerate(r)).rstrip())
print()
print("Other figures:")
print("  one idle poll: %.2f µs" % (ms(figure("BM_IdlePoll")) * 1000))
recording = figure("BM_ExecuteSaleLine_RecordingDriver")
print("  one sale line: %.2f µs over the recording driver, %.2f ms over the virtual printer"
      % (ms(recording) * 1000, ms(line)))
print("  PumpingWait(3000): %.0f ms wall, %.1f ms processor (%.1f%%), %d cycles"
      % (ms(wait), wait["process_cpu_ms"], wait["cpu_share"] * 100, wait["cycles"]))
print("  FlagFile to first driver call, ms: " + ", ".join("%.0f" % (r["created"] * 1000) for r in rounds))
print("    of which waiting for the tick: worst %.0f, probe and driver loading: %.0f to %.0f"
      % (max(r["tick"] for r in rounds) * 1000, min(r["probe"] for r in rounds) * 1000,
         max(r["probe"] for r in rounds) * 1000))
print("    the printer's own start before its first journaled call: %.0f to %.0f"
      % (min(r["journaled"] - r["created"] for r in rounds) * 1000,
         max(r["journaled"] - r["created"] for r in rounds) * 1000))
print("    the probe beyond its cycles (port open and close, balloon, loader): up to %.0f"
      % (max(r["probe"] for r in rounds) * 1000 - ms(wait)))
print("  batch processor time (median): %.0f ms through TALVEN, %.0f ms direct"
      % (ms(batch, "cpu_time"), ms(direct, "cpu_time")))
print("  resident memory after %d s more: TALVEN %s, floor %s, floor with clock %s"
      % (idle_seconds, mib(memory_end["talven"]["VmRSS"]), mib(memory_end["floor"]["VmRSS"]),
         mib(memory_end["clock"]["VmRSS"])))
