"""Prints one table from the micro-benchmark and end-to-end benchmark results."""

import json
import sys


def micro_ns(micro, name):
    for b in micro["benchmarks"]:
        if b["name"] == name:
            scale = {"ns": 1, "us": 1e3, "ms": 1e6}[b["time_unit"]]
            return b["real_time"] * scale
    return None


def main(micro_path, e2e_path):
    with open(micro_path) as f:
        micro = json.load(f)
    with open(e2e_path) as f:
        e2e = json.load(f)

    rows = []  # (figure, ours, floor or target, ratio, target)

    def add(figure, ours, floor, unit, target):
        ratio = f"{ours / floor:.2f}" if floor > 0 else "n/a"
        rows.append((figure, f"{ours:.3f} {unit}", f"{floor:.3f} {unit}", ratio, target))

    for name, figure, limit in (
            ("BM_IpcRequestRefused", "host: decode + dispatch of a refused ipc call", 2000),
            ("BM_FallbackMessageRefused", "host: fallback message to evaluated script", None),
            ("BM_AppSchemeRoot", "host: app scheme answer to \"/\"", 20000),
            ("BM_ParseOriginHeader", "host: parse an Origin header", None),
            ("BM_RenderPageScripts", "host: render the page-script list", None)):
        ns = micro_ns(micro, name)
        if ns is not None:
            target = f"<= {limit / 1000:g} us" if limit else ""
            rows.append((figure, f"{ns / 1000:.3f} us", "", "", target))

    for path, floor in (("ipc", "raw_scheme"), ("fallback", "raw_message")):
        ours, base = e2e[f"invoke_{path}"], e2e[floor]
        add(f"invoke over {path}: median round trip", ours["median_ms"], base["median_ms"], "ms",
            "<= 1.2 x floor")
        add(f"invoke over {path}: p99 round trip", ours["p99_ms"], base["p99_ms"], "ms",
            "<= 1.2 x floor")
        rows.append((f"invoke over {path}: calls/s, 100 in flight", f"{ours['per_second']:,.0f}",
                     f"{base['per_second']:,.0f}", f"{base['per_second'] / ours['per_second']:.2f}",
                     "<= 1.2 x floor (time per call)"))
    shell, bare = e2e["startup_shell"], e2e["startup_bare"]
    add(f"start-up: exec to load event (median of {shell['runs']})", shell["median_ms"],
        bare["median_ms"], "ms", "<= 1.05 x bare")
    rows.append(("PSS of the process tree 2 s after load", f"{shell['pss_kib'] / 1024:.1f} MiB",
                 f"{bare['pss_kib'] / 1024:.1f} MiB", f"{shell['pss_kib'] / bare['pss_kib']:.2f}",
                 "<= 1.05 x bare"))

    header = ("figure", "shell", "floor", "ratio", "target")
    widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(5)]
    line = lambda r: "| " + " | ".join(str(v).ljust(w) for v, w in zip(r, widths)) + " |"
    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(line(r))


if __name__ == "__main__":
    main(*sys.argv[1:3])
