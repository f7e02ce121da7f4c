#!/usr/bin/env python3
"""TALVEN's idle, heap and latency measurements, and the report of every figure beside its floor.

Called by tools/perf.sh once it has built build/perf and run the benchmarks:

    perf_report.py BUILD WORK IDLE_SECONDS IDLE_TICK [WIN32_FLOOR]

BUILD is the build folder, WORK the run's temporary folder (holding the benchmarks' fast.json and
batch.json and the idle tick's log), IDLE_SECONDS how long the idle programs are watched, IDLE_TICK
the idle tick test's outcome (passed, failed or skipped), WIN32_FLOOR the Win32 clock program. With
a Windows build in build/win32 and Wine, TALVEN.exe's idle tick is also set beside that program.
"""
import ctypes, datetime, json, os, random, shutil, signal, statistics, struct, subprocess, sys, threading, time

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


def profile(name, exchange=False, port_number=None, probe=True):
    """A profile of its own; with an exchange folder, TALVEN's settings point at it."""
    root = os.path.join(work, name)
    for folder in ("config/CoolTrayIcon", "data", "exchange"):
        os.makedirs(os.path.join(root, folder), exist_ok=True)
    os.makedirs(os.path.join(root, "run"), mode=0o700, exist_ok=True)
    if exchange:
        lines = ["[General]", "OpenFile0=" + os.path.join(root, "exchange"), "StartHidden=0"]
        if port_number is not None:
            lines.append("portNumber=%d" % port_number)
        if not probe:
            lines.append("ProbePort=0")
        path = os.path.join(root, "config/CoolTrayIcon/TALVEN.ini")
        with open(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w") as settings:
            settings.write("\n".join(lines) + "\n")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen",
               XDG_CONFIG_HOME=os.path.join(root, "config"), XDG_DATA_HOME=os.path.join(root, "data"),
               XDG_RUNTIME_DIR=os.path.join(root, "run"))
    return root, env


def start(args, env, root, name):
    out = open(os.path.join(root, name + ".out"), "w")
    process = subprocess.Popen(args, env=env, stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, cwd=root)
    children.append(process)
    return process


def private_kb(pid):
    """The process's own memory: private clean and dirty pages, shared libraries' pages excluded."""
    total = 0
    with open("/proc/%d/smaps_rollup" % pid) as text:
        for line in text:
            if line.startswith(("Private_Clean:", "Private_Dirty:")):
                total += int(line.split()[1])
    return total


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
    IN_MODIFY, IN_OPEN, IN_DELETE = 0x2, 0x20, 0x200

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



def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(share * (len(ordered) - 1))))]


def settle(process, quiet=0.5, limit=30):
    """Waits until the process has stopped using the processor (start-up done); its processor time then."""
    last, since = cpu(process.pid)[1], time.monotonic()
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        time.sleep(0.02)
        if process.poll() is not None:
            fail("a program ended during its start")
        now = cpu(process.pid)[1]
        if now - last > 0.0005:
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= quiet:
            return last
    fail("a program never settled")


def traced(pids, seconds):
    """System calls made by every thread of the processes over the seconds, as strace sees them; and
    how many of them name /etc/localtime."""
    out = os.path.join(work, "strace-%d.txt" % pids[0])
    tids = [t for pid in pids for t in sorted(os.listdir("/proc/%d/task" % pid))]
    tracer = subprocess.Popen(["strace", "-f", "-o", out] + sum((["-p", t] for t in tids), []),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(seconds)
    tracer.send_signal(signal.SIGINT)
    tracer.wait(30)
    count = zone = 0
    with open(out, errors="replace") as text:
        for line in text:
            call = line.split(None, 1)[1] if " " in line else ""
            if call.startswith(("<...", "+++", "---", "strace:")):
                continue
            count += 1
            zone += "/etc/localtime" in call
    return count, zone


def pid_of(word, prefix):
    """The newest process of this Wine prefix whose command line holds the word, or None: other Wine
    programs may run on the machine meanwhile."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/cmdline" % entry, "rb") as text:
                    command = text.read()
                with open("/proc/%s/environ" % entry, "rb") as text:
                    environment = text.read().split(b"\0")
            except OSError:
                continue
            if word.encode() in command and ("WINEPREFIX=" + prefix).encode() in environment:
                found.append(int(entry))
    return max(found) if found else None


def wine_idle(seconds):
    """TALVEN.exe and a Win32 clock program idling under Wine on a display of their own: processor
    time of the program and the wine server, and system calls per tick."""
    win32 = os.path.join(os.path.dirname(build), "win32")
    exe, prefix = os.path.join(win32, "bin", "talven.exe"), os.path.join(win32, "wineprefix")
    if len(sys.argv) < 6 or not all(os.path.exists(p) for p in (exe, prefix, sys.argv[5])):
        return None
    if not shutil.which("wine") or not shutil.which("Xvfb"):
        return None
    display = subprocess.Popen(["Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "800x600x24"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    children.append(display)
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", DISPLAY=":" + display.stdout.readline().decode().strip())
    exchange = os.path.join(work, "wine-exchange")
    os.makedirs(exchange, exist_ok=True)
    subprocess.run(["wine", "reg", "add", r"HKCU\Software\CoolTrayIcon\TALVEN", "/v", "OpenFile0", "/d",
                    "Z:" + exchange.replace("/", "\\"), "/f"], env=env, capture_output=True)
    result = {"seconds": seconds}
    figures = {}
    for name, program in (("talven", exe), ("peer", sys.argv[5])):
        subprocess.run(["wineserver", "-k"], env=env, capture_output=True)
        process = start(["wine", program], env, work, "wine-" + name)
        time.sleep(10)
        pid, server = pid_of(os.path.basename(program), prefix), pid_of("wineserver", prefix)
        if process.poll() is not None or pid is None or server is None:
            fail("%s did not start under Wine; see %s" % (name, os.path.join(work, "wine-" + name + ".out")))
        before = cpu(pid)[1] + cpu(server)[1]
        time.sleep(seconds)
        used = (cpu(pid)[1] + cpu(server)[1] - before) * 1000
        count, zone = traced([pid, server], 10)
        figures[name] = (used, count / 10, zone / 10)
        process.terminate()
        process.wait(10)
    subprocess.run(["wineserver", "-k"], env=env, capture_output=True)
    result["cpu"] = (figures["talven"][0], figures["peer"][0])
    result["calls"] = (figures["talven"][1], figures["peer"][1])
    result["zone"] = (figures["talven"][2], figures["peer"][2])
    return result


try:
    # Idle: TALVEN beside the floors, each in its own profile.
    idle = {}
    for name, args, settings in (("talven", ["talven"], True), ("floor", ["talven_minimal_qt"], False),
                                 ("clock", ["talven_minimal_qt", "--clock"], False),
                                 ("peer", ["talven_minimal_qt", "--form", "--clock"], False)):
        root, env = profile("idle-" + name, exchange=settings)
        idle[name] = start([os.path.join(bin_dir, args[0])] + args[1:], env, root, name)
    time.sleep(10)
    for name, process in idle.items():
        if process.poll() is not None:
            fail("%s ended early; see %s" % (name, os.path.join(work, "idle-" + name)))
    memory = {name: status(p.pid) for name, p in idle.items()}
    private = {name: private_kb(p.pid) for name, p in idle.items()}
    cpu_start = {name: cpu(p.pid) for name, p in idle.items()}
    time.sleep(idle_seconds)
    cpu_used = {name: tuple(b - a for a, b in zip(cpu_start[name], cpu(p.pid))) for name, p in idle.items()}
    memory_end = {name: status(p.pid) for name, p in idle.items()}
    traced_seconds = 10
    calls = {name: traced([idle[name].pid], traced_seconds)[0] for name in ("talven", "peer")}
    stop_all()

    # Start-up: the processor time each program spends before it idles with its window shown.
    startup = {"talven": [], "peer": []}
    for attempt in range(3 if quick else 7):
        for name, args, settings in (("talven", ["talven"], True), ("peer", ["talven_minimal_qt", "--form", "--clock"], False)):
            root, env = profile("start-%s-%d" % (name, attempt), exchange=settings)
            process = start([os.path.join(bin_dir, args[0])] + args[1:], env, root, name)
            startup[name].append(settle(process))
            stop_all()

    # The heap while idle, byte for byte: TALVEN under valgrind's heap profiler.
    heap_root, heap_env = profile("heap", exchange=True)
    massif_out = os.path.join(heap_root, "massif.out")
    settle_seconds = 20  # the program starts slowly under valgrind
    heap = start(["valgrind", "--tool=massif", "--time-unit=ms", "--max-snapshots=1000", "--detailed-freq=1000000",
                  "--massif-out-file=" + massif_out, os.path.join(bin_dir, "talven")], heap_env, heap_root, "massif")
    time.sleep(settle_seconds + idle_seconds)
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
    watched = [b for t, b in snapshots if t >= settle_seconds]
    if len(watched) < 10:
        fail("too few heap snapshots while idle")
    tenth = max(1, len(watched) // 10)
    heap_growth = max(watched[-tenth:]) - max(watched[:tenth])
    heap_level = max(watched[:tenth])

    def latency(name, probe, line_args, rounds, silent=False):
        """FlagFile to the first driver call: TALVEN on the virtual printer over a virtual line."""
        root, env = profile("latency-" + name)
        start([os.path.join(bin_dir, "talven-vline"), "--name", "perf-" + name] + line_args, env, root, "vline")
        vline_out = os.path.join(root, "vline.out")
        wait_until(lambda: os.path.getsize(vline_out) > 0, 10, "the virtual line")
        with open(vline_out) as text:
            line_path = text.readline().strip()
        index = subprocess.run([os.path.join(bin_dir, "talven_port_index"), line_path], env=env,
                               capture_output=True, text=True)
        if index.returncode != 0:
            fail(index.stderr.strip())
        root, env = profile("latency-" + name, exchange=True, port_number=int(index.stdout), probe=probe)
        exchange = os.path.join(root, "exchange")
        printer_folder = os.path.join(root, "data/talven/emulator")
        os.makedirs(printer_folder, mode=0o700, exist_ok=True)
        with open(os.path.join(exchange, "Check.inp"), "wb") as command_file:
            command_file.write("S;1;Хлеб;1;1,25;шт;1;1;4600000000001\r\nT;1;0;100\r\n".encode("cp1251"))
        journal = os.path.join(printer_folder, "journal.jsonl")
        flag = os.path.join(exchange, "beg-prn.fl")
        events = FileEvents()
        events.watch(exchange, FileEvents.IN_DELETE)
        os.makedirs(os.path.join(root, "data/talven"), mode=0o700, exist_ok=True)
        events.watch(os.path.join(root, "data/talven"), FileEvents.IN_MODIFY)
        talven = start([os.path.join(bin_dir, "talven")], env, root, "talven")
        time.sleep(3)

        def journal_lines():
            try:
                with open(journal) as text:
                    return text.readlines()
            except FileNotFoundError:
                return []

        found = []
        for _ in range(rounds):
            time.sleep(random.uniform(0.0, 1.0))  # a different phase of the tick each round
            before = len(journal_lines())
            announced = time.time()
            open(flag, "w").close()
            if silent:
                # No driver call: the probe stops the batch, which the history then records.
                wait_until(lambda: events.first(announced, FileEvents.IN_MODIFY, "history.log") is not None, 15,
                           "the stopped batch")
                found.append(events.first(announced, FileEvents.IN_MODIFY, "history.log") - announced)
            else:
                wait_until(lambda: len(journal_lines()) > before, 15, "the first driver call of a batch")
                first_call = json.loads(journal_lines()[before])["time"]
                found.append(datetime.datetime.fromisoformat(first_call).timestamp() - announced)
            quiet = [len(journal_lines()), time.monotonic()]

            def batch_ended():
                count = len(journal_lines())
                if count != quiet[0] or os.path.exists(flag):
                    quiet[:] = [count, time.monotonic()]
                return time.monotonic() - quiet[1] > 1.5

            wait_until(batch_ended, 30, "the end of a batch")
            if talven.poll() is not None:
                fail("TALVEN ended during the latency rounds")
        stop_all()
        return [seconds * 1000 for seconds in found]

    rounds = 6 if quick else 20
    latencies = {
        "probe off": latency("off", False, [], rounds),
        "probe on, device answering at once": latency("answering", True, ["--interval-ms", "1"], rounds),
        "probe on, silent line (to the batch's stop)": latency("silent", True, ["--silent"], max(3, rounds // 2), True),
    }
    wine = wine_idle(idle_seconds)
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

# Latency: flag to the first driver call, per way of finding the printer.
wait = figure("BM_PumpingWait3000")
for (what, values), goal in zip(latencies.items(), (20, 100, None)):
    p50, p90 = percentile(values, 0.5), percentile(values, 0.9)
    if goal is None:
        row("flag → batch stopped, %s, p50 (p90)" % what.split(",")[1].split("(")[0].strip(), "%.0f (%.0f) ms" % (p50, p90),
            "%.0f ms wait" % ms(wait), times(p50, ms(wait)), "≤ wait + 100 ms", p50 <= ms(wait) + 100)
    else:
        row("flag → first driver call, %s, p50 (p90)" % what, "%.0f (%.0f) ms" % (p50, p90), "%d ms goal" % goal,
            times(p50, goal), "≤ %d ms" % goal, p50 <= goal)

t, p = private["talven"], private["peer"]
row("private memory (Private_Clean+Dirty) after 10 s", mib(t), mib(p) + " peer", times(t, p), "≤ 1.15× peer", t <= 1.15 * p)
t, f, c = memory["talven"]["VmRSS"], memory["floor"]["VmRSS"], memory["peer"]["VmRSS"]
row("  resident memory (VmRSS)", mib(t), mib(c) + " peer", times(t, c), "-", True)
row("  against the bare window", mib(t), mib(f), times(t, f), "-", True)
row("idle heap growth over %d s (massif)" % idle_seconds, "%+d B" % heap_growth, "%d B heap" % heap_level, "-",
    "no growth", heap_growth <= 0)
for key in ("RssAnon", "VmData"):
    grown = memory_end["talven"][key] - memory["talven"][key]
    row("idle growth of %s over %d s" % (key, idle_seconds), "%+d kB" % grown, "-", "-", "no growth", grown <= 0)

st, sp = statistics.median(startup["talven"]) * 1000, statistics.median(startup["peer"]) * 1000
row("start-up to the window shown, processor (median of %d)" % len(startup["talven"]), "%.1f ms" % st,
    "%.1f ms peer" % sp, times(st, sp), "≤ 1.2× peer", st <= 1.2 * sp)

(tt, ts), (pt, ps), (ct, cs) = cpu_used["talven"], cpu_used["peer"], cpu_used["clock"]
row("idle processor time over %d s, Linux" % idle_seconds, "%.1f ms" % (ts * 1000), "%.1f ms peer" % (ps * 1000),
    times(ts, ps), "≤ 1.1× peer", ts <= 1.1 * ps)
row("  against the clock without the controls", "%.1f ms" % (ts * 1000), "%.1f ms" % (cs * 1000), times(ts, cs), "-", True)
ct_, cp_ = calls["talven"] / traced_seconds, calls["peer"] / traced_seconds
row("system calls per tick, Linux (%d s traced)" % traced_seconds, "%.1f" % ct_, "%.1f peer" % cp_, times(ct_, cp_),
    "≤ 1.1× peer", ct_ <= 1.1 * cp_)

if wine:
    (wc, wp), (sc, sp_) = wine["cpu"], wine["calls"]
    row("idle processor time over %d s, Wine" % wine["seconds"], "%.1f ms" % wc, "%.1f ms peer" % wp, times(wc, wp),
        "≤ 1.1× peer", wc <= 1.1 * wp)
    row("system calls per tick, Wine (program and wineserver)", "%.1f" % sc, "%.1f peer" % sp_, times(sc, sp_),
        "≤ 1.1× peer", sc <= 1.1 * sp_)
    row("  reads of /etc/localtime per tick, Wine", "%.1f" % wine["zone"][0], "%.1f peer" % wine["zone"][1], "-", "-", True)
else:
    print("No Windows build (build/win32, tools/test-windows.sh win32) or no Wine: the Wine figures are left out.")

batch, direct = figure("BM_Batch1000Lines_Talven", "median"), figure("BM_Batch1000Lines_DirectCalls", "median")
row("batch of 1,000 lines, virtual printer (median)", "%.0f ms" % ms(batch), "%.0f ms direct" % ms(direct),
    "%.3f×" % (ms(batch) / ms(direct)), "≤ 1.05×", ms(batch) <= 1.05 * ms(direct))
own = figure("BM_Batch1000Lines_RecordingDriver")
row("  TALVEN's own part (recording driver)", "%.2f ms" % ms(own), "%.0f ms direct" % ms(direct),
    "%.4f×" % ((ms(direct) + ms(own)) / ms(direct)), "-", True)
split, line = figure("BM_ReadAndSplit100kLines"), figure("BM_ExecuteSaleLine_VirtualPrinter")
executing = ms(line) * 100000
row("100,000 lines read and split", "%.1f ms" % ms(split), "%.0f s to execute" % (executing / 1000),
    "%.5f×" % (ms(split) / executing), "< 0.1×", ms(split) < 0.1 * executing)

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
for what, values in latencies.items():
    print("  %s, ms: %s" % (what, ", ".join("%.0f" % v for v in values)))
print("  start-up processor time, ms: TALVEN %s; peer %s" % (", ".join("%.1f" % (v * 1000) for v in startup["talven"]),
                                                           ", ".join("%.1f" % (v * 1000) for v in startup["peer"])))
print("  batch processor time (median): %.0f ms through TALVEN, %.0f ms direct"
      % (ms(batch, "cpu_time"), ms(direct, "cpu_time")))
print("  resident memory after %d s more: TALVEN %s, peer %s" % (idle_seconds, mib(memory_end["talven"]["VmRSS"]),
                                                                mib(memory_end["peer"]["VmRSS"])))
