"""What the page scripts' payload serialiser costs beside a bare JSON.stringify, in the engine.

`invoke` must turn every payload into JSON through the message-processing function, whose
replacer takes the engine off its fast JSON.stringify. This times, in a page of the real
program, that very function (its text read from the source tree) against JSON.stringify of the
same value, for the payloads of the benchmark's cost-against-work phase, in both forms a
payload travels: the "ipc" request body (the payload alone) and the fallback message (the
payload inside the bridge's message object). Figures are milliseconds per call, the mean of
many calls, the median of several such means; and the first call
alone on a payload made just before it, as the benchmark's pages make theirs.

Usage: serialiser_cost.py --program PATH [--json FILE]
Runs inside a network namespace of its own, as the end-to-end tests do.
"""

import argparse
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import torvanel_e2e as e2e  # noqa: E402

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
SERIALISER = os.path.join(ROOT, "src", "bridge", "scripts", "process_ipc_message.js")
KIB = 1024
MIB = 1024 * KIB
SIZES = [KIB, 64 * KIB, MIB, 16 * MIB, 64 * MIB - 64 * KIB]

PAGE_JS = """
const sizes = %(sizes)s;
// Calls per mean: enough that a coarse clock still resolves the mean.
const callsFor = (size) => Math.max(3, Math.min(2000, Math.round(64 * 1024 * 1024 / size / 4)));
const meanOf = (f, calls) => {
  f();
  const start = performance.now();
  for (let i = 0; i < calls; i++) f();
  return (performance.now() - start) / calls;
};
const median = (xs) => xs.slice().sort((a, b) => a - b)[xs.length >> 1];
const out = {};
for (const size of sizes) {
  const payload = {data: 'x'.repeat(Math.max(0, size - 11))};
  const message = {cmd: 'plugin:opener|open_url', callback: 1234567, error: 7654321,
                   options: {customProtocolIpcBlocked: true}, payload,
                   __KAVEO_INVOKE_KEY__: 'wB8g.x!0Kq7=Zp2Lm4/T'};
  const calls = callsFor(size);
  for (const [form, value] of [['ipc', payload], ['fallback', message]]) {
    const plain = [], scripts = [], firstPlain = [], firstScripts = [];
    for (let round = 0; round < 5; round++) {
      plain.push(meanOf(() => JSON.stringify(value), calls));
      scripts.push(meanOf(() => processIpcMessage(value).data, calls));
      // A payload made just before its one call, as the benchmark's pages make it: its
      // string is still a rope that the first serialisation flattens.
      for (const [times, serialise] of [[firstPlain, (v) => JSON.stringify(v)],
                                        [firstScripts, (v) => processIpcMessage(v).data]]) {
        const fresh = {data: 'x'.repeat(Math.max(0, size - 11))};
        const start = performance.now();
        serialise(form === 'ipc' ? fresh : {...message, payload: fresh});
        times.push(performance.now() - start);
      }
    }
    out[form + ' ' + size] = {plain_ms: median(plain), page_scripts_ms: median(scripts),
                              first_plain_ms: median(firstPlain),
                              first_page_scripts_ms: median(firstScripts)};
  }
}
report({done: out});
"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--json")
    args = parser.parse_args()
    os.environ["TORVANEL_E2E_PROGRAM"] = os.path.abspath(args.program)
    e2e.enter_private_network()
    with open(SERIALISER) as source:
        serialiser = source.read()
    script = serialiser + PAGE_JS % {"sizes": json.dumps(SIZES)}
    with e2e.Session() as session:
        # Cross-origin isolated, for the page's finer clock.
        session.server.serve("/", e2e.page(
            "<script>addEventListener('load', () => {" + script + "});</script>"),
            headers={"Cross-Origin-Opener-Policy": "same-origin",
                     "Cross-Origin-Embedder-Policy": "require-corp"})
        program = session.launch()
        program.window()
        figures = session.server.report_matching(lambda r: "done" in r, 600)["done"]
    print(f"{'payload':<22} {'JSON.stringify':>15} {'page scripts':>13} {'ratio':>6}"
          f" {'first call: JSON.stringify':>27} {'page scripts':>13}")
    for key, row in figures.items():
        form, size = key.split()
        size = int(size)
        label = f"{form}: " + ("64 MiB − 64 KiB" if size == SIZES[-1] else
                               f"{size // MIB} MiB" if size >= MIB else f"{size // KIB} KiB")
        ratio = row["page_scripts_ms"] / row["plain_ms"] if row["plain_ms"] else float("nan")
        print(f"{label:<22} {row['plain_ms']:>12.3f} ms {row['page_scripts_ms']:>10.3f} ms "
              f"{ratio:>6.2f} {row['first_plain_ms']:>24.3f} ms {row['first_page_scripts_ms']:>10.3f} ms")
    if args.json:
        with open(args.json, "w") as out:
            json.dump(figures, out, indent=1)


if __name__ == "__main__":
    main()
