"""What the web view adds around pages: accelerator keys, the find bar and downloads."""

import os
import time
import unittest

import torvanel_e2e as e2e

KEY_LOGGER = ("<p>keys</p><script>"
              "document.addEventListener('keydown', e => report({key: e.key}));"
              "report({loaded: performance.now()})</script>")


class WebViewTest(unittest.TestCase):
    def setUp(self):
        # These run one session per case.
        if self._testMethodName in ("test_the_find_bar_close_button_is_named_in_the_users_language",
                                    "test_pages_are_told_language_tags"):
            return
        # The find bar test reads the window's widgets, which needs a session bus.
        bus = self._testMethodName == "test_ctrl_f_opens_a_find_bar_that_esc_closes"
        self.session = e2e.Session(bus=bus).__enter__()
        self.addCleanup(self.session.close)
        self.server = self.session.server

    def launch(self, body):
        self.server.serve_page(body)
        program = self.session.launch()
        window = program.window()
        self.server.report_matching(lambda r: "loaded" in r)
        return program, window

    def find_bar_showing(self, program):
        return any(n["role"] == "text" and n["name"] == "Search" and n["showing"]
                   for n in self.session.accessible(program))

    def test_f5_and_ctrl_r_reload_the_page(self):
        program, window = self.launch(KEY_LOGGER)
        for keys in ("F5", "ctrl+r"):
            before = len(self.server.requests_to("/"))
            self.session.key(window, keys)
            self.server.report_matching(lambda r: "loaded" in r)
            self.assertEqual(len(self.server.requests_to("/")), before + 1, keys)

    def test_ctrl_f_opens_a_find_bar_that_esc_closes(self):
        program, window = self.launch(KEY_LOGGER)
        self.session.key(window, "a")
        self.assertEqual(self.server.report_matching(lambda r: "key" in r)["key"], "a")
        # While the find bar is open the typed keys go to it, not to the page.
        # Each step waits for the bar, so a slow host (valgrind) cannot reorder keys and bar.
        self.session.key(window, "ctrl+f")
        e2e.wait_for(lambda: self.find_bar_showing(program), what="the find bar")
        self.session.type_text(window, "keys")
        self.session.key(window, "Return", "shift+Return", "Escape")
        e2e.wait_for(lambda: not self.find_bar_showing(program), what="the find bar to close")
        self.session.key(window, "z")
        keys = []
        while not keys or keys[-1] != "z":
            keys.append(self.server.report_matching(lambda r: "key" in r)["key"])
        # The page sees Ctrl+F first (it could cancel it) and the modifiers' own key-downs;
        # nothing typed into the bar reaches it.
        self.assertEqual([k for k in keys if k not in ("Control", "Shift")], ["f", "z"])

    def test_the_find_bar_close_button_is_named_in_the_users_language(self):
        for language, name in (("en", "Close the find bar"), ("fr", "Fermer la barre de recherche")):
            with self.subTest(language=language), e2e.Session(bus=True) as session:
                session.server.serve_page(KEY_LOGGER)
                program = session.launch({"LANGUAGE": language})
                window = program.window()
                session.server.report_matching(lambda r: "loaded" in r)
                session.key(window, "ctrl+f")

                def buttons():
                    return [n["name"] for n in session.accessible(program)
                            if n["role"] == "push button" and n["showing"]]
                e2e.wait_for(lambda: name in buttons(), what=f"a button named {name!r}")
                # A screen reader has nothing to say for a button without a name.
                self.assertNotIn("", buttons())
                program.close_window(window)
                self.assertEqual(program.wait(), 0)

    def test_pages_are_told_language_tags(self):
        cases = {"C": "en-US", "C.UTF-8": "en-US", "POSIX": "en-US", "fr_FR.UTF-8@euro": "fr-FR"}
        for lang, tag in cases.items():
            with self.subTest(LANG=lang), e2e.Session() as session:
                # The web client formats dates in the page's language; that must not throw.
                session.server.serve_page(
                    "<script>let formats = true;"
                    "try { new Intl.DateTimeFormat(navigator.language) }"
                    " catch (e) { formats = String(e) }"
                    "report({language: navigator.language, formats})</script>")
                program = session.launch({"LANG": lang, "LANGUAGE": "", "LC_ALL": "",
                                          "LC_MESSAGES": ""})
                report = session.server.report_matching(lambda r: "language" in r)
                self.assertEqual(report, {"language": tag, "formats": True})
                accepted = session.server.requests_to("/")[0][2].get("Accept-Language", "")
                self.assertEqual(accepted.split(",")[0], tag)
                program.close_window(program.window())
                self.assertEqual(program.wait(), 0)

    def test_downloads_land_in_the_download_folder_without_overwriting(self):
        def slow_download(handler):
            # The first answer arrives slowly, so the second download starts while the first
            # is still being written.
            first = len(self.server.requests_to("/data.bin")) == 1
            handler.send_response(200)
            handler.send_header("Content-Type", "application/octet-stream")
            handler.send_header("Content-Disposition", "attachment; filename=data.bin")
            handler.send_header("Content-Length", "5")
            handler.end_headers()
            handler.wfile.write(b"fre")
            handler.wfile.flush()
            time.sleep(3 if first else 0)
            handler.wfile.write(b"sh")

        self.server.serve("/data.bin", slow_download)
        existing = os.path.join(self.session.downloads, "data.bin")
        with open(existing, "wb") as f:
            f.write(b"old")
        program, window = self.launch(
            "<script>report({loaded: 1});"
            "function get() { const a = document.createElement('a');"
            "  a.href = '/data.bin'; a.download = ''; document.body.append(a); a.click(); }"
            "get(); setTimeout(get, 1000)</script>")
        names = lambda: sorted(n for n in os.listdir(self.session.downloads)
                               if not n.endswith(".wkdownload"))
        e2e.wait_for(lambda: len(names()) == 3, what="two downloads")
        e2e.wait_for(lambda: not any(n.endswith(".wkdownload")
                                     for n in os.listdir(self.session.downloads)),
                     what="the downloads to finish")
        self.assertEqual(names(), ["data (1).bin", "data (2).bin", "data.bin"])
        for name, content in (("data.bin", b"old"), ("data (1).bin", b"fresh"),
                              ("data (2).bin", b"fresh")):
            with open(os.path.join(self.session.downloads, name), "rb") as f:
                self.assertEqual(f.read(), content, name)

if __name__ == "__main__":
    e2e.main()
