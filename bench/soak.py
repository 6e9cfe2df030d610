"""Soak: does the web process grow under bridge traffic?

A page invokes a refused command at a steady rate and reloads itself at a fixed period, for a
given number of minutes; the resident memory of the program's web processes (and, for
comparison, of the host and network processes) is sampled every few seconds. The figure is the
least-squares slope of the web processes' RSS after the first minute, in MB/h (10^6 bytes),
with a 95 % interval. The samples of one reload period are averaged first, so the collector's
and the reload's saw-tooth does not pass for a trend and the residuals are nearly independent.

Variants, to say whose growth it is:
  invoke    window.__KAVEO_INTERNALS__.invoke of a refused command (what a web client does)
  wire      the same request made by hand with fetch (the key taken from the page's own first
            invoke): the engine's and the host's part without the page scripts' objects
  none      the same timers and reloads, no call at all

The engine's own settings reach the program from the environment, so the same run with
WEBKIT_DISABLE_COMPOSITING_MODE=1, or with WEBKIT_SKIA_ENABLE_CPU_RENDERING=0 (GPU painting, which
the shell turns off on a machine without a GPU render node, as here under Xvfb), tells the growth
of the engine's painting path from the bridge's.

Usage: soak.py --program PATH [--minutes 60] [--rate 50] [--reload 30] [--variant invoke]
               [--path ipc|fallback] [--json FILE]
Runs inside a network namespace of its own, as the end-to-end tests do.
"""

import argparse
import json
import math
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import torvanel_e2e as e2e  # noqa: E402

COMMAND = "plugin:opener|open_url"
MB = 1e6

PAGE_JS = """
const COMMAND = 'plugin:opener|open_url';
let calls = 0, answered = 0, refused = 0;
const answer = (refusal) => { answered++; if (refusal !== 'resolved') refused++; };
const invoke = () => window.__KAVEO_INTERNALS__.invoke(COMMAND, {url: 'https://example.com/'})
  .then(() => 'resolved', (e) => e);

// The wire by hand: the page's first invoke shows the request the page scripts make.
let wire = null;
const realFetch = window.fetch;
function byHand() {
  const {url, init} = wire;
  return realFetch(url, init).then((r) => {
    const type = (r.headers.get('content-type') || '').split(',')[0];
    const body = type === 'application/json' ? r.json()
               : type === 'text/plain' ? r.text() : r.arrayBuffer();
    return body.then((data) => r.headers.get('Kaveo-Response') === 'ok' ? 'resolved' : data);
  });
}
async function learnWire() {
  if (!window.__KAVEO_INTERNALS__) {
    // The bare program: its "ipc" scheme wants the four headers, whatever their values.
    wire = {url: 'ipc://localhost/' + encodeURIComponent(COMMAND), init: {method: 'POST',
      body: JSON.stringify({url: 'https://example.com/'}), headers: {
        'Content-Type': 'application/json', 'Kaveo-Callback': 1, 'Kaveo-Error': 2,
        'Kaveo-Invoke-Key': 'wB8g.x!0Kq7=Zp2Lm4/T'}}};
    return;
  }
  window.fetch = (url, init) => {
    if (String(url).startsWith('ipc:')) wire = {url, init};
    return realFetch(url, init);
  };
  await invoke();
  window.fetch = realFetch;
  if (!wire) throw new Error('no ipc request seen');
}

async function start() {
  if (VARIANT === 'wire') await learnWire();
  const call = VARIANT === 'invoke' ? invoke : VARIANT === 'wire' ? byHand
             : () => Promise.resolve('resolved');
  // Timers fire at most every few ms; higher rates send several calls per tick.
  const perTick = Math.max(1, Math.round(RATE / 100));
  setInterval(() => {
    for (let i = 0; i < perTick; i++) { calls++; call().then(answer); }
  }, 1000 * perTick / RATE);
  setTimeout(() => {
    report({calls, answered, refused, variant: VARIANT}).finally(() => location.reload());
  }, RELOAD_S * 1000);
}
addEventListener('load', () => start().catch((e) => report({error: String(e)})));
"""

NO_SCHEME_FETCH = {"Content-Security-Policy": "connect-src 'self'"}


def rss_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def sample(root_pid):
    kib = {"web": 0, "network": 0, "host": rss_kib(root_pid)}
    web_pids = []
    for pid, name in e2e.process_tree(root_pid).items():
        if name.startswith("WebKitWebProces"):
            kib["web"] += rss_kib(pid)
            web_pids.append(pid)
        elif name.startswith("WebKitNetworkPr"):
            kib["network"] += rss_kib(pid)
    return kib, web_pids


def dump_smaps(folder, when, root_pid):
    os.makedirs(folder, exist_ok=True)
    for pid, name in e2e.process_tree(root_pid).items():
        if name.startswith("WebKitWebProces"):
            try:
                with open(f"/proc/{pid}/smaps") as f, \
                        open(os.path.join(folder, f"{pid}-{when}.smaps"), "w") as out:
                    out.write(f.read())
            except OSError:
                pass


def t_quantile_975(df):
    # Student's t, two-sided 95 %; close enough past a handful of degrees of freedom.
    table = {1: 12.71, 2: 4.30, 3: 3.18, 4: 2.78, 5: 2.57, 6: 2.45, 7: 2.36, 8: 2.31, 9: 2.26,
             10: 2.23}
    return table.get(df, 1.96 + 2.5 / df)


def slope(points):
    """(slope, low, high) of y on x by least squares, with a 95 % interval."""
    n = len(points)
    if n < 3:
        return None
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    mx, my = statistics.fmean(xs), statistics.fmean(ys)
    sxx = sum((x - mx) ** 2 for x in xs)
    b = sum((x - mx) * (y - my) for x, y in points) / sxx
    a = my - b * mx
    residual = sum((y - a - b * x) ** 2 for x, y in points) / (n - 2)
    half = t_quantile_975(n - 2) * math.sqrt(residual / sxx)
    return b, b - half, b + half


def period_means(samples, key, start, period):
    """(mid time, mean) per reload period from start on, in hours and MB."""
    groups = {}
    for s in samples:
        if s["t"] >= start:
            groups.setdefault(int((s["t"] - start) // period), []).append(s[key])
    means = []
    for index, values in sorted(groups.items()):
        if len(values) >= 2:
            means.append(((start + (index + 0.5) * period) / 3600,
                          statistics.fmean(values) * 1024 / MB))
    # A last period cut short by the end would weigh like a whole one.
    return means[:-1] if len(means) > 2 else means


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--minutes", type=float, default=60)
    parser.add_argument("--rate", type=float, default=50, help="calls per second")
    parser.add_argument("--reload", type=float, default=30, help="seconds between reloads")
    parser.add_argument("--bare", help="run this bare engine program (bench/bare_webview.cpp, "
                        "with the shell's sandbox and a persistent profile) in place of the shell")
    parser.add_argument("--variant", choices=["invoke", "wire", "none"], default="invoke")
    parser.add_argument("--path", choices=["ipc", "fallback"], default="ipc")
    parser.add_argument("--interval", type=float, default=2, help="seconds between samples")
    parser.add_argument("--settle", type=float, default=60,
                        help="seconds left out of the slope at the start")
    parser.add_argument("--json")
    parser.add_argument("--smaps", help="folder to copy the web processes' smaps into, once the "
                        "first minute is over and at the end, to see which mappings grew")
    args = parser.parse_args()
    e2e.enter_private_network()
    e2e.PROGRAM = os.path.abspath(args.program)

    samples, reports = [], []
    with e2e.Session() as session:
        session.server._httpd.handle_error = lambda request, address: None
        script = (f"const VARIANT = '{args.variant}', RATE = {args.rate}, "
                  f"RELOAD_S = {args.reload};" + PAGE_JS)
        headers = NO_SCHEME_FETCH if args.path == "fallback" else {}
        session.server.serve("/", e2e.page("<script>" + script + "</script>"), headers=headers)
        if args.bare:
            if args.variant == "invoke":
                sys.exit("the bare program has no invoke; use --variant wire or none")
            program = session.launch(command=[
                os.path.abspath(args.bare), "--sandbox", "--shell-painting", "--profile",
                os.path.join(session.root, "bare-profile"), e2e.WEB_CLIENT_URL + "/"])
            e2e.wait_for(program.web_processes, timeout=60, what="a web process")
        else:
            program = session.launch()
            program.window(timeout=60)
        begin = time.monotonic()
        end = begin + args.minutes * 60
        web_pids = set()
        dumped = False
        while time.monotonic() < end:
            if args.smaps and not dumped and time.monotonic() - begin >= args.settle:
                dump_smaps(args.smaps, "start", program.process.pid)
                dumped = True
            if not program.running():
                sys.exit("the program ended early:\n" + program.output()[-4000:])
            kib, pids = sample(program.process.pid)
            web_pids.update(pids)
            samples.append({"t": time.monotonic() - begin, **kib})
            while not session.server.reports.empty():
                report = session.server.reports.get()
                if "error" in report:
                    sys.exit("the page failed: " + report["error"])
                reports.append(report)
            time.sleep(args.interval)
        if args.smaps:
            dump_smaps(args.smaps, "end", program.process.pid)
        if args.bare:
            program.stop()
        else:
            program.close_window()
            program.wait(30)

    calls = sum(r["calls"] for r in reports)
    answered = sum(r["answered"] for r in reports)
    refused = sum(r["refused"] for r in reports)
    if args.variant != "none" and (answered == 0 or refused != answered):
        sys.exit(f"calls were not refused as expected: {answered} answered, {refused} refused")
    result = {"program": "bare" if args.bare else "shell", "variant": args.variant, "path": args.path, "rate": args.rate,
              "reload_s": args.reload, "minutes": args.minutes, "calls": calls,
              "answered": answered, "periods": len(reports), "web_pids": sorted(web_pids),
              "load_average": os.getloadavg(), "samples": samples, "slopes_mb_per_h": {}}
    lines = [f"soak: {'bare program' if args.bare else 'shell'}, {args.variant} on the {args.path} path, {args.rate:g} calls/s, reload every "
             f"{args.reload:g} s, {args.minutes:g} min; {calls} calls ({answered} answered), "
             f"{len(reports)} reloads, web processes {sorted(web_pids)}"]
    for key in ("web", "host", "network"):
        points = period_means(samples, key, args.settle, args.reload)
        fit = slope(points)
        if fit is None:
            continue
        result["slopes_mb_per_h"][key] = fit
        first = points[0][1]
        last = points[-1][1]
        lines.append(f"  {key:8} RSS {first:7.1f} → {last:7.1f} MB, slope after "
                     f"{args.settle:g} s: {fit[0]:+.2f} MB/h [95 %: {fit[1]:+.2f} – {fit[2]:+.2f}]")
    lines.append(f"  load average at the end: {' '.join(f'{v:.1f}' for v in os.getloadavg())}")
    print("\n".join(lines))
    if args.json:
        with open(args.json, "w") as f:
            json.dump(result, f, indent=1)


if __name__ == "__main__":
    main()
