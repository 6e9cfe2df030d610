"""The engine's right-click menu: no entry that would open a window (none ever opens), and
corrections for misspelled words in the user's languages. Read through AT-SPI."""

import struct
import unittest
import zlib

import torvanel_e2e as e2e


def png(width, height):
    """A plain blue PNG image."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data)))
    rows = b"".join(b"\x00" + b"\x30\x80\xc0" * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


LOADED = "<script>addEventListener('load', () => report({loaded: 1}))</script>"
# Everything at fixed places, so each right click lands on one thing.
TARGETS = ("<style>* { margin: 0 }</style>"
           "<a href='/next' style='position: fixed; left: 0; top: 0; font-size: 40px'>link</a>"
           "<img src='/blue.png' style='position: fixed; left: 0; top: 100px'>"
           "<a href='/next'><img src='/blue.png' style='position: fixed; left: 400px; top: 100px'>"
           "</a>"
           "<iframe src='/frame.html' style='position: fixed; left: 0; top: 300px; width: 300px;"
           " height: 200px'></iframe>" + LOADED)
TEXTAREA = ("<style>* { margin: 0 }</style>"
            "<textarea id=text spellcheck=true style='position: fixed; left: 0; top: 0;"
            " width: 800px; height: 200px; font: 40px monospace'></textarea>" + LOADED)


class ContextMenuTest(unittest.TestCase):
    def setUp(self):
        self.session = e2e.Session(bus=True).__enter__()
        self.addCleanup(self.session.close)
        self.server = self.session.server

    def launch(self, body, extra_env=None):
        self.server.serve_page(body)
        program = self.session.launch(extra_env)
        window = program.window()
        self.server.report_matching(lambda r: "loaded" in r)
        return program, window

    def menu_items(self, program):
        return [n["name"] for n in self.session.accessible(program)
                if n["role"] == "menu item" and n["showing"]]

    def menu_at(self, program, window, x, y):
        """Right-clicks at (x, y) and gives the names of the menu's entries, then closes it."""
        self.session.click(window, x, y, button=3)
        items = e2e.wait_for(lambda: self.menu_items(program), what="the context menu")
        self.session.xdotool("key", "Escape")
        e2e.wait_for(lambda: not self.menu_items(program), what="the menu to close")
        return items

    def test_no_entry_opens_a_new_window_and_the_others_stay(self):
        self.server.serve("/blue.png", png(200, 100), content_type="image/png")
        self.server.serve_page("<p>frame</p>", path="/frame.html")
        program, window = self.launch(TARGETS)
        cases = {
            "link": ((30, 25), ["Open Link", "Download Linked File", "Copy Link Location"]),
            "image": ((50, 150), ["Save Image As", "Copy Image", "Copy Image Address"]),
            "linked image": ((450, 150), ["Open Link", "Download Linked File",
                                          "Copy Link Location", "Save Image As", "Copy Image",
                                          "Copy Image Address"]),
            "frame": ((50, 400), ["Back", "Forward", "Reload"]),
        }
        for what, (point, kept) in cases.items():
            with self.subTest(what):
                items = self.menu_at(program, window, *point)
                self.assertEqual([i for i in items if "New Window" in i], [], items)
                for item in kept:
                    self.assertIn(item, items)
        self.assertEqual(self.session.visible_windows(), [window])

    def test_a_misspelled_french_word_gets_corrections(self):
        program, window = self.launch(TEXTAREA, {"LANG": "fr_FR.UTF-8"})
        self.session.click(window, 100, 100)
        self.session.type_text(window, "maisson")
        # The dictionaries load once the first page is in; until then the menu has no
        # corrections, so ask again until it has them.
        found = []

        def corrections():
            found[:] = self.menu_at(program, window, 60, 25)
            return "maison" in found
        try:
            e2e.wait_for(corrections, what="corrections")
        except TimeoutError:
            self.fail(f"no correction in the menu: {found}")


if __name__ == "__main__":
    e2e.main()
