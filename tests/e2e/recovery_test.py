"""When the network or the engine fails: the stand-by page, automatic recovery, a way back."""

import os
import shutil
import subprocess
import threading
import time
import unittest

import torvanel_e2e as e2e

WEB_CLIENT = e2e.WEB_CLIENT_URL.rstrip("/")
STAND_BY_BACKGROUND = (0x0b, 0x0b, 0x0f)
STAND_BY_BUTTON = "#6C5CE7"

# Reports every time the page is shown (also from the back-forward cache), with the run's
# invoke key as the page's bridge sends it.
WEB_CLIENT_PAGE = """
<a id=next href='/other' style='display:block;font-size:40px'>next</a>
<script>
const pageFetch = window.fetch;
let key = null;
window.fetch = function (url, init) {
  key = key || new Headers((init && init.headers) || {}).get('kaveo-invoke-key');
  return pageFetch.apply(this, arguments);
};
window.addEventListener('pageshow', async (e) => {
  await window.__KAVEO_INTERNALS__.invoke('probe').catch(() => {});
  report({page: 'client', persisted: e.persisted, key});
});
</script>
"""
OTHER_PAGE = "<p>other</p><script>addEventListener('pageshow', () => report({page: 'other'}))</script>"


def log_lines(program, text):
    return [line for line in program.output().splitlines() if text in line]


class RecoveryTest(unittest.TestCase):
    def start(self, pages=None, **session_options):
        """A session whose web client serves |pages| (path to body), and the program in it."""
        self.session = e2e.Session(**session_options).__enter__()
        self.addCleanup(self.session.close)
        for path, body in (pages or {}).items():
            self.session.server.serve_page(body, path=path)
        self.program = self.session.launch()
        self.window = self.program.window()

    # What the window shows -------------------------------------------------------------------
    def screenshot(self, name="window.png"):
        return self.session.screenshot(self.window, os.path.join(self.session.root, name))

    def shows_stand_by_page(self, name="stand-by.png"):
        """True when the window shows the stand-by page: its background and its button."""
        shot = self.screenshot(name)
        _, _, width, height = self.session.geometry(self.window)
        column = self.session.run("convert", shot, "-crop", f"1x{height}+{width // 2}+0",
                                  "txt:-")
        button_rows = [line for line in column.splitlines() if STAND_BY_BUTTON in line.upper()]
        return len(button_rows) >= 10 and self.pixel(shot, 5, 5) == STAND_BY_BACKGROUND

    def wait_for_stand_by_page(self, timeout=60.0):
        e2e.wait_for(self.shows_stand_by_page, timeout, interval=0.2, what="the stand-by page")
        keep = os.environ.get("TORVANEL_E2E_SCREENSHOT_DIR")
        if keep:
            os.makedirs(keep, exist_ok=True)
            shutil.copy(os.path.join(self.session.root, "stand-by.png"),
                        os.path.join(keep, f"{self._testMethodName}.png"))

    def pixel(self, path, x, y):
        out = self.session.run("convert", path, "-format", f"%[pixel:p{{{x},{y}}}]", "info:")
        values = out.strip().split("(", 1)[1].rstrip(")").split(",")
        return tuple(int(float(v)) for v in values[:3])

    def client_report(self, timeout=30.0):
        return self.session.server.report_matching(lambda r: r.get("page") == "client", timeout)

    # (a) ---------------------------------------------------------------------------------------
    def test_server_down_at_start_gives_the_stand_by_page_then_the_web_client(self):
        self.start(serve=False)
        self.wait_for_stand_by_page()
        failures = log_lines(self.program, f"could not load {WEB_CLIENT}/")
        self.assertTrue(failures, self.program.output())
        self.assertIn("Connection refused", failures[0])

        server = self.session.start_server()
        server.serve_page(WEB_CLIENT_PAGE)
        # No input: the retry brings the web client, within the back-off's waits so far.
        first = self.client_report()
        self.assertTrue(first["key"])
        e2e.wait_for(lambda: not self.shows_stand_by_page("after.png"), 30,
                     what="the web client to replace the stand-by page")
        self.program.close_window(self.window)
        self.assertEqual(self.program.wait(), 0)

    def test_network_coming_back_retries_at_once(self):
        self.start(serve=False)
        self.wait_for_stand_by_page()
        # Let the back-off grow: after the fourth failure the next wait is 8 to 16 s.
        e2e.wait_for(lambda: len(log_lines(self.program, "could not load")) >= 4, 60,
                     what="four failed loads")
        server = self.session.start_server()
        server.serve_page(WEB_CLIENT_PAGE)
        # A default route is what makes the system's network monitor call the network
        # available; this namespace had none.
        subprocess.run(["ip", "route", "add", "default", "dev", "lo"], check=True)
        started = time.monotonic()
        self.client_report(timeout=20)
        self.assertLess(time.monotonic() - started, 7.5, "the retry waited for its timer")

    # (b) ---------------------------------------------------------------------------------------
    def test_web_process_ends_reload_once_then_the_stand_by_page_stops_the_crash_loop(self):
        self.start({"/": WEB_CLIENT_PAGE})
        server = self.session.server
        first = self.client_report()
        loads = len(server.requests_to("/"))

        # Killed once: the page loads again, its scripts run again, with the same key.
        self.program.kill_web_processes()
        again = self.client_report()
        self.assertEqual(again["key"], first["key"])
        self.assertFalse(again["persisted"])
        self.assertEqual(len(server.requests_to("/")), loads + 1)
        self.assertTrue(log_lines(self.program, "web content process ended"))

        # Killed again within 30 s of that reload: the stand-by page, no reload at once. The
        # web client is held back so the stand-by page stays in view while the retry waits.
        release = threading.Event()

        def held_web_client(handler):
            release.wait(60)
            return 200, {"Content-Type": "text/html; charset=utf-8"}, e2e.page(WEB_CLIENT_PAGE)

        server.serve("/", held_web_client)
        killed = time.monotonic()
        self.program.kill_web_processes()
        self.wait_for_stand_by_page()
        self.assertTrue(log_lines(self.program, "showing the stand-by page"))
        # The retry comes on the back-off's first wait (1 to 2 s), not at once.
        e2e.wait_for(lambda: len(server.requests_to("/")) > loads + 1, 20, what="the retry")
        self.assertGreaterEqual(time.monotonic() - killed, 1.0)
        release.set()
        recovered = self.client_report()
        self.assertEqual(recovered["key"], first["key"])
        self.assertTrue(self.program.running())
        self.program.close_window(self.window)
        self.assertEqual(self.program.wait(), 0)

    # (c) ---------------------------------------------------------------------------------------
    def test_untrusted_certificate_gives_the_stand_by_page_never_the_page(self):
        self.start({"/": WEB_CLIENT_PAGE}, certificate="untrusted")
        self.wait_for_stand_by_page()
        # Still refused on the retries, and the page never came.
        e2e.wait_for(lambda: len(log_lines(self.program, "is not trusted")) >= 2, 30,
                     what="a failed retry")
        self.assertTrue(self.shows_stand_by_page("still.png"))
        self.assertEqual(self.session.server.requests_to("/"), [])
        self.assertTrue(self.session.server.reports.empty())
        line = log_lines(self.program, "is not trusted")[0]
        self.assertIn(f"could not load {WEB_CLIENT}/", line)
        self.assertIn("the TLS certificate of 127.0.0.1 is not trusted (unknown-ca)", line)

    # (d) ---------------------------------------------------------------------------------------
    def test_alt_arrows_and_mouse_buttons_go_back_and_forward(self):
        self.start({"/": WEB_CLIENT_PAGE, "/other": OTHER_PAGE})
        server = self.session.server
        self.client_report()
        self.session.click(self.window, 40, 25)
        server.report_matching(lambda r: r.get("page") == "other")

        for back, forward in (("alt+Left", "alt+Right"), (8, 9)):
            with self.subTest(back=back):
                self.go(back)
                self.client_report()
                self.go(forward)
                server.report_matching(lambda r: r.get("page") == "other")

    def go(self, key_or_button):
        if isinstance(key_or_button, int):
            self.session.focus(self.window)
            self.session.xdotool("click", key_or_button)
        else:
            self.session.key(self.window, key_or_button)

    def test_a_page_that_cancels_a_browser_key_keeps_it(self):
        cancelling = """
        <p>keys</p><script>
        addEventListener('keydown', (e) => {
          const browserKey = e.key === 'F5' || e.key === 'ArrowLeft' ||
                             (e.ctrlKey && (e.key === 'r' || e.key === 'f'));
          if (browserKey) e.preventDefault();
          if (e.key.length === 1 || browserKey) report({key: e.key, ctrl: e.ctrlKey});
        });
        addEventListener('pageshow', () => report({page: 'other'}));
        </script>"""
        self.start({"/": WEB_CLIENT_PAGE, "/other": cancelling})
        server = self.session.server
        self.client_report()
        self.session.click(self.window, 40, 25)
        server.report_matching(lambda r: r.get("page") == "other")
        loads = len(server.requests_to("/other"))

        # Ctrl+F would open the find bar, which would take the typed "x" from the page.
        self.session.key(self.window, "F5", "ctrl+r", "alt+Left", "ctrl+f")
        self.session.type_text(self.window, "x")
        seen = []
        while not seen or seen[-1].get("key") != "x":
            seen.append(server.next_report())
        # Every key reached the page, which stayed, and was not loaded again.
        self.assertEqual(seen, [{"key": "F5", "ctrl": False}, {"key": "r", "ctrl": True},
                                {"key": "ArrowLeft", "ctrl": False}, {"key": "f", "ctrl": True},
                                {"key": "x", "ctrl": False}])
        self.assertEqual(len(server.requests_to("/other")), loads)

if __name__ == "__main__":
    e2e.main()
