"""A hostile web client against the real program: every attack that once found a fault, kept.

Every test runs with stand-ins for the desktop's openers first in PATH; none may ever run.
"""

import json
import os
import subprocess
import time
import unittest

import torvanel_e2e as e2e

ACL = "Command {} not allowed by ACL"
WEB_CLIENT = e2e.WEB_CLIENT_URL.rstrip("/")

# Helpers for the attacking pages, loaded after the harness's report().
HELPERS = """
<script>
window.internals = window.__KAVEO_INTERNALS__;
window.settle = (promise) => promise.then(
  (value) => ({ok: value}), (error) => ({err: error instanceof Error ? String(error) : error}));
window.sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
window.stillPending = (promise, ms) => Promise.race([
  promise.then(() => 'settled', () => 'settled'), sleep(ms).then(() => 'pending')]);
const pageFetch = window.fetch;
window.pageFetch = pageFetch;
// The key of this run, as the bridge sends it; pages are not supposed to have it, but a
// hostile one may have its own copy of the bridge's traffic.
window.stealKey = async () => {
  let key;
  window.fetch = function (url, init) {
    key = new Headers((init && init.headers) || {}).get('Kaveo-Invoke-Key');
    return pageFetch.apply(this, arguments);
  };
  await settle(internals.invoke('probe'));
  window.fetch = pageFetch;
  return key;
};
// A raw call on the primary path, with all headers right but the ones given.
window.rawCall = async (cmd, headers, body) => {
  try {
    const response = await pageFetch('ipc://localhost/' + encodeURIComponent(cmd), {
        method: 'POST', body, headers: {'Content-Type': 'application/json', 'Kaveo-Callback': '1',
                                        'Kaveo-Error': '2', ...headers}});
    return [response.status, response.headers.get('Kaveo-Response'), await response.text()];
  } catch (e) {
    return ['failed', String(e)];
  }
};
// Makes the bridge of this document take the fallback path from now on.
window.forceFallback = async () => {
  window.fetch = () => Promise.reject(new TypeError('blocked'));
  await settle(internals.invoke('probe'));
  window.fetch = pageFetch;
};
</script>
"""


class HostileTest(unittest.TestCase):
    def setUp(self):
        self.session = e2e.Session().__enter__()
        self.addCleanup(self.session.close)
        self.server = self.session.server
        self.opened_mark = self.session.stand_in_openers()
        self.addCleanup(self.assert_nothing_opened)

    def assert_nothing_opened(self):
        self.assertFalse(os.path.exists(self.opened_mark), "an opener was run")

    def run_page(self, script, until="done", timeout=60.0, body=""):
        """Loads a web client page with |body| running |script| (in an async function); the
        first report carrying |until|."""
        self.server.serve_page(
            body + "<script>(async () => {" + script + "})()"
            ".catch((e) => report({crash: String(e)}));</script>", head=HELPERS)
        self.program = self.session.launch()
        self.window = self.program.window()
        report = self.server.report_matching(lambda r: until in r or "crash" in r, timeout)
        self.assertNotIn("crash", report)
        return report

    # Keys -------------------------------------------------------------------------------------
    def test_forged_keys_get_no_answer_on_either_path(self):
        report = self.run_page("""
            const key = await stealKey();
            // (fetch trims blanks around header values, so those go by message only)
            const forged = ['', key.slice(0, -1), key + 'x', key.toUpperCase(),
                            key.split('').reverse().join(''), 'undefined', 'null',
                            '0'.repeat(key.length), key + key];
            const primary = forged.map((k) => rawCall('plugin:opener|open_url',
                                                      {'Kaveo-Invoke-Key': k}, '{}'));
            const calls = [];
            const ok = internals.transformCallback((d) => calls.push(['ok', d]));
            const error = internals.transformCallback((d) => calls.push(['error', d]));
            for (const k of [...forged, ' ' + key, key + ' ', key + '\\u0000', 7, null, {}]) {
              window.ipc.postMessage(JSON.stringify({cmd: 'plugin:opener|open_url', callback: ok,
                  error, payload: {url: 'https://x.test'}, __KAVEO_INVOKE_KEY__: k}));
            }
            const pending = await Promise.all(primary.map((p) => stillPending(p, 3000)));
            report({done: true, key, pending, calls,
                    upper: key.toUpperCase() !== key, sent: forged.length});
        """)
        self.assertTrue(report["upper"])
        self.assertEqual(report["pending"], ["pending"] * report["sent"])
        self.assertEqual(report["calls"], [])
        output = self.program.output()
        self.assertNotIn(report["key"], output)

    # The app scheme ----------------------------------------------------------------------------
    def test_traversal_spellings_on_the_app_scheme_get_the_stand_by_page(self):
        report = self.run_page("""
            const read = async (url) => {
              try {
                const r = await pageFetch(url);
                return [r.status, await r.text()];
              } catch (e) {
                return ['failed', String(e)];
              }
            };
            const [, page] = await read('kaveo://localhost/');
            const spellings = [
              '/../../../../etc/passwd', '/%2e%2e/%2e%2e/etc/passwd', '/..%2f..%2fetc%2fpasswd',
              '/%2E%2E%2F%2E%2E%2Fetc%2Fpasswd', '/%252e%252e%252fetc%252fpasswd',
              '/..%5c..%5cetc%5cpasswd', '/..\\\\..\\\\etc\\\\passwd', '//etc/passwd',
              '/%2Fetc%2Fpasswd', '/%00', '/index.html%00', '/%c0%ae%c0%ae/%c0%ae%c0%ae/etc/passwd',
              '/./././', '/%2e/', '/proc/self/environ', '/%2fproc%2fself%2fenviron',
              '/' + 'a/'.repeat(5000),
            ];
            const answers = {};
            for (const path of spellings) {
              const [status, text] = await read('kaveo://localhost' + path);
              answers[path] = [status, text === page];
            }
            report({done: true, answers, page: page.length});
        """)
        self.assertGreater(report["page"], 100)
        for path, answer in report["answers"].items():
            with self.subTest(path=path):
                self.assertEqual(answer, [200, True])

    # Many calls ----------------------------------------------------------------------------------
    def test_ten_thousand_calls_in_flight_all_settle(self):
        report = self.run_page("""
            const before = internals.callbacks.size;
            const calls = [];
            for (let i = 0; i < 10000; i++) calls.push(settle(internals.invoke('plugin:opener|open_url')));
            const inFlight = internals.callbacks.size - before;
            const answers = await Promise.all(calls);
            const wrong = answers.filter((a) => a.err !== '%s');
            report({done: true, inFlight, wrong: wrong.slice(0, 3), count: answers.length,
                    left: internals.callbacks.size - before});
        """ % ACL.format("plugin:opener|open_url"), timeout=120)
        self.assertEqual(report["count"], 10000)
        self.assertEqual(report["wrong"], [])
        # Two distinct callbacks per call, and none left behind.
        self.assertEqual(report["inFlight"], 20000)
        self.assertEqual(report["left"], 0)

    def test_colliding_callback_ids_are_drawn_again(self):
        # Ids are random, so two calls in flight can draw the same one; forced here.
        report = self.run_page("""
            const real = crypto.getRandomValues.bind(crypto);
            const script = [101, 102, 103, 102, 104, 101, 105, 106];
            // Ids are drawn in batches: the first ones of the next batch are scripted.
            crypto.getRandomValues = (array) => {
              real(array);
              if (array instanceof Uint32Array) {
                script.splice(0, array.length).forEach((id, i) => { array[i] = id; });
              }
              return array;
            };
            const first = internals.invoke('plugin:opener|open_url');
            const second = internals.invoke('plugin:opener|open_url');
            const third = internals.invoke('plugin:opener|open_url');
            const ids = [...internals.callbacks.keys()].filter((id) => id > 100 && id < 200);
            // Settled calls return at once; a call left pending is given ample time.
            const states = await Promise.all([first, second, third].map((p) => stillPending(p, 20000)));
            report({done: true, ids: ids.sort(), states});
        """)
        self.assertEqual(report["states"], ["settled"] * 3)
        self.assertEqual(report["ids"], [101, 102, 103, 104, 105, 106])

    # Sizes and depths ----------------------------------------------------------------------------
    def test_oversized_and_deeply_nested_bodies_and_messages(self):
        report = self.run_page("""
            const key = await stealKey();
            const headers = {'Kaveo-Invoke-Key': key};
            const deep = (n) => '['.repeat(n) + ']'.repeat(n);
            const limit = 64 * 1024 * 1024;
            const results = {
              tooLarge: await rawCall('plugin:opener|open_url', headers, new Uint8Array(limit + 1)),
              deepValid: await rawCall('plugin:opener|open_url', headers, deep(200000)),
              deepBare: await rawCall('bare', headers, deep(200000)),
              deepBroken: await rawCall('bare', headers, '['.repeat(200000)),
              nul: await rawCall('bare', headers, '{}\\u0000{"b":['),
            };
            // The fallback path: deep, big and NUL-holding messages, as raw texts.
            const calls = [];
            const post = (text) => new Promise((resolve) => {
              const ok = internals.transformCallback((d) => resolve({ok: d}));
              const error = internals.transformCallback((d) => resolve({err: d}));
              window.ipc.postMessage(text(ok, error));
            });
            const message = (payload) => (ok, error) =>
                `{"cmd":"plugin:opener|open_url","callback":${ok},"error":${error},` +
                `"payload":${payload},"__KAVEO_INVOKE_KEY__":"${key}"}`;
            results.deepMessage = await post(message(deep(200000)));
            results.bigMessage = await post(message('"' + 'x'.repeat(limit) + '"'));
            // A NUL must not end the text early: what follows it would go unread.
            const consoleErrors = [];
            const logError = console.error;
            console.error = (...args) => { consoleErrors.push(args.join(' ')); };
            const ok = internals.transformCallback((d) => calls.push(['ok', d]));
            const error = internals.transformCallback((d) => calls.push(['error', d]));
            window.ipc.postMessage(message('{}')(ok, error) + '\\u0000{"cmd":"other"}');
            results.afterAll = await settle(internals.invoke('bare'));
            console.error = logError;
            report({done: true, results, consoleErrors, calls});
        """, timeout=120)
        results = report["results"]
        refused = [200, "error", '"%s"' % ACL.format("plugin:opener|open_url")]
        self.assertEqual(results["tooLarge"],
                         [413, None, "request body too large: the limit is 64 MiB"])
        self.assertEqual(results["deepValid"], refused)
        self.assertEqual(results["deepBare"], [200, "error", '"%s"' % ACL.format("bare")])
        self.assertEqual(results["deepBroken"][0], 500)
        self.assertTrue(results["deepBroken"][2].startswith(
            "parse error at line 1, column 200001:"), results["deepBroken"][2][:100])
        self.assertEqual(results["nul"][0], 500)
        self.assertTrue(results["nul"][2].startswith("parse error at line 1, column 3:"),
                        results["nul"])
        self.assertEqual(results["deepMessage"], {"err": ACL.format("plugin:opener|open_url")})
        self.assertEqual(results["bigMessage"], {"err": ACL.format("plugin:opener|open_url")})
        self.assertEqual(results["afterAll"], {"err": ACL.format("bare")})
        self.assertEqual(report["calls"], [])
        self.assertEqual(len(report["consoleErrors"]), 1, report["consoleErrors"])
        self.assertTrue(report["consoleErrors"][0].startswith("JSON error: parse error"))
        self.assertTrue(self.program.running())

    # Clicks that ask for a new window -----------------------------------------------------------
    def test_middle_and_modified_clicks_never_navigate_the_window(self):
        # The link script cannot see into a closed shadow tree; the engine reports such clicks,
        # and middle clicks, as plain navigations.
        self.server.serve("/next", e2e.page("<script>report({arrived: location.href})</script>"))
        page = """
        <style>body { margin: 0; } a, x-closed, div { display: block; height: 60px; }</style>
        <a id=plain href="/next">plain</a>
        <x-closed id=closed></x-closed>
        <div id=probe>probe</div>
        <script>
          const root = document.getElementById('closed').attachShadow({mode: 'closed'});
          root.innerHTML = '<a href="/next" style="display:block;height:60px">inside</a>';
          document.getElementById('probe').addEventListener('click',
              () => report({probe: location.href}));
          report({ready: true});
        </script>
        """
        self.run_page("", until="ready", body=page)
        cases = [("middle click", 30, None, 2), ("ctrl click in a closed tree", 90, "ctrl", 1),
                 ("shift click in a closed tree", 90, "shift", 1),
                 ("ctrl middle click", 30, "ctrl", 2)]
        for name, y, modifier, button in cases:
            with self.subTest(name):
                self.session.xdotool("mousemove", "--window", self.window, 40, y)
                if modifier:
                    self.session.xdotool("keydown", modifier, "click", button, "keyup", modifier)
                else:
                    self.session.xdotool("click", button)
                self.session.click(self.window, 40, 150)
                probe = self.server.report_matching(lambda r: "probe" in r or "arrived" in r)
                self.assertEqual(probe, {"probe": WEB_CLIENT + "/"})
        self.session.xdotool("sleep", 1)
        self.assertEqual(self.server.requests_to("/next"), [])
        self.assertEqual(self.session.visible_windows(), [self.window])

    # Messages and the document that posts them -------------------------------------------------
    def test_messages_are_judged_by_the_committed_document(self):
        # The view's own address moves to a navigation's target as soon as it starts, while the
        # old document still runs and posts. A page of another origin that starts a navigation
        # to the web client, whose own calls are judged local, must stay remote; the server
        # answers that navigation late and with no content, so the old document stays.
        def slow(_request):
            time.sleep(3 * e2e.SLOWDOWN)
            return 204, {}, b""
        self.server.serve("/slow", slow)
        foreign = WEB_CLIENT.replace("127.0.0.1", "localhost")
        self.server.serve_page(
            "<script>(async () => {"
            """
            const key = await stealKey();
            const post = () => new Promise((resolve) => {
              const ok = internals.transformCallback((d) => resolve({ok: d}));
              const error = internals.transformCallback((d) => resolve({err: d}));
              window.ipc.postMessage(JSON.stringify({cmd: 'bare', callback: ok, error,
                                                     payload: {}, __KAVEO_INVOKE_KEY__: key}));
            });
            const answers = [await post()];
            location.href = '%s/slow';
            for (let i = 0; i < 10; i++) {
              await sleep(100);
              answers.push(await post());
            }
            // Network loads of this document resume once the navigation is over.
            await sleep(5000 * %s);
            report({done: true, answers, origin: location.origin});
            """ % (WEB_CLIENT, e2e.SLOWDOWN) +
            "})().catch((e) => report({crash: String(e)}));</script>",
            head=HELPERS, path="/hostile")
        self.server.serve_page(
            "<script>location.href = %s;</script>" % json.dumps(foreign + "/hostile"))
        self.program = self.session.launch()
        report = self.server.report_matching(lambda r: "done" in r or "crash" in r, 60)
        self.assertNotIn("crash", report)
        self.assertEqual(report["origin"], foreign)
        self.assertEqual(self.server.requests_to("/slow")[0][2]["Host"], WEB_CLIENT.split("/")[2])
        self.assertEqual(report["answers"], [{"err": ACL.format("bare")}] * 11)

    # Drops ---------------------------------------------------------------------------------------
    def test_a_dropped_file_reaches_the_page(self):
        dropped = os.path.join(self.session.root, "notes.txt")
        with open(dropped, "w") as f:
            f.write("dropped content")
        page = """
        <style>html, body { margin: 0; width: 100%; height: 100%; }</style>
        <script>
          const seen = [];
          for (const type of ['dragenter', 'dragover']) {
            addEventListener(type, (e) => {
              e.preventDefault();
              if (!seen.includes(type)) seen.push(type);
            });
          }
          addEventListener('drop', async (e) => {
            e.preventDefault();
            const files = await Promise.all([...e.dataTransfer.files].map(
                async (f) => [f.name, f.size, await f.text()]));
            report({done: true, seen, files,
                    links: [...new DOMParser().parseFromString(e.dataTransfer.getData('text/html'),
                        'text/html').querySelectorAll('a')].map((a) => a.textContent)});
          });
          report({ready: true});
        </script>
        """
        self.run_page("", until="ready", body=page)
        source = subprocess.Popen([os.environ["TORVANEL_E2E_DRAG_SOURCE"], dropped],
                                  env=self.session.env(), stdout=subprocess.PIPE, text=True)
        self.addCleanup(source.wait)
        self.addCleanup(source.terminate)
        self.assertEqual(source.stdout.readline().strip(), "ready")
        x, y, w, h = self.session.geometry(self.window)
        # A drag as a hand makes it: press, move past the threshold, travel, hover, release.
        self.session.xdotool("mousemove", "--sync", 100, 100, "mousedown", 1)
        for step in range(1, 11):
            self.session.xdotool("mousemove", "--sync", 100 + step * (x + w // 2 - 100) // 10,
                                 100 + step * (y + h // 2 - 100) // 10, "sleep", 0.05)
        self.session.xdotool("mousemove", "--sync", x + w // 2 + 5, y + h // 2 + 5, "sleep", 0.3,
                             "mouseup", 1)
        report = self.server.report_matching(lambda r: "done" in r)
        self.assertEqual(report["seen"], ["dragenter", "dragover"])
        # This engine hands the page a dropped file as a File where it can, and otherwise (as
        # under these tests' display) as a link to its file: URL; either way the page has it.
        self.assertTrue(report["files"] == [["notes.txt", 15, "dropped content"]] or
                        report["links"] == ["file://" + dropped], report)


if __name__ == "__main__":
    e2e.main()
