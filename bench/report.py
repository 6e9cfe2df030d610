"""Prints the benchmark table from the micro-benchmark and end-to-end results, with a 95 %
interval beside every ratio, and writes the chart of cost against payload size as SVG.

Usage: report.py MICRO_JSON E2E_JSON [--out-dir DIR]   (writes DIR/table.md, DIR/cost-vs-work.svg)
                 [--real-app REAL_APP_JSON [--real-app-against OTHER_RUN]]
"""

import argparse
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_stats  # noqa: E402
from bench_stats import mean  # noqa: E402

FLOORS = ("Floors: (a) the engine's bare transport (a custom-scheme fetch with one header "
          "answered at once; a posted message answered by one evaluated script), (b) the "
          "bridge's wire by hand in the bare program (the POST with its URL form, four headers, "
          "body and answer headers; the JSON message and the evaluated runCallback answer), (c) "
          "the shell's full invoke. (b)/(a) is what the wire costs, (c)/(b) what the bridge "
          "adds.")


def micro_ns(micro, name):
    for b in micro.get("benchmarks", []):
        if b["name"] == name:
            scale = {"ns": 1, "us": 1e3, "ms": 1e6}[b["time_unit"]]
            return b["real_time"] * scale
    return None


def interval_text(ours, theirs, target=None, q=None):
    """The ratio of means (or of pooled q-quantiles of rounds of calls) and its interval."""
    interval = (bench_stats.ratio_interval(ours, theirs) if q is None
                else bench_stats.pooled_ratio_interval(ours, theirs, q))
    if interval is None:
        return "n/a", None
    ratio, low, high = interval
    text = f"{ratio:.2f} [{low:.2f}–{high:.2f}]"
    if target is not None and high > target:
        text += " (!)"
    return text, interval


def table(rows, header):
    widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(len(header))]
    line = lambda r: "| " + " | ".join(str(v).ljust(w) for v, w in zip(r, widths)) + " |"
    out = [line(header), "|" + "|".join("-" * (w + 2) for w in widths) + "|"]
    out += [line(r) for r in rows]
    return "\n".join(out)


def size_name(size):
    size = int(size)
    if size >= 1024 * 1024 and size % (1024 * 1024) == 0:
        return f"{size // (1024 * 1024)} MiB"
    if size >= 1024 * 1024:
        whole = round(size / (1024 * 1024))
        return f"{whole} MiB − {(whole * 1024 * 1024 - size) // 1024} KiB"
    return f"{size // 1024} KiB"


def micro_table(micro):
    rows = []
    for name, figure, limit in (
            ("BM_IpcRequestRefused", "decode + dispatch of a refused ipc call", 2000),
            ("BM_FallbackMessageRefused", "fallback message to evaluated script", None),
            ("BM_IpcRequestRefusedLarge/16777216", "the same ipc call with a 16 MiB payload",
             None),
            ("BM_FallbackMessageRefusedLarge/16777216",
             "the same fallback message with a 16 MiB payload", None),
            ("BM_AppSchemeRoot", "app scheme answer to \"/\"", 20000),
            ("BM_ParseOriginHeader", "parse an Origin header", None),
            ("BM_ParseInternationalHost", "parse a URL with an international host", None),
            ("BM_RenderPageScripts", "render the page-script list", None)):
        ns = micro_ns(micro, name)
        if ns is not None:
            rows.append((f"host: {figure}", f"{ns / 1000:.2f} µs",
                         f"≤ {limit / 1000:g} µs" if limit else ""))
    return table(rows, ("figure", "time", "target")) if rows else ""


def round_trip_table(data):
    rows = []
    quantiles = (("median round trip", 0.5), ("p99 round trip", 0.99))
    # Means over rounds; the CPU figures say where the time goes and have no target.
    means = (("flight_us_per_call", "time per call, 100 in flight", True),
             ("host_cpu_us_per_call", "host CPU per sequential call", False),
             ("web_cpu_us_per_call", "web process CPU per sequential call", False))
    for path in ("ipc", "fallback"):
        sides = data[path]
        for label, q in quantiles:
            a, b, c = (bench_stats.pooled_quantile(sides[s]["times_ms"], q) for s in "abc")
            wire = interval_text(sides["b"]["times_ms"], sides["a"]["times_ms"], q=q)[0]
            ours = interval_text(sides["c"]["times_ms"], sides["b"]["times_ms"], q=q,
                                 target=1.2)[0]
            rows.append((f"{path}: {label}", f"{a:.3f} ms", f"{b:.3f} ms", f"{c:.3f} ms", wire,
                         ours, "≤ 1.20"))
        for key, label, targeted in means:
            a, b, c = (mean(sides[s][key]) for s in "abc")
            wire = interval_text(sides["b"][key], sides["a"][key])[0]
            ours = interval_text(sides["c"][key], sides["b"][key],
                                 target=1.2 if targeted else None)[0]
            rows.append((f"{path}: {label}", f"{a:.1f} µs", f"{b:.1f} µs", f"{c:.1f} µs", wire,
                         ours, "≤ 1.20" if targeted else ""))
        rounds = len(sides["c"]["times_ms"])
    header = ("figure", "(a) engine", "(b) wire", "(c) invoke", "(b)/(a) wire's cost",
              "(c)/(b) ours", "target (c)/(b)")
    return table(rows, header), rounds


def payload_table(data):
    rows = []
    for path in ("ipc", "fallback"):
        for size in data[path]["c"]:
            b, c = mean(data[path]["b"][size]), mean(data[path]["c"][size])
            ratio, _ = interval_text(data[path]["c"][size], data[path]["b"][size])
            mib = int(size) / (1024 * 1024)
            rows.append((f"{path}: {size_name(size)}", f"{b:.2f} ms", f"{c:.2f} ms", ratio,
                         f"{mib / b * 1000:.3g} MiB/s", f"{mib / c * 1000:.3g} MiB/s"))
    rounds = len(data["ipc"]["c"][next(iter(data["ipc"]["c"]))])
    header = ("payload", "(b) wire round trip", "(c) invoke round trip", "(c)/(b)",
              "(b) throughput", "(c) throughput")
    return table(rows, header), rounds


def memory_table(memory):
    rows = []
    names = {"shell-ipc": "shell, ipc page", "shell-fallback": "shell, fallback page",
             "bare": "bare program (both wire floors)"}
    for host, label in names.items():
        m = memory[host]
        rows.append((label, f"{m['host_after_kib'] / 1024:.1f} MiB",
                     f"{m['host_later_kib'] / 1024:.1f} MiB",
                     f"{m['tree_after_kib'] / 1024:.1f} MiB",
                     f"{m['tree_later_kib'] / 1024:.1f} MiB"))
    return table(rows, ("process", "host PSS after a 64 MiB round", "10 s later",
                        "tree PSS after", "10 s later"))


def start_up_table(data):
    load = {name: data[name]["load_ms"] for name in data}
    rows = [
        ("bare program", f"{mean(load['bare']):.0f} ms", "", ""),
        ("bare + web process sandbox", f"{mean(load['bare_sandbox']):.0f} ms",
         "sandbox's cost: " + interval_text(load["bare_sandbox"], load["bare"])[0], ""),
        ("bare + sandbox + persistent profile + the shell's painting",
         f"{mean(load['bare_sandbox_profile']):.0f} ms",
         "their cost: " + interval_text(load["bare_sandbox_profile"], load["bare_sandbox"])[0],
         ""),
        ("shell", f"{mean(load['shell']):.0f} ms",
         "shell / fair bare: " + interval_text(load["shell"], load["bare_sandbox_profile"],
                                               target=1.02)[0], "≤ 1.02"),
    ]
    pss = {name: data[name]["pss_kib"] for name in data}
    if pss["shell"] and pss["bare_sandbox_profile"]:
        rows.append(("PSS of the shell's tree 2 s after load",
                     f"{mean(pss['shell']) / 1024:.1f} MiB",
                     "shell / fair bare: " + interval_text(pss["shell"],
                                                           pss["bare_sandbox_profile"])[0], ""))
    rounds = len(load["shell"])
    return table(rows, ("start-up: exec to load event", "mean", "ratio [95 %]", "target")), rounds


def all_intervals(e2e):
    """Every ratio of a run with its interval: {name: (ratio, low, high)}."""
    found = {}
    quantiles = {"median": 0.5, "p99": 0.99}
    for path, sides in e2e.get("round_trips", {}).items():
        for ours, theirs in (("c", "b"), ("b", "a")):
            for label, q in quantiles.items():
                found[f"{path} {label} ({ours})/({theirs})"] = bench_stats.pooled_ratio_interval(
                    sides[ours]["times_ms"], sides[theirs]["times_ms"], q)
            for key in ("flight_us_per_call", "host_cpu_us_per_call", "web_cpu_us_per_call"):
                found[f"{path} {key} ({ours})/({theirs})"] = bench_stats.ratio_interval(
                    sides[ours][key], sides[theirs][key])
    for path, sides in e2e.get("payloads", {}).items():
        for size in sides["c"]:
            found[f"{path} {size_name(size)} (c)/(b)"] = bench_stats.ratio_interval(
                sides["c"][size], sides["b"][size])
    start = e2e.get("start_up")
    if start:
        for ours, theirs in (("shell", "bare_sandbox_profile"), ("bare_sandbox", "bare"),
                             ("bare_sandbox_profile", "bare_sandbox")):
            found[f"start-up {ours}/{theirs}"] = bench_stats.ratio_interval(
                start[ours]["load_ms"], start[theirs]["load_ms"])
    return found


def agreement_table(first, second):
    """Each ratio of two runs side by side, and whether their intervals overlap."""
    one, two = all_intervals(first), all_intervals(second)
    rows = []
    for name in one:
        a, b = one[name], two.get(name)
        if a is None or b is None:
            continue
        overlap = a[1] <= b[2] and b[1] <= a[2]
        rows.append((name, f"{a[0]:.2f} [{a[1]:.2f}–{a[2]:.2f}]",
                     f"{b[0]:.2f} [{b[1]:.2f}–{b[2]:.2f}]", "yes" if overlap else "NO"))
    return table(rows, ("ratio", "run 1", "run 2", "intervals overlap"))


def svg_chart(payloads, path):
    """Round trip and throughput against payload size, log scales, both paths, (b) and (c)."""
    series = []
    colours = {"ipc": "#1f77b4", "fallback": "#d62728"}
    for p in ("ipc", "fallback"):
        for side, dash, label in (("b", "6,4", "(b) wire"), ("c", "", "(c) invoke")):
            points = [(int(s), mean(v)) for s, v in payloads[p][side].items()]
            series.append((f"{p} {label}", colours[p], dash, points))
    width, height, margin = 900, 400, 60
    panel = (width - 3 * margin) / 2

    def axis_range(values):
        return math.floor(math.log10(min(values))), math.ceil(math.log10(max(values)))

    sizes = [x for _, _, _, pts in series for x, _ in pts]
    x_lo, x_hi = math.log2(min(sizes)), math.log2(max(sizes))
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
           f'font-family="sans-serif" font-size="12">',
           f'<rect width="{width}" height="{height}" fill="white"/>']
    for index, (title, unit, value) in enumerate((
            ("round trip", "ms", lambda size, ms: ms),
            ("throughput", "MiB/s", lambda size, ms: size / (1024 * 1024) / ms * 1000))):
        left = margin + index * (panel + margin)
        top, bottom = 30, height - 75
        ys = [value(x, y) for _, _, _, pts in series for x, y in pts]
        y_lo, y_hi = axis_range(ys)
        if y_hi == y_lo:
            y_hi += 1
        fx = lambda x: left + (math.log2(x) - x_lo) / (x_hi - x_lo) * panel
        fy = lambda y: bottom - (math.log10(y) - y_lo) / (y_hi - y_lo) * (bottom - top)
        out.append(f'<text x="{left + panel / 2}" y="18" text-anchor="middle" '
                   f'font-weight="bold">{title} ({unit}, log scale)</text>')
        out.append(f'<rect x="{left}" y="{top}" width="{panel}" height="{bottom - top}" '
                   f'fill="none" stroke="#888"/>')
        for e in range(y_lo, y_hi + 1):
            y = fy(10 ** e)
            out.append(f'<line x1="{left}" x2="{left + panel}" y1="{y:.1f}" y2="{y:.1f}" '
                       f'stroke="#ddd"/>')
            out.append(f'<text x="{left - 6}" y="{y + 4:.1f}" text-anchor="end">{10 ** e:g}'
                       f'</text>')
        for size in sorted(set(sizes)):
            x = fx(size)
            out.append(f'<line x1="{x:.1f}" x2="{x:.1f}" y1="{top}" y2="{bottom}" '
                       f'stroke="#eee"/>')
            label = size_name(size).replace(" − 64 KiB", "").replace("64 MiB", "≈64 MiB")
            y = bottom + (29 if label.startswith("≈") else 16)  # clear of its close neighbour
            out.append(f'<text x="{x:.1f}" y="{y}" text-anchor="middle">{label}</text>')
        out.append(f'<text x="{left + panel / 2}" y="{bottom + 48}" text-anchor="middle">'
                   f'payload (JSON request body)</text>')
        for name, colour, dash, points in series:
            coords = " ".join(f"{fx(x):.1f},{fy(value(x, y)):.1f}" for x, y in sorted(points))
            out.append(f'<polyline points="{coords}" fill="none" stroke="{colour}" '
                       f'stroke-width="2" stroke-dasharray="{dash}"/>')
            for x, y in points:
                out.append(f'<circle cx="{fx(x):.1f}" cy="{fy(value(x, y)):.1f}" r="3" '
                           f'fill="{colour}"/>')
    for i, (name, colour, dash, _) in enumerate(series):
        x = margin + 10 + i * 170
        out.append(f'<line x1="{x}" x2="{x + 30}" y1="{height - 8}" y2="{height - 8}" '
                   f'stroke="{colour}" stroke-width="2" stroke-dasharray="{dash}"/>')
        out.append(f'<text x="{x + 36}" y="{height - 4}">{name}</text>')
    out.append("</svg>")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("micro")
    parser.add_argument("e2e")
    parser.add_argument("--out-dir")
    parser.add_argument("--against", help="another run's e2e JSON: print whether they agree")
    parser.add_argument("--real-app", help="the real-application phase's JSON")
    parser.add_argument("--real-app-against",
                        help="another run's real-application JSON: print whether they agree")
    args = parser.parse_args()
    import json
    micro = {}
    if os.path.exists(args.micro):
        with open(args.micro) as f:
            micro = json.load(f)
    e2e = {}
    if os.path.exists(args.e2e):  # absent when only the real-application phase ran
        with open(args.e2e) as f:
            e2e = json.load(f)

    parts = []
    text = micro_table(micro)
    if text:
        parts.append(text)
    if "round_trips" in e2e:
        text, rounds = round_trip_table(e2e["round_trips"])
        parts.append(f"Round trips of one refused call ({rounds} rounds of {e2e['calls']} "
                     f"sequential and {e2e['flight_calls']} in-flight calls per side; quantiles of "
                     "all calls pooled, other figures means over rounds; ratio [95 % interval "
                     "over rounds])\n\n" + text)
    if "payloads" in e2e:
        text, rounds = payload_table(e2e["payloads"])
        parts.append(f"Cost against work ({rounds} rounds; the largest payload is 64 KiB under "
                     "the host's 64 MiB request limit)\n\n" + text)
    if "memory" in e2e:
        parts.append(memory_table(e2e["memory"]))
    if "start_up" in e2e:
        text, rounds = start_up_table(e2e["start_up"])
        parts.append(f"Start-up ({rounds} rounds)\n\n" + text)
    if e2e:
        parts.append(FLOORS + f" Run of {e2e.get('started', '?')}, "
                     f"{e2e.get('seconds', 0) / 60:.1f} min end to end. "
                     "(!) marks an interval above its target.")
    if args.against:
        with open(args.against) as f:
            other = json.load(f)
        parts.append("Agreement with the run of " + other.get("started", "?") + "\n\n" +
                     agreement_table(other, e2e))
    if args.real_app:
        import real_app
        with open(args.real_app) as f:
            real = json.load(f)
        parts.append(real_app.tables(real, table))
        if args.real_app_against:
            with open(args.real_app_against) as f:
                other = json.load(f)
            parts.append(real_app.agreement(other, real, table))
    report = "\n\n".join(parts)
    print(report)
    if args.out_dir:
        os.makedirs(args.out_dir, exist_ok=True)
        with open(os.path.join(args.out_dir, "table.md"), "w") as f:
            f.write(report + "\n")
        if "payloads" in e2e:
            svg_chart(e2e["payloads"], os.path.join(args.out_dir, "cost-vs-work.svg"))


if __name__ == "__main__":
    main()
