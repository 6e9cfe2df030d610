"""The page bridge in the real engine: what every page finds, how calls travel, how they end."""

import re
import unittest

import torvanel_e2e as e2e

# Helpers for the test pages, loaded after the harness's report().
HELPERS = """
<script>
window.settle = (promise) => promise.then(
  (value) => ({ok: value}), (error) => ({err: error instanceof Error ? String(error) : error}));
window.sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// 'pending' when the promise has not settled within ms.
window.stillPending = (promise, ms) => Promise.race([
  promise.then(() => 'settled', () => 'settled'), sleep(ms).then(() => 'pending')]);
// Every fetch the bridge makes, as the page sees it, before it goes out.
window.fetchLog = [];
const pageFetch = window.fetch;
window.fetch = function (url, init) {
  const headers = new Headers((init && init.headers) || {});
  const body = init && init.body;
  fetchLog.push({
    url: String(url),
    headers: Object.fromEntries(headers.entries()),
    body: body instanceof Uint8Array ? {bytes: Array.from(body)} : body,
  });
  return pageFetch.apply(this, arguments);
};
window.lastInvokeKey = () => fetchLog.map((f) => f.headers['kaveo-invoke-key']).filter(Boolean).pop();
window.consoleLog = [];
for (const level of ['warn', 'error']) {
  const original = console[level];
  console[level] = function (...args) {
    consoleLog.push({level, text: args.map(String).join(' ')});
    return original.apply(this, args);
  };
}
window.internals = window.__KAVEO_INTERNALS__;
</script>
"""

ACL = "Command {} not allowed by ACL"
Z85 = re.compile(r"^[0-9a-zA-Z.\-:+=^!/*?&<>()\[\]{}@%$#]{20}$")


class BridgeTest(unittest.TestCase):
    def setUp(self):
        self.session = e2e.Session().__enter__()
        self.addCleanup(self.session.close)
        self.server = self.session.server

    def run_page(self, script, until="done", timeout=30.0):
        """Loads a web client page that runs |script| (inside an async function) and waits for
        the report carrying |until|."""
        self.server.serve_page(
            "<script>(async () => {" + script + "})().catch((e) => report({crash: String(e)}));"
            "</script>", head=HELPERS)
        self.program = self.session.launch()
        self.program.window()
        report = self.server.report_matching(lambda r: until in r or "crash" in r, timeout)
        self.assertNotIn("crash", report)
        return report

    # Page-visible globals ----------------------------------------------------------------------
    def test_globals_exist_before_the_first_inline_script_read_only_and_hide_the_key(self):
        early = """<script>
          window.early = (() => {
            const describe = (object, name) => {
              const d = object && Object.getOwnPropertyDescriptor(object, name);
              return d ? [typeof d.value, !!d.writable, !!d.enumerable, !!d.configurable] : null;
            };
            const I = window.__KAVEO_INTERNALS__;
            const result = {window: {}, internals: {}};
            for (const name of ['isKaveo', 'ipc', '__KAVEO_INTERNALS__',
                                '__KAVEO_EVENT_PLUGIN_INTERNALS__',
                                '__internal_unstable_listeners_function_id__']) {
              result.window[name] = describe(window, name);
            }
            for (const name of ['postMessage', 'metadata', '__KAVEO_PATTERN__', 'ipc',
                                'convertFileSrc', 'transformCallback', 'unregisterCallback',
                                'runCallback', 'callbacks', 'invoke']) {
              result.internals[name] = describe(I, name);
            }
            result.path = describe(I.plugins, 'path');
            result.pathValue = I.plugins.path;
            result.metadata = I.metadata;
            result.pattern = I.__KAVEO_PATTERN__;
            result.frozen = [Object.isFrozen(window.ipc), Object.isFrozen(I.ipc),
                             Object.isFrozen(I.__KAVEO_PATTERN__)];
            result.isKaveo = window.isKaveo;
            const invoke = I.invoke;
            I.invoke = () => 'replaced';
            window.__KAVEO_INTERNALS__ = {};
            window.isKaveo = false;
            try { Object.defineProperty(I, 'invoke', {value: () => 'redefined'}); }
            catch (e) { result.redefineRefused = e instanceof TypeError; }
            result.kept = I.invoke === invoke && window.__KAVEO_INTERNALS__ === I &&
                          window.isKaveo === true;
            result.fileSrc = I.convertFileSrc('/home/u/a b.png');
            result.ipcSrc = I.convertFileSrc('plugin:x|y', 'ipc');
            return result;
          })();
        </script>"""
        body = """<script>
          (async () => {
            await settle(internals.invoke('probe'));
            const key = lastInvokeKey();
            // Every function a page can reach from the bridge's globals.
            const seen = new Set();
            const sources = [];
            const visit = (value, depth) => {
              if (value === null || (typeof value !== 'object' && typeof value !== 'function') ||
                  seen.has(value) || depth > 5 || value === window) return;
              seen.add(value);
              if (typeof value === 'function') sources.push(Function.prototype.toString.call(value));
              if (value instanceof Map) for (const v of value.values()) visit(v, depth + 1);
              for (const name of Object.getOwnPropertyNames(value)) {
                let v;
                try { v = value[name]; } catch (e) { continue; }
                visit(v, depth + 1);
              }
            };
            internals.transformCallback(() => {});  // a registry entry to look into
            for (const name of ['ipc', '__KAVEO_INTERNALS__', '__KAVEO_EVENT_PLUGIN_INTERNALS__',
                                '__internal_unstable_listeners_function_id__']) {
              visit(window[name], 0);
            }
            report({done: true, early, key, functions: sources.length,
                    leaking: sources.filter((s) => s.includes(key))});
          })();
        </script>"""
        self.server.serve("/", "<!doctype html><html><head>" + early +
                          "<script src='/__harness.js'></script>" + HELPERS +
                          "</head><body>" + body + "</body></html>")
        self.session.launch().window()
        report = self.server.report_matching(lambda r: "done" in r)
        early = report["early"]

        read_only = ["object", False, False, False]
        self.assertEqual(early["window"]["isKaveo"], ["boolean", False, False, False])
        self.assertEqual(early["window"]["ipc"][0], "object")
        self.assertEqual(early["window"]["__KAVEO_INTERNALS__"], read_only)
        self.assertEqual(early["window"]["__KAVEO_EVENT_PLUGIN_INTERNALS__"], read_only)
        self.assertEqual(early["window"]["__internal_unstable_listeners_function_id__"],
                         ["function", False, False, False])
        for name, description in early["internals"].items():
            with self.subTest(name=name):
                self.assertIsNotNone(description)
                self.assertEqual(description[1:], [False, False, False])
        self.assertEqual(early["path"], read_only)
        self.assertEqual(early["pathValue"], {"sep": "/", "delimiter": ":"})
        self.assertEqual(early["metadata"], {"currentWindow": {"label": "main"},
                                             "currentWebview": {"label": "main"}})
        self.assertEqual(early["pattern"], {"pattern": "brownfield"})
        self.assertEqual(early["frozen"], [True, True, True])
        self.assertTrue(early["isKaveo"])
        self.assertTrue(early["redefineRefused"])
        self.assertTrue(early["kept"])
        self.assertEqual(early["fileSrc"], "asset://localhost/%2Fhome%2Fu%2Fa%20b.png")
        self.assertEqual(early["ipcSrc"], "ipc://localhost/plugin%3Ax%7Cy")

        self.assertRegex(report["key"], Z85)
        self.assertGreater(report["functions"], 10)
        self.assertEqual(report["leaking"], [])

    # Refusals and the primary path --------------------------------------------------------------
    def test_invocations_of_the_web_client_are_refused(self):
        report = self.run_page("""
            const before = internals.callbacks.size;
            const first = settle(internals.invoke('plugin:opener|open_url', {url: 'https://x.test'}));
            const second = settle(internals.invoke('do_something'));
            const registered = internals.callbacks.size - before;
            const results = [await first, await second,
                             await settle(internals.invoke('plugin:__KAVEO_CHANNEL__|fetch')),
                             await settle(internals.invoke('plugin:__KAVEO_CHANNEL__|fetch', null,
                                 {headers: {'Kaveo-Channel-Id': '0'}}))];
            report({done: true, registered, left: internals.callbacks.size - before, results,
                    urls: fetchLog.map((f) => f.url), console: consoleLog});
        """)
        self.assertEqual(report["results"], [
            {"err": ACL.format("plugin:opener|open_url")},
            {"err": ACL.format("do_something")},
            {"err": "missing channel id header"},
            {"err": "data not found"},
        ])
        # Two calls in flight hold four callbacks; answered calls hold none.
        self.assertEqual(report["registered"], 4)
        self.assertEqual(report["left"], 0)
        self.assertEqual(report["urls"][:2], ["ipc://localhost/plugin%3Aopener%7Copen_url",
                                              "ipc://localhost/do_something"])
        # Every answer came by the primary path.
        self.assertEqual(report["console"], [])

    def test_calls_that_cannot_be_sent_reject_and_keep_no_callbacks(self):
        report = self.run_page("""
            const cyclic = {};
            cyclic.self = cyclic;
            // Each fails before its message leaves the page; the last ones on the fallback path.
            const unsendable = () => [
              ['bigint', {n: 1n}],
              ['cyclic', cyclic],
              ['header', {}, {headers: {'bad name': 'x'}}],
            ];
            const run = async () => {
              const outcomes = [];
              for (const [cmd, payload, options] of unsendable()) {
                const before = internals.callbacks.size;
                const outcome = await settle(internals.invoke(cmd, payload, options));
                outcomes.push([cmd, outcome.err.split(':')[0], internals.callbacks.size - before]);
              }
              // A call that can be sent still goes out and is answered.
              outcomes.push(await settle(internals.invoke('after')));
              return outcomes;
            };
            const primary = await run();
            // A refused fetch is retried as a message, which alone carries the options.
            const realFetch = window.fetch;
            window.fetch = () => Promise.reject(new TypeError('blocked'));
            const before = internals.callbacks.size;
            const retried = await Promise.race([
                settle(internals.invoke('retried', {}, {n: 1n})),
                sleep(2000).then(() => ({err: 'pending'}))]);
            const retry = [retried.err.split(':')[0], internals.callbacks.size - before];
            window.fetch = realFetch;
            const fallback = await run();
            report({done: true, primary, retry, fallback, left: internals.callbacks.size});
        """)
        failed = [["bigint", "TypeError", 0], ["cyclic", "TypeError", 0],
                  ["header", "TypeError", 0], {"err": ACL.format("after")}]
        self.assertEqual(report["primary"], failed)
        self.assertEqual(report["retry"], ["TypeError", 0])
        # Headers are plain JSON in a posted message: nothing refuses the name there.
        self.assertEqual(report["fallback"],
                         failed[:2] + [["header", ACL.format("header"), 0]] + failed[3:])
        self.assertEqual(report["left"], 0)

    def test_primary_path_failures_reach_the_page_as_texts(self):
        report = self.run_page("""
            await settle(internals.invoke('probe'));
            const key = lastInvokeKey();
            const base = {'Content-Type': 'application/json', 'Kaveo-Callback': '1',
                          'Kaveo-Error': '2', 'Kaveo-Invoke-Key': key};
            const without = (name) => Object.fromEntries(
                Object.entries(base).filter(([n]) => n !== name));
            const cases = [
              ['GET', base],
              ['OPTIONS', base],
              ['POST', without('Kaveo-Invoke-Key')],
              ['POST', {...base, 'Kaveo-Invoke-Key': 'k\\u00e9y'}],
              ['POST', without('Kaveo-Callback')],
              ['POST', {...base, 'Kaveo-Callback': '-1'}],
              ['POST', {...base, 'Kaveo-Callback': '4294967296'}],
              ['POST', {...base, 'Kaveo-Callback': '7a'}],
              ['POST', {...base, 'Kaveo-Callback': '1\\u00e9'}],
              ['POST', without('Kaveo-Error')],
              ['POST', {...base, 'Kaveo-Error': '1.5'}],
              ['POST', {...base, 'Content-Type': 'nonsense'}],
              ['POST', {...base, 'Content-Type': 'text/plain'}],
              ['POST', base, '{x'],
              ['POST', {...base, 'Kaveo-Callback': '+7'}],
              ['POST', without('Content-Type'), new Uint8Array([])],
            ];
            const answers = [];
            for (const [method, headers, body] of cases) {
              try {
                const response = await pageFetch('ipc://localhost/plugin%3Aopener%7Copen_url',
                    {method, headers, body: method === 'POST' ? body : undefined});
                answers.push([response.status, response.headers.get('Kaveo-Response'),
                              await response.text()]);
              } catch (e) {
                answers.push(['failed', String(e)]);
              }
            }
            report({done: true, answers});
        """)
        refused = [200, "error", '"' + ACL.format("plugin:opener|open_url") + '"']
        expected = [
            [405, None, "only POST and OPTIONS are allowed"],
            [200, None, ""],
            [500, None, "missing Kaveo-Invoke-Key header"],
            [500, None, "Kaveo invoke key header value must be a string"],
            [500, None, "missing Kaveo-Callback header"],
            [500, None, "Kaveo callback header value must be a numeric string"],
            [500, None, "Kaveo callback header value must be a numeric string"],
            [500, None, "Kaveo callback header value must be a numeric string"],
            [500, None, "Kaveo callback header value must be a string"],
            [500, None, "missing Kaveo-Error header"],
            [500, None, "Kaveo error header value must be a numeric string"],
            [500, None, "unknown content type"],
            [500, None, "content type text/plain is not implemented"],
            [500, None, "parse error at line 1, column 2: syntax error while parsing object key"
                        " - invalid literal; last read: '{x'; expected string literal"],
            refused,
            refused,
        ]
        for answer, wanted in zip(report["answers"], expected):
            with self.subTest(wanted=wanted):
                self.assertEqual(answer, wanted)
        self.assertEqual(len(report["answers"]), len(expected))

    def test_frames_are_judged_by_their_own_origin(self):
        # A sandboxed frame has an opaque origin, which the engine sends as "null": it is the
        # frame's Origin that the host reads, not its parent's.
        self.server.serve("/opaque", (
            "<script>fetch('ipc://localhost/x', {method: 'POST', headers: {"
            "'Kaveo-Invoke-Key': 'k', 'Kaveo-Callback': '1', 'Kaveo-Error': '2'}})"
            ".then(async (r) => parent.postMessage({opaque: [r.status, await r.text()]}, '*'),"
            " (e) => parent.postMessage({opaque: ['failed', String(e)]}, '*'));</script>"))
        # A frame of another origin gets the whole bridge and is refused like any remote page.
        self.server.serve("/other", (
            "<script>window.__KAVEO_INTERNALS__.invoke('plugin:opener|open_url').then("
            "(r) => parent.postMessage({other: [location.origin, {ok: r}]}, '*'),"
            " (e) => parent.postMessage({other: [location.origin, {err: e}]}, '*'));</script>"))
        other_origin = e2e.WEB_CLIENT_URL.replace("127.0.0.1", "localhost").rstrip("/")
        report = self.run_page("""
            const answers = {};
            const both = new Promise((resolve) => addEventListener('message', (e) => {
              Object.assign(answers, e.data);
              if ('opaque' in answers && 'other' in answers) resolve(answers);
            }));
            const opaque = document.createElement('iframe');
            opaque.setAttribute('sandbox', 'allow-scripts');
            opaque.src = '/opaque';
            document.body.appendChild(opaque);
            const other = document.createElement('iframe');
            other.src = '%s/other';
            document.body.appendChild(other);
            report({done: true, ...(await both)});
        """ % other_origin)
        self.assertEqual(report["opaque"], [500, "Origin header is not a valid URL"])
        self.assertEqual(report["other"],
                         [other_origin, {"err": ACL.format("plugin:opener|open_url")}])

    def test_payloads_travel_as_bytes_or_json(self):
        report = self.run_page("""
            const bytes = new Uint8Array([1, 2, 255]);
            const results = [
              await settle(internals.invoke('bytes', bytes)),
              await settle(internals.invoke('nested', {data: bytes})),
              await settle(internals.invoke('map', new Map([['a', 1], ['b', [2]]]))),
              await settle(internals.invoke('custom', {value: {__KAVEO_TO_IPC_KEY__: () => 'own'}})),
            ];
            report({done: true, results, sent: fetchLog.map((f) =>
                [f.url, f.headers['content-type'], f.body])});
        """)
        self.assertEqual(report["results"], [{"err": ACL.format(c)}
                                             for c in ("bytes", "nested", "map", "custom")])
        self.assertEqual(report["sent"], [
            ["ipc://localhost/bytes", "application/octet-stream", {"bytes": [1, 2, 255]}],
            ["ipc://localhost/nested", "application/json", '{"data":[1,2,255]}'],
            ["ipc://localhost/map", "application/json", '{"a":1,"b":[2]}'],
            ["ipc://localhost/custom", "application/json", '{"value":"own"}'],
        ])

    def test_page_headers_travel_but_never_replace_the_bridge_headers(self):
        report = self.run_page("""
            const results = [
              await settle(internals.invoke('plain', {})),
              await settle(internals.invoke('headed', {}, {headers: {
                  'kaveo-invoke-key': 'forged', 'KAVEO-CALLBACK': '1', 'kaveo-error': '2',
                  'content-type': 'text/plain', 'X-Extra': 'kept'}})),
            ];
            report({done: true, results, sent: fetchLog.map((f) => f.headers)});
        """)
        # A forged key would have left the call unanswered.
        self.assertEqual(report["results"], [{"err": ACL.format(c)} for c in ("plain", "headed")])
        plain, headed = report["sent"]
        self.assertEqual(sorted(plain), ["content-type", "kaveo-callback", "kaveo-error",
                                         "kaveo-invoke-key"])
        self.assertEqual(headed["x-extra"], "kept")
        self.assertEqual(headed["content-type"], "application/json")
        self.assertEqual(headed["kaveo-invoke-key"], plain["kaveo-invoke-key"])
        for name in ("kaveo-callback", "kaveo-error"):
            self.assertRegex(headed[name], r"^\d+$")
            self.assertNotIn(headed[name], ("1", "2"))

    def test_a_wrong_invoke_key_gets_no_answer(self):
        report = self.run_page("""
            await settle(internals.invoke('probe'));
            const key = lastInvokeKey();
            const wrong = key.slice(0, -1) + (key.endsWith('0') ? '1' : '0');
            const primary = pageFetch('ipc://localhost/plugin%3Aopener%7Copen_url', {
                method: 'POST', body: '{}', headers: {'Content-Type': 'application/json',
                'Kaveo-Callback': '1', 'Kaveo-Error': '2', 'Kaveo-Invoke-Key': wrong}});
            const calls = [];
            const ok = internals.transformCallback((d) => calls.push(['ok', d]));
            const error = internals.transformCallback((d) => calls.push(['error', d]));
            window.ipc.postMessage(JSON.stringify({cmd: 'plugin:opener|open_url', callback: ok,
                error, payload: {}, __KAVEO_INVOKE_KEY__: wrong}));
            report({done: true, key, primary: await stillPending(primary, 2000), calls});
        """)
        self.assertEqual(report["primary"], "pending")
        self.assertEqual(report["calls"], [])
        output = self.program.output()
        self.assertGreaterEqual(output.count("invoke key"), 2)
        self.assertNotIn(report["key"], output)
        self.assertNotIn(report["key"][:-1], output)

    # The fallback path ----------------------------------------------------------------------------
    def test_fallback_path_after_a_failed_fetch(self):
        report = self.run_page("""
            await settle(internals.invoke('probe'));
            const key = lastInvokeKey();
            const sentBefore = fetchLog.length;
            // The engine refusing the custom protocol, as a content security policy would.
            const realFetch = window.fetch;
            window.fetch = () => Promise.reject(new TypeError('blocked'));
            const first = await settle(internals.invoke('plugin:opener|open_url'));
            window.fetch = realFetch;
            // From now on this document posts messages; the fetch is not tried again.
            const second = await settle(internals.invoke('plugin:__KAVEO_CHANNEL__|fetch', null,
                {headers: {'Kaveo-Channel-Id': '3'}}));

            // A message of our own: its answer is exactly one call of its error callback.
            const calls = [];
            const ok = internals.transformCallback((d) => calls.push(['ok', d]));
            const error = internals.transformCallback((d) => calls.push(['error', d]));
            window.ipc.postMessage(JSON.stringify({cmd: 'plugin:opener|open_url', callback: ok,
                error, payload: {}, __KAVEO_INVOKE_KEY__: key}));
            window.ipc.postMessage(JSON.stringify(['bare_one', ok, error, {}, null, key]));
            window.ipc.postMessage(JSON.stringify({cmd: 'x', callback: 1, error: 2, payload: {}}));
            window.ipc.postMessage(
                '{"cmd":"x","cmd":"y","callback":1,"error":2,"payload":{},"__KAVEO_INVOKE_KEY__":"k"}');
            // The host answers each message as it comes, in order, and each answer is a script
            // run in order: once the last message's is in, so is every earlier one's, and no
            // second answer to any of them can follow.
            while (!consoleLog.some((entry) => entry.text.includes('duplicate field'))) {
                await sleep(10);
            }
            report({done: true, first, second, calls, fetchesAfter: fetchLog.length - sentBefore,
                    console: consoleLog});
        """)
        self.assertEqual(report["first"], {"err": ACL.format("plugin:opener|open_url")})
        self.assertEqual(report["second"], {"err": "data not found"})
        self.assertEqual(report["fetchesAfter"], 0)
        self.assertEqual(report["calls"], [["error", ACL.format("plugin:opener|open_url")],
                                           ["error", ACL.format("bare_one")]])
        console = report["console"]
        self.assertEqual(console[0]["level"], "warn")
        self.assertTrue(console[0]["text"].startswith(
            "IPC custom protocol failed, Kaveo will now use the postMessage interface instead"))
        self.assertIn("blocked", console[0]["text"])
        self.assertEqual(console[1:], [
            {"level": "error", "text": "JSON error: missing field `__KAVEO_INVOKE_KEY__`"},
            {"level": "error", "text": "JSON error: duplicate field `cmd`"},
        ])

    # Drag regions ---------------------------------------------------------------------------------
    def test_drag_regions_follow_the_walk(self):
        page = """
        <style>
          body { margin: 0; }
          div, button, span { position: absolute; display: block; box-sizing: border-box;
                              margin: 0; padding: 0; border: 0; }
        </style>
        <div id="bare" data-kaveo-drag-region style="left:0;top:0;width:200px;height:100px">
          <span id="bare-child" style="left:100px;top:50px;width:80px;height:40px">text</span>
        </div>
        <div id="deep" data-kaveo-drag-region="deep" style="left:0;top:150px;width:300px;height:100px">
          <span id="deep-child" style="left:100px;top:50px;width:80px;height:40px">text</span>
          <button id="deep-button" style="left:200px;top:50px;width:80px;height:40px">b</button>
          <div id="deep-false" data-kaveo-drag-region="false"
               style="left:10px;top:50px;width:80px;height:40px"></div>
        </div>
        <button id="true-button" data-kaveo-drag-region="true"
                style="left:0;top:300px;width:120px;height:40px">t</button>
        <div id="outside" style="left:400px;top:300px;width:120px;height:40px"></div>
        <script>
          // Each mouse-down opens a record; it is reported once its invocation had time to end.
          addEventListener('mousedown', (event) => {
            const record = {target: event.target.id, detail: event.detail, invoked: [],
                            reachedPage: false, rejected: []};
            window.current = record;
            setTimeout(() => report({click: record}), 500);
          }, true);
          addEventListener('mousedown', () => { window.current.reachedPage = true; });
          addEventListener('unhandledrejection', (e) => window.current.rejected.push(e.reason));
          const logFetch = window.fetch;
          window.fetch = function (url) {
            if (String(url).startsWith('ipc://') && window.current) {
              window.current.invoked.push(decodeURIComponent(String(url).slice(16)));
            }
            return logFetch.apply(this, arguments);
          };
          report({ready: true});
        </script>
        """
        self.server.serve_page(page, head=HELPERS)
        program = self.session.launch()
        window = program.window()
        self.server.report_matching(lambda r: "ready" in r)

        def click(x, y, repeat=1):
            self.session.xdotool("mousemove", "--window", window, x, y)
            self.session.xdotool("click", "--repeat", repeat, "--delay", 60, 1)
            records = [self.server.report_matching(lambda r: "click" in r)["click"]
                       for _ in range(repeat)]
            # Far enough apart that the next click is a single click again.
            self.session.xdotool("sleep", 0.6)
            return records

        start = ACL.format("plugin:window|start_dragging")
        maximize = ACL.format("plugin:window|internal_toggle_maximize")
        dragged = {"invoked": ["plugin:window|start_dragging"], "reachedPage": False,
                   "rejected": [start]}
        untouched = {"invoked": [], "reachedPage": True, "rejected": []}
        cases = [
            ("bare region itself", 20, 20, "bare", dragged),
            ("plain child of a bare region", 140, 70, "bare-child", untouched),
            ("plain child of a deep region", 140, 220, "deep-child", dragged),
            ("deep region itself", 20, 170, "deep", dragged),
            ("button inside a deep region", 240, 220, "deep-button", untouched),
            ("'false' inside a deep region", 50, 220, "deep-false", untouched),
            ("button marked 'true'", 20, 320, "true-button", dragged),
            ("outside every region", 450, 320, "outside", untouched),
        ]
        for name, x, y, target, expected in cases:
            with self.subTest(name):
                record = click(x, y)[0]
                self.assertEqual(record["target"], target)
                self.assertEqual(record["detail"], 1)
                self.assertEqual({k: record[k] for k in expected}, expected)

        first, second = click(20, 20, repeat=2)
        self.assertEqual(first["invoked"], ["plugin:window|start_dragging"])
        self.assertEqual(second["detail"], 2)
        self.assertEqual(second["invoked"], ["plugin:window|internal_toggle_maximize"])
        self.assertEqual(second["rejected"], [maximize])
        self.assertFalse(second["reachedPage"])

    # Local pages and frames -----------------------------------------------------------------------
    def test_calls_are_judged_by_their_own_origin(self):
        self.server.serve_page("<p>web client</p>")
        self.server.serve("/frame", e2e.page(
            "<script>window.__KAVEO_INTERNALS__.invoke('do_something').then("
            "(r) => report({frame: {ok: r}}), (e) => report({frame: {err: e}}));</script>"))
        driver = self.session.webdriver()
        e2e.wait_for(lambda: driver.url().startswith(e2e.WEB_CLIENT_URL), what="the web client")
        call = """
            const done = arguments[arguments.length - 1];
            window.__KAVEO_INTERNALS__.invoke(arguments[0]).then(
                (r) => done({ok: r}), (e) => done({err: e}));
        """
        remote_bare = driver.execute_async(call, "do_something")
        driver.navigate("kaveo://localhost/")
        self.assertTrue(driver.url().startswith("kaveo://localhost/"))
        local_bare = driver.execute_async(call, "do_something")
        local_plugin = driver.execute_async(call, "plugin:opener|open_url")
        # A web client frame inside the application's own page is still a remote caller.
        driver.execute(f"""
            const frame = document.createElement('iframe');
            frame.src = '{e2e.WEB_CLIENT_URL.rstrip('/')}/frame';
            document.body.appendChild(frame);
        """)
        frame = self.server.report_matching(lambda r: "frame" in r)["frame"]

        self.assertEqual(remote_bare, {"err": ACL.format("do_something")})
        self.assertEqual(local_bare, {"err": "Command do_something not found"})
        self.assertEqual(local_plugin, {"err": ACL.format("plugin:opener|open_url")})
        self.assertEqual(frame, {"err": ACL.format("do_something")})


if __name__ == "__main__":
    e2e.main()
