"""The main window, its web view and the end of the program, seen from outside."""

import os
import re
import time
import unittest

import torvanel_e2e as e2e

LOADED = "<p>test web client</p><script>report({loaded: location.href})</script>"
# A colour that neither GTK's theme nor the engine paints by itself.
PAGE_COLOUR = "#b0237e"


class WindowTest(unittest.TestCase):
    def setUp(self):
        self.session = e2e.Session().__enter__()
        self.addCleanup(self.session.close)
        self.server = self.session.server

    def start(self, body=LOADED, head="", until="loaded"):
        """Launches the program on a page and waits for the page's report carrying |until|."""
        self.server.serve_page(body, head)
        program = self.session.launch()
        window = program.window()
        report = self.server.report_matching(lambda r: until in r)
        return program, window, report

    def test_window_geometry_title_and_icon(self):
        program, window, _ = self.start()
        x, y, width, height = self.session.geometry(window)
        self.assertEqual((width, height), (1280, 820))
        screen_w, screen_h = self.session.screen
        self.assertLessEqual(abs(x - (screen_w - width) // 2), 1)
        self.assertLessEqual(abs(y - (screen_h - height) // 2), 1)
        self.assertEqual(self.session.title(window), "Torvanel")
        hints = self.session.property(window, "WM_NORMAL_HINTS")
        self.assertIn("program specified minimum size: 900 by 600", hints)
        self.assertNotIn("maximum size", hints)
        self.assertIn('"torvanel-desktop", "torvanel-desktop"',
                      self.session.property(window, "WM_CLASS"))
        self.assertIn("Icon (32 x 32)", self.session.property(window, "_NET_WM_ICON"))

    def test_closing_the_window_ends_the_program_with_code_0(self):
        program, window, _ = self.start()
        program.close_window(window)
        self.assertEqual(program.wait(), 0)
        self.assertEqual(self.session.visible_windows(), [])

    def test_page_title_leaves_the_window_title(self):
        program, window, report = self.start(
            "<script>document.title = 'Page title';"
            "setTimeout(() => report({title: document.title}), 300)</script>", until="title")
        self.assertEqual(report["title"], "Page title")
        self.assertEqual(self.session.title(window), "Torvanel")

    def test_window_open_gives_null_and_opens_nothing(self):
        # A click makes it a user gesture, so the engine really asks for a new web view.
        program, window, _ = self.start(
            "<button id=b style='position:fixed;inset:0;width:100%;height:100%'>open</button>"
            "<script>b.onclick = () => report({opened: window.open('/other', '_blank') === null"
            " ? 'null' : 'window'}); report({loaded: 1})</script>")
        self.session.click(window, 640, 410)
        self.assertEqual(self.server.report_matching(lambda r: "opened" in r)["opened"], "null")
        time.sleep(1)
        self.assertEqual(self.session.visible_windows(), [window])
        self.assertEqual(self.server.requests_to("/other"), [])

    def test_window_close_leaves_the_window_open(self):
        # The page fills the window with a colour of its own and closes itself on a click, once
        # the test has seen it painted; window.close() must take the web view away, so that the
        # colour goes from the client area while the window stays.
        program, window, _ = self.start(
            f"<style>html, body {{margin: 0; height: 100%; background: {PAGE_COLOUR}}}</style>"
            "<script>document.onclick = () => window.close(); report({loaded: 1})</script>")
        shot = os.path.join(self.session.root, "window.png")
        e2e.wait_for(lambda: self.page_colour_share(window, shot) > 0.9,
                     what="the page to fill the window")
        self.session.click(window, 640, 410)
        e2e.wait_for(lambda: self.page_colour_share(window, shot) == 0,
                     what="the page to go from the window")
        self.assertTrue(program.running())
        self.assertEqual(self.session.visible_windows(), [window])
        self.assertEqual(self.session.geometry(window)[2:], (1280, 820))
        # Still an ordinary window: closing it ends the program as usual.
        program.close_window(window)
        self.assertEqual(program.wait(), 0)

    def test_without_a_gpu_the_page_is_painted_on_the_cpu(self):
        # Software GL grows the web process of a long-lived page; with no render node the engine
        # is told to paint on the CPU, through its sandbox, unless the user chose otherwise.
        has_gpu = any(name.startswith("renderD") for name in
                      (os.listdir("/dev/dri") if os.path.isdir("/dev/dri") else []))
        page = (f"<style>html, body {{margin: 0; height: 100%; background: {PAGE_COLOUR}}}"
                "</style><script>report({loaded: 1})</script>")
        self.server.serve_page(page)
        for user_setting, expected in ((None, None if has_gpu else "1"), ("0", "0")):
            with self.subTest(user_setting=user_setting):
                extra = {} if user_setting is None else {
                    "WEBKIT_SKIA_ENABLE_CPU_RENDERING": user_setting}
                program = self.session.launch(extra_env=extra)
                window = program.window()
                self.server.report_matching(lambda r: "loaded" in r)
                shot = os.path.join(self.session.root, "painted.png")
                e2e.wait_for(lambda: self.page_colour_share(window, shot) > 0.9,
                             what="the page to fill the window")
                [pid] = program.web_processes()
                with open(f"/proc/{pid}/environ", "rb") as f:
                    environment = dict(entry.decode().partition("=")[::2]
                                       for entry in f.read().split(b"\0") if entry)
                self.assertEqual(environment.get("WEBKIT_SKIA_ENABLE_CPU_RENDERING"), expected)
                program.close_window(window)
                self.assertEqual(program.wait(), 0)

    def page_colour_share(self, window, path):
        """The share of the window's pixels that show PAGE_COLOUR."""
        self.session.run("import", "-window", str(window), path)
        return float(self.session.run(
            "convert", path, "-fill", "black", "+opaque", PAGE_COLOUR, "-fill", "white",
            "-opaque", PAGE_COLOUR, "-colorspace", "Gray", "-format", "%[fx:mean]", "info:"))

    def test_profile_survives_a_restart(self):
        self.server.serve_page(
            "<script>localStorage.setItem('kept', 'yes');"
            "document.cookie = 'login=abc; Max-Age=86400; Path=/';"
            "report({stored: true})</script>")
        first = self.session.launch()
        window = first.window()
        self.server.report_matching(lambda r: "stored" in r)
        first.close_window(window)
        self.assertEqual(first.wait(), 0)
        self.assertTrue(os.path.isdir(os.path.join(self.session.data_home,
                                                   "com.torvanel.desktop")))

        self.server.serve_page(
            "<script>report({storage: localStorage.getItem('kept'), cookie: document.cookie})"
            "</script>")
        second = self.session.launch()
        second.window()
        report = self.server.report_matching(lambda r: "storage" in r)
        self.assertEqual(report["storage"], "yes")
        self.assertIn("login=abc", report["cookie"])
        self.assertIn("login=abc", self.server.requests_to("/")[-1][2].get("Cookie", ""))

    def test_app_scheme_requests_reach_the_handler(self):
        program, window, report = self.start(
            "<script>fetch('kaveo://localhost/').then("
            "  r => report({answer: {status: r.status}}),"
            "  e => report({answer: {error: String(e)}}))</script>", until="answer")
        # A cross-origin fetch succeeds only when the answer allows this page's origin, which
        # only the app-scheme handler does; a scheme without a handler fails the fetch.
        self.assertEqual(report["answer"].get("error"), None)
        self.assertIsInstance(report["answer"]["status"], int)

    def test_webdriver_drives_the_program(self):
        self.server.serve_page("<script>document.title = 'driven'</script>")
        driver = self.session.webdriver()
        e2e.wait_for(lambda: driver.title() == "driven", what="the page title")
        self.assertEqual(driver.execute("return 6 * 7"), 42)
        self.assertEqual(driver.execute("return typeof window.ipc.postMessage"), "function")
        self.assertTrue(re.match(re.escape(e2e.WEB_CLIENT_URL), driver.url()))
        windows = self.session.visible_windows()
        self.assertEqual(len(windows), 1)
        self.assertEqual(self.session.title(windows[0]), "Torvanel")


if __name__ == "__main__":
    e2e.main()
