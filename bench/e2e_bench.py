"""End-to-end benchmark: the shell beside the bare engine, in rounds, on one machine.

Three floors per path, so every ratio says whose cost it is:
  (a) the engine's bare transport: a custom-scheme fetch with no extra header answered at once,
      and a message-handler post answered by an evaluated script;
  (b) the bridge's wire done by hand in the bare program: the same POST, URL form, four
      headers, body and response headers on the "ipc" path; the same JSON message and evaluated
      runCallback answer on the fallback path;
  (c) the shell's full invoke.

All three stay loaded side by side (the shell twice: one page on the "ipc" path, one whose
policy forbids the fetch, so it falls back to messages; the bare program with the shell's web
process sandbox and a persistent profile, so the ratios compare transports, not settings).
Each round runs every figure on each side back to back, in an order that turns round every
round, so the machine's drift hits both alike; rounds go on until every ratio's 95 % interval
is within the target, or the time budget is spent. Then payloads from 1 KiB to just under
64 MiB, the host's PSS after the largest and 10 s later, and start-up beside three bare
variants (plain, with the web process sandbox, with the sandbox and a persistent profile) in
rounds of their own.

Usage: e2e_bench.py --program PATH --bare PATH [--json FILE] [--quick]
Runs inside a network namespace of its own, as the end-to-end tests do.
"""

import argparse
import json
import os
import queue
import subprocess
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_stats  # noqa: E402
import torvanel_e2e as e2e  # noqa: E402

COMMAND = "plugin:opener|open_url"
REFUSAL = f"Command {COMMAND} not allowed by ACL"
KIB, MIB = 1024, 1024 * 1024
# The host refuses request bodies of 64 MiB and more, so the largest payload stays 64 KiB under.
PAYLOAD_SIZES = [KIB, 64 * KIB, MIB, 16 * MIB, 64 * MIB - 64 * KIB]
PAYLOAD_CALLS = {KIB: 20, 64 * KIB: 10, MIB: 4, 16 * MIB: 1, 64 * MIB - 64 * KIB: 1}

# Every page takes jobs from the harness by long-polling /__next, runs them and reports.
DRIVER_JS = """
const COMMAND = 'plugin:opener|open_url';
// A JSON payload whose text is exactly `size` bytes ({"data":"xx…"}), or the small usual one.
function payloadOf(size) {
  return size ? {data: 'x'.repeat(Math.max(0, size - 11))} : {url: 'https://example.com/'};
}
async function sequential(call, calls, payload) {
  const times = [];
  let answer;
  for (let i = 0; i < calls; i++) {
    const start = performance.now();
    answer = await call(payload);
    times.push(performance.now() - start);
  }
  return {times, answer};
}
async function inFlight(call, calls, lanes, payload) {
  let started = 0;
  const begin = performance.now();
  async function lane() { while (started < calls) { started++; await call(payload); } }
  await Promise.all(Array.from({length: lanes}, lane));
  return {seconds: (performance.now() - begin) / 1000};
}
async function drive(calls) {
  for (;;) {
    const job = await (await fetch('/__next?who=' + WHO, {cache: 'no-store'})).json();
    if (job.stop) return;
    const call = calls[job.path];
    const payload = payloadOf(job.size);
    const result = job.lanes ? await inFlight(call, job.calls, job.lanes, payload)
                             : await sequential(call, job.calls, payload);
    await fetch('/__report', {method: 'POST', headers: {'Content-Type': 'application/json'},
      body: JSON.stringify({who: WHO, job: job.id, isolated: self.crossOriginIsolated,
                            ...result})});
  }
}
"""

SHELL_PAGE = DRIVER_JS + """
const invoke = (payload) => window.__KAVEO_INTERNALS__.invoke(COMMAND, payload)
  .then(() => 'resolved', (e) => e);
addEventListener('load', () => drive({ipc: invoke, fallback: invoke}));
"""

BARE_PAGE = DRIVER_JS + """
// (a) the engine's bare transport.
const pending = [];
window.__rawReply = (value) => pending.shift()(value);
const rawMessage = () => new Promise((resolve) => {
  pending.push(resolve);
  window.webkit.messageHandlers.raw.postMessage('{"cmd":"x"}');
});
const rawScheme = () => fetch('raw://localhost/plugin%3Aopener%7Copen_url', {method: 'POST',
  headers: {'Content-Type': 'application/json'}, body: '{"url":"https://example.com/"}'})
  .then((r) => r.json());

// (b) the wire by hand: the request and answer the bridge's transport fixes, nothing more.
const KEY = 'wB8g.x!0Kq7=Zp2Lm4/T';
const wireUrl = 'ipc://localhost/' + encodeURIComponent(COMMAND);
let nextId = 1;
const wireFetch = (payload) => {
  const callback = nextId++, error = nextId++;
  return fetch(wireUrl, {method: 'POST', body: JSON.stringify(payload), headers: {
    'Content-Type': 'application/json', 'Kaveo-Callback': callback, 'Kaveo-Error': error,
    'Kaveo-Invoke-Key': KEY}})
    .then((r) => {
      const id = r.headers.get('Kaveo-Response') === 'ok' ? callback : error;
      const type = (r.headers.get('content-type') || '').split(',')[0];
      const body = type === 'application/json' ? r.json()
                 : type === 'text/plain' ? r.text() : r.arrayBuffer();
      return body.then((data) => id === error ? data : 'resolved');
    });
};
const waiting = new Map();
window.__KAVEO_INTERNALS__ = {runCallback(id, data) {
  const resolve = waiting.get(id);
  waiting.delete(id);
  resolve(data);
}};
const wirePost = (payload) => new Promise((resolve) => {
  const callback = nextId++, error = nextId++;
  waiting.set(error, resolve);
  window.webkit.messageHandlers.ipc.postMessage(JSON.stringify({cmd: COMMAND, callback, error,
    options: {customProtocolIpcBlocked: true}, payload, __KAVEO_INVOKE_KEY__: KEY}));
});
addEventListener('load', () => drive({'raw-scheme': rawScheme, 'raw-message': rawMessage,
  'wire-ipc': wireFetch, 'wire-fallback': wirePost}));
"""

LOAD_PAGE = """<script>
addEventListener('load', () => report({loaded: performance.timeOrigin + performance.now()}));
</script>"""

# Cross-origin isolation gives the page a finer clock than the coarse one WebKit gives
# ordinary pages, fine enough to time one call.
ISOLATED = {"Cross-Origin-Opener-Policy": "same-origin",
            "Cross-Origin-Embedder-Policy": "require-corp"}
# Forbids the page's fetch to the "ipc" scheme, so its calls fall back to messages. The other
# pages get a policy too, one that lets their fetches through, so every page pays alike for the
# engine's policy checks.
NO_SCHEME_FETCH = {"Content-Security-Policy": "connect-src 'self'"}
SCHEME_FETCH = {"Content-Security-Policy": "connect-src 'self' ipc: raw:"}

# Who answers each path: (process, path as the page names it).
SIDES = {
    "ipc": {"a": ("bare", "raw-scheme"), "b": ("bare", "wire-ipc"), "c": ("shell-ipc", "ipc")},
    "fallback": {"a": ("bare", "raw-message"), "b": ("bare", "wire-fallback"),
                 "c": ("shell-fallback", "fallback")},
}


def pss_kib(pids):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def write_results(results, path):
    """The results as JSON, to |path| or, without one, to stdout."""
    text = json.dumps(results, indent=1)
    if path:
        with open(path, "w") as f:
            f.write(text)
    else:
        print(text)


def tree_of(root_pid):
    return list(e2e.process_tree(root_pid))


def cpu_ns_by_thread(root_pid):
    """CPU time in ns so far of each thread of the host process and of the engine's web
    processes below it, by (pid, tid)."""
    spent = {"host": {}, "web": {}}
    for pid in tree_of(root_pid):
        try:
            with open(f"/proc/{pid}/comm") as f:
                name = f.read().strip()
            threads = {}
            for task in os.listdir(f"/proc/{pid}/task"):
                with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                    threads[(pid, task)] = int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            continue
        if pid == root_pid:
            spent["host"].update(threads)
        elif name.startswith("WebKitWebProces"):
            spent["web"].update(threads)
    return spent


def cpu_ns_between(before, after):
    """CPU time in ns spent between two readings of cpu_ns_by_thread, by process kind. A thread
    or process that ended in between takes its time since the first reading with it; one that
    began counts whole. So a web process replaced during a round cannot make the figure
    negative, as a difference of sums did."""
    return {kind: sum(ns - before[kind].get(key, 0) for key, ns in after[kind].items())
            for kind in after}


class Driver:
    """The processes under test and the job queues their pages poll."""

    def __init__(self, session):
        self.session = session
        self.jobs = {}
        self.processes = {}
        self.next_job = 0
        self.shell_headers = {}
        self.log = open(os.path.join(session.root, "bench.log"), "ab")
        # A page's keep-alive connection reset at the end is no error worth a traceback.
        session.server._httpd.handle_error = lambda request, address: None
        session.server.serve("/__next", self._next_job)
        session.server.serve("/", self._shell_page)
        bare_page = e2e.page("<script>const WHO = 'bare';" + BARE_PAGE + "</script>")
        session.server.serve("/bare", bare_page, headers={**ISOLATED, **SCHEME_FETCH})

    def _next_job(self, handler):
        who = urllib.parse.parse_qs(urllib.parse.urlsplit(handler.path).query)["who"][0]
        job = self.jobs.setdefault(who, queue.Queue()).get()
        return 200, {"Content-Type": "application/json"}, json.dumps(job)

    def _shell_page(self, handler):
        who = self.shell_headers["who"]
        body = e2e.page(f"<script>const WHO = '{who}';" + SHELL_PAGE + "</script>")
        return 200, {"Content-Type": "text/html", **ISOLATED, **self.shell_headers["headers"]}, body

    def launch(self, who, command, headers=None):
        self.jobs.setdefault(who, queue.Queue())
        self.shell_headers = {"who": who, "headers": headers or {}}
        # A profile each: the shell refuses a second process on its profile.
        own = {"XDG_DATA_HOME": os.path.join(self.session.root, f"data-{who}"),
               "XDG_CACHE_HOME": os.path.join(self.session.root, f"cache-{who}")}
        process = subprocess.Popen(command, env=self.session.env(own), stdout=self.log,
                                   stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        self.processes[who] = process
        # The first job is answered once the page is up; nothing else is launched before.
        self.run(who, "raw-scheme" if who == "bare" else who.split("-")[1], calls=1)

    def run(self, who, path, calls, lanes=0, size=0, timeout=600):
        self.next_job += 1
        job = {"id": self.next_job, "path": path, "calls": calls, "lanes": lanes, "size": size}
        self.jobs[who].put(job)
        report = self.session.server.report_matching(lambda r: r.get("job") == job["id"],
                                                     timeout=timeout)
        if not report.get("isolated"):
            print("warning: the page was not cross-origin isolated; its clock is coarse",
                  file=sys.stderr)
        return report

    def stop(self):
        for who, process in self.processes.items():
            self.jobs[who].put({"stop": True})
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        self.log.close()


def round_trip_rounds(driver, args):
    """Per round and per side: median and p99 of sequential calls, time per call in flight."""
    data = {path: {side: {"times_ms": [], "flight_us_per_call": [],
                          "host_cpu_us_per_call": [], "web_cpu_us_per_call": []}
                   for side in "abc"} for path in SIDES}
    # Warm-up: the engines' caches and JITs, and the fallback page's switch to messages.
    for path, sides in SIDES.items():
        for side, (who, name) in sides.items():
            answer = driver.run(who, name, calls=args.calls)["answer"]
            if side != "a" and answer != REFUSAL:
                sys.exit(f"{path} ({side}) was not refused as expected: {answer}")
    begin = time.monotonic()
    rounds = 0
    while True:
        rounds += 1
        order = "abc" if rounds % 2 else "cba"
        for path, sides in SIDES.items():
            for side in order:
                who, name = sides[side]
                before = cpu_ns_by_thread(driver.processes[who].pid)
                times = driver.run(who, name, calls=args.calls)["times"]
                spent = cpu_ns_between(before, cpu_ns_by_thread(driver.processes[who].pid))
                figures = data[path][side]
                figures["times_ms"].append([round(t, 4) for t in times])
                # Where the time goes: CPU per call in the host and in the web process (the
                # harness's own two requests per job included alike on every side).
                for process in ("host", "web"):
                    figures[f"{process}_cpu_us_per_call"].append(
                        spent[process] / 1000 / args.calls)
            for side in order:
                who, name = sides[side]
                seconds = driver.run(who, name, calls=args.flight_calls, lanes=100)["seconds"]
                data[path][side]["flight_us_per_call"].append(seconds * 1e6 / args.flight_calls)
        elapsed = time.monotonic() - begin
        if rounds < args.min_rounds or rounds % 3:  # the intervals take a while: every 3rd
            continue
        widest = widest_interval(data, [("c", "b"), ("b", "a")])
        print(f"round trips: round {rounds}, widest interval ±{widest * 100:.1f} %, "
              f"{elapsed:.0f} s", file=sys.stderr)
        if widest <= args.target or elapsed > args.budget or rounds >= args.max_rounds:
            break
    return data


QUANTILES = {"median": 0.5, "p99": 0.99}


def widest_interval(data, pairs, resamples=300):
    widest = 0.0
    for path in data.values():
        for ours, theirs in pairs:
            intervals = [bench_stats.ratio_interval(path[ours]["flight_us_per_call"],
                                                    path[theirs]["flight_us_per_call"],
                                                    resamples=resamples)]
            intervals += [bench_stats.pooled_ratio_interval(path[ours]["times_ms"],
                                                            path[theirs]["times_ms"], q,
                                                            resamples=resamples)
                          for q in QUANTILES.values()]
            for interval in intervals:
                if interval:
                    widest = max(widest, bench_stats.relative_half_width(interval))
    return widest


def payload_rounds(driver, args):
    """Per round, size and side: the median round trip of a few calls with that payload."""
    data = {path: {side: {str(size): [] for size in PAYLOAD_SIZES} for side in "bc"}
            for path in SIDES}
    begin = time.monotonic()
    rounds = 0
    while True:
        rounds += 1
        order = "bc" if rounds % 2 else "cb"
        for size in PAYLOAD_SIZES:
            for path, sides in SIDES.items():
                for side in order:
                    who, name = sides[side]
                    report = driver.run(who, name, calls=PAYLOAD_CALLS[size], size=size)
                    if report["answer"] != REFUSAL:
                        sys.exit(f"{path} ({side}) with {size} bytes: {report['answer']}")
                    data[path][side][str(size)].append(bench_stats.quantile(report["times"],
                                                                            0.5))
        widest = 0.0
        for path in data.values():
            for size in path["c"]:
                interval = bench_stats.ratio_interval(path["c"][size], path["b"][size],
                                                      resamples=400)
                widest = max(widest, bench_stats.relative_half_width(interval))
        elapsed = time.monotonic() - begin
        print(f"payloads: round {rounds}, widest interval ±{widest * 100:.1f} %, "
              f"{elapsed:.0f} s", file=sys.stderr)
        if rounds >= args.min_payload_rounds and (widest <= args.target
                                                  or elapsed > args.payload_budget
                                                  or rounds >= args.max_rounds):
            break
    return data


def memory_after_largest(driver):
    """Host PSS (and the process tree's) right after a 64 MiB round and 10 s later."""
    size = PAYLOAD_SIZES[-1]
    hosts = {"shell-ipc": [("shell-ipc", "ipc")], "shell-fallback": [("shell-fallback",
                                                                        "fallback")],
             "bare": [("bare", "wire-ipc"), ("bare", "wire-fallback")]}
    memory = {}
    for host, jobs in hosts.items():
        for who, name in jobs:
            driver.run(who, name, calls=1, size=size)
        pid = driver.processes[host].pid
        memory[host] = {"host_after_kib": pss_kib([pid]), "tree_after_kib": pss_kib(tree_of(pid))}
    time.sleep(10)
    for host in hosts:
        pid = driver.processes[host].pid
        memory[host]["host_later_kib"] = pss_kib([pid])
        memory[host]["tree_later_kib"] = pss_kib(tree_of(pid))
    return memory


def start_up(session, command, measure_memory):
    """Milliseconds from exec to the page's load event, and the tree's PSS 2 s later."""
    log = open(os.path.join(session.root, "bench.log"), "ab")
    exec_time = time.time() * 1000
    process = subprocess.Popen(command, env=session.env(), stdout=log, stderr=subprocess.STDOUT,
                               stdin=subprocess.DEVNULL)
    try:
        report = session.server.report_matching(lambda r: "loaded" in r, timeout=60)
        loaded = report["loaded"] - exec_time
        if not measure_memory:
            return loaded, None
        time.sleep(2)
        return loaded, pss_kib(tree_of(process.pid))
    finally:
        process.terminate()
        process.wait(10)
        log.close()


def start_up_rounds(session, shell, bare, args):
    session.server.serve_page(LOAD_PAGE)
    profile = os.path.join(session.root, "bare-profile")
    variants = {
        "shell": shell,
        "bare": bare,
        "bare_sandbox": [bare[0], "--sandbox", *bare[1:]],
        # The fair one: every engine setting of the shell's (its painting too).
        "bare_sandbox_profile": [bare[0], "--sandbox", "--shell-painting", "--profile", profile,
                                 *bare[1:]],
    }
    names = list(variants)
    for name in names:  # warm-up: the page cache, the profiles' first creation
        start_up(session, variants[name], False)
    data = {name: {"load_ms": [], "pss_kib": []} for name in names}
    begin = time.monotonic()
    rounds = 0
    while True:
        rounds += 1
        order = names[rounds % len(names):] + names[:rounds % len(names)]
        if rounds % 2 == 0:
            order.reverse()
        for name in order:
            loaded, pss = start_up(session, variants[name], rounds <= args.memory_rounds)
            data[name]["load_ms"].append(loaded)
            if pss is not None:
                data[name]["pss_kib"].append(pss)
        widest = 0.0
        for ours, theirs in (("shell", "bare_sandbox_profile"), ("bare_sandbox", "bare"),
                             ("bare_sandbox_profile", "bare_sandbox")):
            interval = bench_stats.ratio_interval(data[ours]["load_ms"], data[theirs]["load_ms"],
                                                  resamples=400)
            widest = max(widest, bench_stats.relative_half_width(interval))
        elapsed = time.monotonic() - begin
        print(f"start-up: round {rounds}, widest interval ±{widest * 100:.1f} %, "
              f"{elapsed:.0f} s", file=sys.stderr)
        if rounds >= args.min_startup_rounds and (widest <= args.startup_target
                                                  or elapsed > args.startup_budget
                                                  or rounds >= args.max_rounds):
            break
    return data


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--json")
    parser.add_argument("--calls", type=int, default=400, help="sequential calls per round")
    parser.add_argument("--flight-calls", type=int, default=2400,
                        help="calls per round with 100 in flight")
    parser.add_argument("--target", type=float, default=0.05,
                        help="widest relative half-width of a 95 %% interval to stop at")
    parser.add_argument("--startup-target", type=float, default=0.02,
                        help="the same for start-up, whose target (≤ 1.02) is closer to 1")
    parser.add_argument("--min-rounds", type=int, default=12, help="a multiple of 3")
    parser.add_argument("--min-payload-rounds", type=int, default=8)
    parser.add_argument("--min-startup-rounds", type=int, default=10)
    parser.add_argument("--max-rounds", type=int, default=200)
    parser.add_argument("--memory-rounds", type=int, default=3,
                        help="start-up rounds that also wait 2 s and take the PSS")
    parser.add_argument("--budget", type=float, default=600, help="seconds for round trips")
    parser.add_argument("--payload-budget", type=float, default=120)
    parser.add_argument("--startup-budget", type=float, default=150)
    parser.add_argument("--quick", action="store_true", help="a few rounds, to check the harness")
    parser.add_argument("--only", choices=["round-trips", "payloads", "start-up"], action="append")
    args = parser.parse_args()
    if args.quick:
        args.min_payload_rounds = args.min_startup_rounds = 2
        args.min_rounds = args.max_rounds = 3
        args.memory_rounds = 1
        args.calls, args.flight_calls = 100, 200
    e2e.enter_private_network()

    shell = [os.path.abspath(args.program)]
    bare = os.path.abspath(args.bare)
    only = set(args.only or ["round-trips", "payloads", "start-up"])
    results = {"started": time.strftime("%Y-%m-%d %H:%M:%S %Z"), "calls": args.calls,
               "flight_calls": args.flight_calls, "target": args.target}
    begin = time.monotonic()
    with e2e.Session() as session:
        # Each phase gets processes of its own: what minutes of small calls leave in the
        # engines' heaps would otherwise change what large payloads cost, from run to run.
        for phase in ("round-trips", "payloads"):
            if phase not in only:
                continue
            driver = Driver(session)
            try:
                driver.launch("shell-ipc", shell, SCHEME_FETCH)
                driver.launch("shell-fallback", shell, NO_SCHEME_FETCH)
                # The floors run in the shell's engine setting (sandbox, persistent profile,
                # painting), so the ratios compare transports, not settings; start-up prices the
                # first two apart.
                driver.launch("bare", [bare, "--sandbox", "--shell-painting", "--profile",
                                       os.path.join(session.root, f"bare-profile-{phase}"),
                                       e2e.WEB_CLIENT_URL + "/bare"])
                if phase == "round-trips":
                    results["round_trips"] = round_trip_rounds(driver, args)
                else:
                    results["payloads"] = payload_rounds(driver, args)
                    results["memory"] = memory_after_largest(driver)
            finally:
                driver.stop()
        if "start-up" in only:
            results["start_up"] = start_up_rounds(session, shell,
                                                  [bare, e2e.WEB_CLIENT_URL + "/"], args)
    results["seconds"] = time.monotonic() - begin
    write_results(results, args.json)


if __name__ == "__main__":
    main()
