"""End-to-end benchmark: the shell beside the bare engine, in one run on one machine.

Measures, under Xvfb against a loopback web client:
  - one refused invoke's round trip over the "ipc" scheme and over the fallback path
    (sequential median and p99, and calls per second with 100 in flight), beside the engine's
    floor for each path: a raw custom-scheme fetch answered at once, and a raw message-handler
    post answered by an evaluated script, both in a bare WebKitGTK program;
  - start-up, from exec to the web client's load event, and the PSS of the whole process tree
    2 s after load, beside the bare program loading the same page.

Usage: e2e_bench.py --program PATH --bare PATH [--runs N] [--calls N] [--json FILE]
Runs inside a network namespace of its own, as the end-to-end tests do.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import torvanel_e2e as e2e  # noqa: E402

LOAD_PAGE = """<script>
addEventListener('load', () => report({loaded: performance.timeOrigin + performance.now()}));
</script>"""

# Runs the same loop over any "call" that gives a promise: sequential timings, then a fixed
# number of calls with `inflight` outstanding at any time.
ROUND_TRIP_JS = """
async function measure(call, calls, inflight) {
  for (let i = 0; i < 200; i++) await call();            // warm-up
  const times = [];
  for (let i = 0; i < calls; i++) {
    const start = performance.now();
    await call();
    times.push(performance.now() - start);
  }
  let started = 0;
  const total = calls * 2;
  const begin = performance.now();
  async function lane() { while (started < total) { started++; await call(); } }
  await Promise.all(Array.from({length: inflight}, lane));
  const seconds = (performance.now() - begin) / 1000;
  return {times, perSecond: total / seconds, isolated: self.crossOriginIsolated};
}
"""

SHELL_IPC_PAGE = ROUND_TRIP_JS + """
const I = window.__KAVEO_INTERNALS__;
const refused = () => I.invoke('plugin:opener|open_url', {url: 'https://example.com/'})
  .then(() => 'resolved', (e) => e);
addEventListener('load', async () => {
  const first = await refused();
  report({path: 'ipc', first, ...await measure(refused, CALLS, 100)});
});
"""

# The page's policy forbids fetches to other origins, so the first call fails over to the
# message channel and every later call of this document takes that path.
SHELL_FALLBACK_PAGE = SHELL_IPC_PAGE.replace("path: 'ipc'", "path: 'fallback'")

BARE_PAGE = ROUND_TRIP_JS + """
const pending = [];
window.__rawReply = (value) => pending.shift()(value);
const rawPost = () => new Promise((resolve) => {
  pending.push(resolve);
  window.webkit.messageHandlers.raw.postMessage('{"cmd":"x"}');
});
const rawFetch = () => fetch('raw://localhost/plugin%3Aopener%7Copen_url', {method: 'POST',
  headers: {'Content-Type': 'application/json'}, body: '{"url":"https://example.com/"}'})
  .then((r) => r.json());
addEventListener('load', async () => {
  report({path: 'raw-scheme', ...await measure(rawFetch, CALLS, 100)});
  report({path: 'raw-message', ...await measure(rawPost, CALLS, 100)});
});
"""


def pss_of_tree(root_pid):
    """Total PSS in KiB of a process and all its descendants."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
                children.setdefault(ppid, []).append(int(entry))
            except (OSError, IndexError, ValueError):
                pass
    total, stack = 0, [root_pid]
    while stack:
        pid = stack.pop()
        stack.extend(children.get(pid, []))
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def start_up(session, command):
    """Milliseconds from exec to the page's load event, and the tree's PSS 2 s later."""
    session.server.serve_page(LOAD_PAGE)
    log = open(os.path.join(session.root, "bench.log"), "ab")
    exec_time = time.time() * 1000
    process = subprocess.Popen(command, env=session.env(), stdout=log, stderr=subprocess.STDOUT)
    try:
        report = session.server.report_matching(lambda r: "loaded" in r, timeout=60)
        time.sleep(2)
        return report["loaded"] - exec_time, pss_of_tree(process.pid)
    finally:
        process.terminate()
        process.wait(10)
        log.close()


# Cross-origin isolation gives the page a finer clock than the coarse one WebKit gives
# ordinary pages, fine enough to time one call.
ISOLATED = {"Cross-Origin-Opener-Policy": "same-origin",
            "Cross-Origin-Embedder-Policy": "require-corp"}


def round_trips(session, command, page, reports, headers=None):
    session.server.serve("/", e2e.page("<script>" + page + "</script>"),
                         headers={**ISOLATED, **(headers or {})})
    log = open(os.path.join(session.root, "bench.log"), "ab")
    process = subprocess.Popen(command, env=session.env(), stdout=log, stderr=subprocess.STDOUT)
    try:
        return [session.server.next_report(timeout=600) for _ in range(reports)]
    finally:
        process.terminate()
        process.wait(10)
        log.close()


def summary(report):
    if not report.get("isolated"):
        print("warning: the page was not cross-origin isolated; its clock is coarse",
              file=sys.stderr)
    times = sorted(report["times"])
    p99 = times[min(len(times) - 1, int(len(times) * 0.99))]
    return {"median_ms": statistics.median(times), "p99_ms": p99,
            "per_second": report["perSecond"]}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--calls", type=int, default=2000)
    parser.add_argument("--json")
    args = parser.parse_args()
    e2e.enter_private_network()

    shell = [os.path.abspath(args.program)]
    bare = [os.path.abspath(args.bare), e2e.WEB_CLIENT_URL + "/"]
    calls = str(args.calls)
    results = {}
    with e2e.Session() as session:
        ipc = round_trips(session, shell, SHELL_IPC_PAGE.replace("CALLS", calls), 1)[0]
        fallback = round_trips(
            session, shell, SHELL_FALLBACK_PAGE.replace("CALLS", calls), 1,
            headers={"Content-Security-Policy": "connect-src 'self'"})[0]
        raw_scheme, raw_message = round_trips(session, bare, BARE_PAGE.replace("CALLS", calls), 2)
        for name, report in (("ipc", ipc), ("fallback", fallback)):
            if report["first"] != "Command plugin:opener|open_url not allowed by ACL":
                sys.exit(f"the {name} round trip was not refused as expected: {report['first']}")
        results["invoke_ipc"] = summary(ipc)
        results["invoke_fallback"] = summary(fallback)
        results["raw_scheme"] = summary(raw_scheme)
        results["raw_message"] = summary(raw_message)

        starts = {"shell": [], "bare": []}
        for _ in range(args.runs):  # alternating, so drift hits both alike
            starts["shell"].append(start_up(session, shell))
            starts["bare"].append(start_up(session, bare))
        for who, runs in starts.items():
            results[f"startup_{who}"] = {
                "median_ms": statistics.median(r[0] for r in runs),
                "pss_kib": statistics.median(r[1] for r in runs),
                "runs": len(runs)}

    print(json.dumps(results, indent=2))
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, indent=2)


if __name__ == "__main__":
    main()
