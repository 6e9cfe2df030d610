"""Real-application benchmark: a single-page web client of realistic weight in three programs.

The client (real_app_client.py: about 5 MiB of ES modules, a few hundred DOM nodes a timer
refreshes every second, a WebSocket that gets a message every second, a focused text field) is
generated at run time and served over https by the end-to-end harness's test server, WebSocket
included, on loopback in a network namespace of our own. It runs in
  - the shell,
  - the bare program (bench/bare_webview.cpp) with the shell's web process sandbox, persistent
    profile and painting, as the other phases run it,
  - Debian's Chromium in --app mode with a profile of its own (CHROMIUM_FLAGS below), the
    program a user would pick instead.
Figures, each a ratio with its 95 % interval:
  - exec to the client's own "ready" mark (its modules have run and the first socket message is
    on the page), in rounds, one program at a time, in an order that turns every round;
  - the process tree's memory after 1 and after 10 minutes (each physical page once, see
    memory(); its PSS as taken too), and CPU time and wake-ups (context switches of every
    thread of the tree) per minute while idle: every program in several instances, all at the
    same time, each on its own X display, so a minute of the machine's drift hits all alike.
    Rounds are launches (ready) or instances (the rest).
Wake-ups: voluntary and involuntary context switches of every thread of the tree, i.e. each time
a thread stops running (it sleeps, or is preempted) and later runs again.

Usage: real_app.py --program PATH --bare PATH [--chromium PATH] [--json FILE] [--quick]
"""

import argparse
import base64
import contextlib
import hashlib
import json
import os
import pwd
import queue
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_stats  # noqa: E402
import real_app_client  # noqa: E402
import torvanel_e2e as e2e  # noqa: E402
from e2e_bench import pss_kib, tree_of, write_results  # noqa: E402

PROGRAMS = ("shell", "bare", "chromium")
# A user's plain Chromium, as Debian's launcher starts it (its own default flags come from
# /etc/chromium.d), with what a fresh profile would otherwise ask or try first turned off:
#   --no-first-run, --no-default-browser-check: the first-run and default-browser prompts
#     would cover the page (a user answers them once);
#   --disable-sync: no account is signed in; --password-store=basic: no desktop keyring here
#     (no session bus), so Chromium would otherwise probe for one;
#   --disable-background-networking, --disable-component-update: there is no network beyond
#     loopback, so the update and safe-browsing fetches could only fail and retry;
#   --window-size: the size of the shell's window and the bare program's.
# The renderer sandbox stays on (Chromium refuses root, so it runs as an unprivileged user),
# and the certificate authority of the test run is in the profile's NSS database.
CHROMIUM_FLAGS = ["--no-first-run", "--no-default-browser-check", "--disable-sync",
                  "--password-store=basic", "--disable-background-networking",
                  "--disable-component-update", "--window-size=1280,820",
                  "--window-position=0,0"]
WEBSOCKET_GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"
KINDS = {"WebKitWebProces": "web", "WebKitNetworkPr": "network"}


def frame(text):
    """One unmasked WebSocket text frame, as a server sends it."""
    data = text.encode()
    if len(data) < 126:
        return bytes([0x81, len(data)]) + data
    return bytes([0x81, 126]) + len(data).to_bytes(2, "big") + data


class Client:
    """The web client on the session's test server: the page, its modules, its socket."""

    def __init__(self, server, files):
        self.stopping = threading.Event()
        server._httpd.handle_error = lambda request, address: None
        for path, (content_type, text) in files.items():
            server.serve(path, text, content_type=content_type)
        server.serve("/socket", self._socket)

    def _socket(self, handler):
        key = handler.headers.get("Sec-WebSocket-Key")
        if not key or handler.headers.get("Upgrade", "").lower() != "websocket":
            return 400, {"Content-Type": "text/plain"}, "a WebSocket only"
        accept = base64.b64encode(hashlib.sha1((key + WEBSOCKET_GUID).encode()).digest())
        handler.close_connection = True
        handler.send_response(101, "Switching Protocols")
        handler.send_header("Upgrade", "websocket")
        handler.send_header("Connection", "Upgrade")
        handler.send_header("Sec-WebSocket-Accept", accept.decode())
        handler.end_headers()
        # The first message at once, so the ready mark does not wait up to a second for it.
        seq, next_at = 0, time.monotonic()
        try:
            while not self.stopping.is_set():
                seq += 1
                message = {"seq": seq, "sent": time.time() * 1000, "unread": seq % 17,
                           "item": {"title": f"Nouveau message n° {seq}",
                                    "author": ("Mme Durand", "M. Petit", "Mme Leroy")[seq % 3]}}
                handler.wfile.write(frame(json.dumps(message)))
                handler.wfile.flush()
                next_at += 1
                self.stopping.wait(max(0.0, next_at - time.monotonic()))
        except OSError:
            pass  # the page went away
        return None


def nobody():
    entry = pwd.getpwnam("nobody")
    return entry.pw_uid, entry.pw_gid


class Chromium:
    """A home of its own (owned by the unprivileged user Chromium runs as) with an NSS database
    that trusts the test run's certificate authority, and the profile inside."""

    def __init__(self, executable):
        self.executable = executable
        self.home = tempfile.mkdtemp(prefix="torvanel-real-app-chromium-")
        os.chmod(self.home, 0o755)
        nss = os.path.join(self.home, ".pki", "nssdb")
        os.makedirs(nss)
        subprocess.run(["certutil", "-N", "-d", "sql:" + nss, "--empty-password"], check=True,
                       capture_output=True)
        subprocess.run(["certutil", "-A", "-d", "sql:" + nss, "-n", "torvanel-test", "-t",
                        "C,,", "-i", e2e.PKI.ca_certificate()], check=True, capture_output=True)
        os.makedirs(os.path.join(self.home, "runtime"), mode=0o700)
        uid, gid = nobody()
        for folder, _, files in os.walk(self.home):
            os.chown(folder, uid, gid)
            for name in files:
                os.chown(os.path.join(folder, name), uid, gid)

    def command(self, url):
        uid, gid = nobody()
        return ["setpriv", f"--reuid={uid}", f"--regid={gid}", "--clear-groups", "--",
                self.executable, f"--app={url}",
                "--user-data-dir=" + os.path.join(self.home, "profile"), *CHROMIUM_FLAGS]

    def env(self, session):
        env = session.env()
        env.update({"HOME": self.home, "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
                    "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
                    "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
                    "XDG_RUNTIME_DIR": os.path.join(self.home, "runtime")})
        return env

    def close(self):
        # What outlived the browser (its crash handler) goes with the home it was started in.
        for pid in with_adopted(self.home):
            with contextlib.suppress(ProcessLookupError):
                os.kill(pid, signal.SIGTERM)
        shutil.rmtree(self.home, ignore_errors=True)


class Launcher:
    """How each program starts in a session, each with a profile of its own there."""

    def __init__(self, args, session):
        self.session = session
        self.shell = os.path.abspath(args.program)
        self.bare = os.path.abspath(args.bare)
        self.chromium_executable = args.chromium
        self.chromium = None
        self.bare_profile = os.path.join(session.root, "bare-profile")
        self.log = open(os.path.join(session.root, "real-app.log"), "ab")

    def start(self, program):
        url = f"{e2e.WEB_CLIENT_URL}/?who={program}"
        env = self.session.env()
        if program == "shell":
            command = [self.shell]  # its web client address is built in: "/", so "shell"
        elif program == "bare":
            command = [self.bare, "--sandbox", "--shell-painting", "--profile",
                       self.bare_profile, url]
        else:
            self.chromium = self.chromium or Chromium(self.chromium_executable)
            command, env = self.chromium.command(url), self.chromium.env(self.session)
        process = subprocess.Popen(command, env=env, stdout=self.log, stderr=subprocess.STDOUT,
                                   stdin=subprocess.DEVNULL)
        if program == "chromium":
            ADOPTED[process.pid] = self.chromium.home
        return process

    def close(self):
        if self.chromium:
            self.chromium.close()
        self.log.close()


def wait_ready(server, who, timeout=60):
    return server.report_matching(lambda r: r.get("who") == who and "ready" in r, timeout)


def ready_rounds(session, launcher, args):
    """Milliseconds from exec to the ready mark, per round and program."""
    data = {name: {"ready_ms": [], "modules_ms": []} for name in PROGRAMS}
    for name in PROGRAMS:  # warm-up: the profiles' first creation, the page cache
        process = launcher.start(name)
        try:
            wait_ready(session.server, name)
        finally:
            e2e.end_process(process, grace=15)
    for round_ in range(1, args.rounds + 1):
        order = list(PROGRAMS[round_ % 3:] + PROGRAMS[:round_ % 3])
        if round_ % 2 == 0:
            order.reverse()
        for name in order:
            exec_time = time.time() * 1000
            process = launcher.start(name)
            try:
                report = wait_ready(session.server, name)
            finally:
                e2e.end_process(process, grace=15)
            data[name]["ready_ms"].append(report["ready"] - exec_time)
            data[name]["modules_ms"].append(report["modules"] - exec_time)
        print(f"real app: ready round {round_}: " + ", ".join(
            f"{n} {data[n]['ready_ms'][-1]:.0f} ms" for n in PROGRAMS), file=sys.stderr)
    return data


# Processes of a program that leave its tree (Chromium's crash handler daemonizes itself), found
# by a text of their command line: {root pid: text}.
ADOPTED = {}


def command_line(pid):
    with open(f"/proc/{pid}/cmdline", "rb") as f:
        return f.read().replace(b"\0", b" ").decode(errors="replace")


def with_adopted(marker):
    """The pids of the processes whose command line holds marker."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            with contextlib.suppress(OSError):
                if marker in command_line(entry):
                    found.append(int(entry))
    return found


def tree(root):
    """The program's processes: those below it, and those it started that left."""
    pids = tree_of(root)
    if root in ADOPTED:
        for pid in with_adopted(ADOPTED[root]):
            if pid not in pids:
                pids += [p for p in tree_of(pid) if p not in pids]
    return pids


def kind_of(pid, root, comm):
    if pid == root:
        return "host"
    if comm in KINDS:
        return KINDS[comm]
    try:
        # Chromium rewrites its command line into one space-separated string.
        for arg in command_line(pid).split():
            if arg.startswith("--type="):
                return arg[7:]
            if arg.endswith("chrome_crashpad_handler"):
                return "crashpad-handler"
    except OSError:
        pass
    return comm


def sandboxed(root):
    """The kinds of the tree's processes that run in a PID namespace of their own."""
    def namespace(pid):
        with contextlib.suppress(OSError):
            return os.readlink(f"/proc/{pid}/ns/pid")
    own, found = namespace(root), set()
    for pid in tree(root):
        try:
            with open(f"/proc/{pid}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        if namespace(pid) not in (own, None):
            found.add(kind_of(pid, root, stat[stat.index("(") + 1:stat.rindex(")")]))
    return sorted(found)


def counters(root):
    """The tree's CPU ticks per process and context switches per thread, keyed so that a
    reused pid is not mistaken for the process it replaced; each with its process's kind."""
    cpu, switches = {}, {}
    for pid in tree(root):
        try:
            with open(f"/proc/{pid}/stat") as f:
                stat = f.read()
            comm = stat[stat.index("(") + 1:stat.rindex(")")]
            fields = stat[stat.rindex(")") + 2:].split()
            kind = kind_of(pid, root, comm)
            cpu[(pid, fields[19])] = (kind, int(fields[11]) + int(fields[12]))
            for tid in os.listdir(f"/proc/{pid}/task"):
                with open(f"/proc/{pid}/task/{tid}/status") as f:
                    status = dict(line.split(":", 1) for line in f if ":" in line)
                with open(f"/proc/{pid}/task/{tid}/comm") as f:
                    thread = f.read().strip()
                count = (int(status["voluntary_ctxt_switches"]) +
                         int(status["nonvoluntary_ctxt_switches"]))
                switches[(int(tid), fields[19])] = (f"{kind}: {thread}", count)
        except (OSError, ValueError, IndexError, KeyError):
            continue  # ended while we read it
    return cpu, switches


def delta(before, after):
    """What each key grew by from before to after, by label (new keys count from zero; what
    ended between the two is lost, which undercounts a little)."""
    grown = {}
    for key, (label, value) in after.items():
        grown[label] = grown.get(label, 0) + value - before.get(key, (label, 0))[1]
    return grown


PAGE = os.sysconf("SC_PAGE_SIZE")
CHUNK = 8192  # pagemap entries read at a time
PRESENT = 1 << 63
FRAME = (1 << 55) - 1


def frames(pid):
    """The physical frames of the process's resident pages (from its pagemap; needs root)."""
    found = set()
    zero = bytes(CHUNK * 8)
    with open(f"/proc/{pid}/smaps") as smaps, open(f"/proc/{pid}/pagemap", "rb") as pagemap:
        start = end = 0
        for line in smaps:
            first = line.split(None, 1)[0]
            if not first.endswith(":"):
                low, high = first.split("-")
                start, end = int(low, 16) // PAGE, int(high, 16) // PAGE
            elif first == "Rss:" and line.split()[1] != "0":
                for at in range(start, end, CHUNK):
                    pagemap.seek(at * 8)
                    data = pagemap.read(min(CHUNK, end - at) * 8)
                    if data == zero[:len(data)]:
                        continue  # reserved address space nothing has touched
                    for (entry,) in struct.iter_unpack("<Q", data):
                        if entry & PRESENT:
                            found.add(entry & FRAME)
    return found


def memory(root):
    """The tree's PSS, and its memory with each physical page counted once: what its PSS would
    be with no other program mapping the same files. Several instances side by side share their
    libraries' pages, and PSS splits those between them: unevenly, since the shell and the bare
    program share the engine's libraries and Chromium only its own. Both by kind of process."""
    pss, frames_by_kind = {}, {}
    for pid in tree(root):
        try:
            with open(f"/proc/{pid}/stat") as f:
                stat = f.read()
            kind = kind_of(pid, root, stat[stat.index("(") + 1:stat.rindex(")")])
            own = frames(pid)
        except (OSError, ValueError):
            continue
        pss[kind] = pss.get(kind, 0) + pss_kib([pid])
        frames_by_kind.setdefault(kind, set()).update(own)
    once = len(set().union(*frames_by_kind.values())) * PAGE // 1024
    # A page several kinds share counts in each kind's figure.
    by_kind = {kind: len(found) * PAGE // 1024 for kind, found in frames_by_kind.items()}
    return pss, once, by_kind


def idle(sessions, launchers, args):
    """Every program's instances at once; PSS at the marks, CPU and wake-ups per minute."""
    ticks = os.sysconf("SC_CLK_TCK")
    server = sessions[0].server
    with contextlib.suppress(queue.Empty):  # what the ready rounds' pages said
        while True:
            sessions[0].server.reports.get_nowait()
    processes, session_of = {}, {}
    instances = len(launchers) // len(PROGRAMS)
    for instance in range(instances):
        for index, name in enumerate(PROGRAMS):
            # Each alone on a display of its own: one window over another would be obscured,
            # and an obscured page stops painting.
            slot = instance * len(PROGRAMS) + index
            processes[(name, instance)] = launchers[slot].start(name)
            session_of[(name, instance)] = sessions[slot]
    begin = time.monotonic()
    try:
        waiting = {name: instances for name in PROGRAMS}
        focus, focused = {}, {}
        deadline = time.monotonic() + 120
        while any(waiting.values()):
            report = server.next_report(max(0.1, deadline - time.monotonic()))
            if "ready" in report:
                waiting[report["who"]] -= 1
                focused.setdefault(report["who"], []).append(report["focused"])
            elif "focus" in report:
                focus.setdefault(report["who"], []).append(report["focus"])
        for (name, instance), process in processes.items():
            # No window manager: the pointer decides where keys go, so the text field's caret
            # blinks only in a window under the pointer, as in a user's focused window.
            session = session_of[(name, instance)]
            windows = e2e.wait_for(lambda: session.xdotool(
                "search", "--onlyvisible", "--pid", process.pid, check=False).split(),
                what=f"{name}'s window")
            session.focus(int(windows[-1]))
        data = {name: {"pss_kib": {}, "pss_by_kind_kib": {}, "memory_kib": {},
                       "memory_by_kind_kib": {}, "cpu_ms_per_min": [],
                       "wakeups_per_min": [], "idle_minutes": 0.0, "cpu_ms_by_kind": {},
                       "wakeups_by_thread": {}} for name in PROGRAMS}
        marks = sorted(set(args.pss_marks))
        sample_at = args.settle
        previous = None
        while True:
            wake = min([m for m in marks if m >= time.monotonic() - begin] + [sample_at])
            time.sleep(max(0.0, begin + wake - time.monotonic()))
            elapsed = time.monotonic() - begin
            for (name, instance), process in processes.items():
                if process.poll() is not None:
                    sys.exit(f"{name} ({instance}) ended during the idle phase")
            if marks and elapsed >= marks[0]:
                mark = marks.pop(0)
                for (name, instance), process in processes.items():
                    figures = data[name]
                    pss, once, by_kind = memory(process.pid)
                    figures["pss_kib"].setdefault(str(mark), []).append(sum(pss.values()))
                    figures["pss_by_kind_kib"].setdefault(str(mark), []).append(pss)
                    figures["memory_kib"].setdefault(str(mark), []).append(once)
                    figures["memory_by_kind_kib"].setdefault(str(mark), []).append(by_kind)
                print(f"real app: at {mark} s, memory (PSS): " + ", ".join(
                    f"{n} {bench_stats.mean(data[n]['memory_kib'][str(mark)]) / 1024:.0f} "
                    f"({bench_stats.mean(data[n]['pss_kib'][str(mark)]) / 1024:.0f}) MiB"
                    for n in PROGRAMS), file=sys.stderr)
            if elapsed >= sample_at - 0.5:
                now = {key: counters(p.pid) for key, p in processes.items()}
                if previous is not None:
                    minutes = (elapsed - previous[0]) / 60
                    for (name, instance), (cpu, switches) in now.items():
                        cpu_before, switches_before = previous[1][(name, instance)]
                        grown_cpu = delta(cpu_before, cpu)
                        grown_switches = delta(switches_before, switches)
                        figures = data[name]
                        figures["cpu_ms_per_min"].append(
                            sum(grown_cpu.values()) * 1000 / ticks / minutes)
                        figures["wakeups_per_min"].append(sum(grown_switches.values()) / minutes)
                        # Totals over every instance's idle minutes, to say where it goes.
                        figures["idle_minutes"] += minutes
                        for kind, value in grown_cpu.items():
                            by_kind = figures["cpu_ms_by_kind"]
                            by_kind[kind] = by_kind.get(kind, 0) + value * 1000 / ticks
                        for thread, value in grown_switches.items():
                            by_thread = figures["wakeups_by_thread"]
                            by_thread[thread] = by_thread.get(thread, 0) + value
                    print(f"real app: idle at {elapsed:.0f} s: " + ", ".join(
                        f"{n} {data[n]['cpu_ms_per_min'][-1]:.0f} ms CPU, "
                        f"{data[n]['wakeups_per_min'][-1]:.0f} wake-ups per min"
                        for n in PROGRAMS), file=sys.stderr)
                previous = (elapsed, now)
                sample_at += args.sample
            if not marks and sample_at > args.duration + 0.5:
                break
        # The focus changes the pages reported while idle (none while each keeps it).
        with contextlib.suppress(queue.Empty):
            while True:
                report = server.reports.get_nowait()
                if "focus" in report:
                    focus.setdefault(report["who"], []).append(report["focus"])
        for name in PROGRAMS:
            # Whether each page had the focus when ready, and its focus changes after.
            data[name]["focused_at_ready"] = focused.get(name, [])
            data[name]["focus_reports"] = focus.get(name, [])
            data[name]["sandboxed"] = sandboxed(processes[(name, 0)].pid)
        return data
    finally:
        for process in processes.values():
            e2e.end_process(process, grace=15)


# The report: report.py prints these beside the other phases' tables.
LABELS = {"shell": "shell", "bare": "bare", "chromium": "Chromium"}
PAIRS = (("shell", "bare"), ("shell", "chromium"), ("bare", "chromium"))


def figures(results):
    """[(figure, unit, {program: per-round values})], in the table's order."""
    ready, idle_data = results["ready"], results["idle_figures"]
    rows = [("exec to ready (modules run, first message shown)", "ms",
             {n: ready[n]["ready_ms"] for n in PROGRAMS}),
            ("exec to modules run", "ms", {n: ready[n]["modules_ms"] for n in PROGRAMS})]
    for mark in results["idle"]["pss_marks_s"]:
        mark = str(mark)
        rows.append((f"tree memory {float(mark) / 60:g} min after launch, each page once",
                     "MiB",
                     {n: [k / 1024 for k in idle_data[n]["memory_kib"][mark]]
                      for n in PROGRAMS}))
        rows.append((f"tree PSS {float(mark) / 60:g} min after launch, instances side by side",
                     "MiB", {n: [k / 1024 for k in idle_data[n]["pss_kib"][mark]]
                             for n in PROGRAMS}))
    # An instance's minutes are not independent draws (each instance keeps its own pace), so
    # the rounds are instances: each one's mean over its minutes.
    instances = results["instances"]

    def per_instance(values):
        return [bench_stats.mean(values[i::instances]) for i in range(instances)]
    rows.append(("tree CPU time per idle minute", "ms",
                 {n: per_instance(idle_data[n]["cpu_ms_per_min"]) for n in PROGRAMS}))
    rows.append(("tree wake-ups per idle minute", "",
                 {n: per_instance(idle_data[n]["wakeups_per_min"]) for n in PROGRAMS}))
    return rows


def intervals(results):
    """{name: (ratio, low, high)} of every ratio of the phase."""
    found = {}
    for figure, _, values in figures(results):
        for ours, theirs in PAIRS:
            found[f"real app: {figure}, {ours}/{theirs}"] = bench_stats.ratio_interval(
                values[ours], values[theirs])
    return found


def _interval_text(ours, theirs):
    if min(len(ours), len(theirs)) < 3:  # too few rounds for an interval that means anything
        return f"{bench_stats.mean(ours) / bench_stats.mean(theirs):.2f} [n/a]"
    interval = bench_stats.ratio_interval(ours, theirs)
    if interval is None:
        return "n/a"
    return f"{interval[0]:.2f} [{interval[1]:.2f}–{interval[2]:.2f}]"


def _value_text(values, unit):
    value = bench_stats.mean(values)
    number = f"{value:.1f}" if unit == "MiB" or value < 100 else f"{value:.0f}"
    return f"{number} {unit}".strip()


def tables(results, table):
    """The phase's figures and where each program's idle figures go, as text, with table()
    (report.py's) laying them out."""
    rows = []
    for figure, unit, values in figures(results):
        rows.append((figure, *(_value_text(values[n], unit) for n in PROGRAMS),
                     *(_interval_text(values[a], values[b]) for a, b in PAIRS)))
    header = ("figure", *(LABELS[n] for n in PROGRAMS),
              *(f"{LABELS[a]} / {LABELS[b]}" for a, b in PAIRS))
    idle = results["idle"]
    idle_data = results["idle_figures"]
    samples = len(idle_data["shell"]["cpu_ms_per_min"]) // results["instances"]
    text = (f"Real application ({results['client_bytes'] / 2 ** 20:.1f} MiB of script in "
            f"{results['modules']} modules; exec to ready: "
            f"{len(results['ready']['shell']['ready_ms'])} rounds, one program at a time; memory, CPU and wake-ups: {results['instances']} "
            f"instances of each program at the same time, idle from {idle['settle_s']:g} s to "
            f"{idle['duration_s']:g} s after launch in {samples} samples of "
            f"{idle['sample_s']:g} s each; ratio [95 % interval])\n\n" + table(rows, header))
    last = str(idle["pss_marks_s"][-1])
    where = []
    for name in PROGRAMS:
        data = idle_data[name]
        minutes = data["idle_minutes"] or 1
        instances = len(data["memory_by_kind_kib"][last])
        kinds = sorted(set().union(*data["memory_by_kind_kib"][last]) |
                       set(data["cpu_ms_by_kind"]))
        wakeups = {}
        for thread, count in data["wakeups_by_thread"].items():
            kind = thread.split(": ", 1)[0]
            wakeups[kind] = wakeups.get(kind, 0) + count
        for kind in kinds:
            pss = sum(k.get(kind, 0) for k in data["memory_by_kind_kib"][last]) / instances / 1024
            where.append((LABELS[name], kind, f"{pss:.1f} MiB",
                          f"{data['cpu_ms_by_kind'].get(kind, 0) / minutes:.0f} ms",
                          f"{wakeups.get(kind, 0) / minutes:.0f}"))
    text += ("\n\nWhere it goes (means per instance; memory at the last mark, each page once "
             "per kind of process, CPU and wake-ups per idle minute)\n\n" +
             table(where, ("program", "process", "memory", "CPU", "wake-ups")))
    threads = []
    for name in PROGRAMS:
        data = idle_data[name]
        minutes = data["idle_minutes"] or 1
        busiest = sorted(data["wakeups_by_thread"].items(), key=lambda item: -item[1])[:8]
        threads += [(LABELS[name], thread, f"{count / minutes:.0f}") for thread, count in busiest]
    text += ("\n\nThe threads that wake up most (per idle minute, mean per instance)\n\n" +
             table(threads, ("program", "process: thread", "wake-ups")))
    return text


def agreement(first, second, table):
    """Each ratio of two runs of the phase side by side, and whether their intervals overlap."""
    one, two = intervals(first), intervals(second)
    rows = []
    for name, a in one.items():
        b = two.get(name)
        if a is None or b is None:
            continue
        overlap = a[1] <= b[2] and b[1] <= a[2]
        rows.append((name.removeprefix("real app: "), f"{a[0]:.2f} [{a[1]:.2f}–{a[2]:.2f}]",
                     f"{b[0]:.2f} [{b[1]:.2f}–{b[2]:.2f}]", "yes" if overlap else "NO"))
    return (f"Real application: agreement of the run of {second.get('started', '?')} with the "
            f"run of {first.get('started', '?')}\n\n" +
            table(rows, ("ratio", "first run", "second run", "intervals overlap")))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--chromium", default="/usr/bin/chromium")
    parser.add_argument("--json")
    parser.add_argument("--rounds", type=int, default=10, help="rounds of exec to ready")
    parser.add_argument("--instances", type=int, default=4,
                        help="instances of each program in the idle phase")
    parser.add_argument("--settle", type=float, default=60,
                        help="seconds after launch the idle figures start at")
    parser.add_argument("--sample", type=float, default=60, help="seconds per idle sample")
    parser.add_argument("--duration", type=float, default=600, help="seconds of the idle phase")
    parser.add_argument("--pss-marks", type=float, nargs="+", default=[60, 600],
                        help="seconds after launch the trees' PSS is taken at")
    parser.add_argument("--modules", type=int, default=60)
    parser.add_argument("--module-kib", type=int, default=86)
    parser.add_argument("--quick", action="store_true", help="a short run, to check the harness")
    args = parser.parse_args()
    if args.quick:
        args.rounds, args.instances = 2, 1
        args.settle, args.sample, args.duration, args.pss_marks = 30, 15, 75, [60]
    e2e.enter_private_network()

    files = real_app_client.generate(args.modules, args.module_kib * 1024)
    results = {"started": time.strftime("%Y-%m-%d %H:%M:%S %Z"),
               "client_bytes": sum(len(text.encode()) for _, text in files.values()),
               "modules": args.modules, "instances": args.instances,
               "idle": {"settle_s": args.settle, "sample_s": args.sample,
                        "duration_s": args.duration, "pss_marks_s": args.pss_marks},
               "chromium_flags": CHROMIUM_FLAGS, "load_average": [os.getloadavg()]}
    begin = time.monotonic()
    with contextlib.ExitStack() as stack:
        sessions = [stack.enter_context(e2e.Session())]
        client = Client(sessions[0].server, files)
        stack.callback(client.stopping.set)
        sessions += [stack.enter_context(e2e.Session(serve=False))
                     for _ in range(args.instances * len(PROGRAMS) - 1)]
        launchers = [Launcher(args, session) for session in sessions]
        for launcher in launchers:
            stack.callback(launcher.close)
        results["ready"] = ready_rounds(sessions[0], launchers[0], args)
        results["load_average"].append(os.getloadavg())
        results["idle_figures"] = idle(sessions, launchers, args)
        results["load_average"].append(os.getloadavg())
    results["seconds"] = time.monotonic() - begin
    write_results(results, args.json)


if __name__ == "__main__":
    main()
