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
        self.session = e2e.Session().__enter__()
        self.addCleanup(self.session.close)
        self.server = self.session.server

    def launch(self, body):
        self.server.serve_page(body)
        program = self.session.launch()
        window = program.window()
        self.server.report_matching(lambda r: "loaded" in r)
        return program, window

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
        self.session.key(window, "ctrl+f")
        self.session.type_text(window, "keys")
        self.session.key(window, "Return", "shift+Return", "Escape")
        self.session.key(window, "z")
        keys = []
        while not keys or keys[-1] != "z":
            keys.append(self.server.report_matching(lambda r: "key" in r)["key"])
        # The modifier's own key-down reaches the page; the keys it modifies do not.
        self.assertEqual([k for k in keys if k not in ("Control", "Shift")], ["z"])

    def test_downloads_land_in_the_download_folder_without_overwriting(self):
        self.server.serve("/data.bin", b"fresh", content_type="application/octet-stream",
                          headers={"Content-Disposition": "attachment; filename=data.bin"})
        existing = os.path.join(self.session.downloads, "data.bin")
        with open(existing, "wb") as f:
            f.write(b"old")
        program, window = self.launch(
            "<script>report({loaded: 1});"
            "function get() { const a = document.createElement('a');"
            "  a.href = '/data.bin'; document.body.append(a); a.click(); }"
            "get(); setTimeout(get, 1000)</script>")
        names = lambda: sorted(n for n in os.listdir(self.session.downloads)
                               if not n.endswith((".wkdownload", ".part")))
        e2e.wait_for(lambda: len(names()) == 3, what="two downloads")
        time.sleep(0.5)
        self.assertEqual(names(), ["data (1).bin", "data (2).bin", "data.bin"])
        with open(existing, "rb") as f:
            self.assertEqual(f.read(), b"old")
        with open(os.path.join(self.session.downloads, "data (1).bin"), "rb") as f:
            self.assertEqual(f.read(), b"fresh")


if __name__ == "__main__":
    e2e.main()
