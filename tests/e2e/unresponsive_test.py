"""A page whose web process stops answering is offered a way out: wait, or reload."""

import time
import unittest

import torvanel_e2e as e2e

BAR = {"fr": ("La page ne répond pas", "Attendre", "Recharger"),
       "en": ("The page is not responding", "Wait", "Reload")}


def spinning_page(seconds):
    """A page that reports, then keeps its web process busy for |seconds| (None: for ever),
    then reports again. Its report that it spins is sent synchronously: once the test has it,
    the web process is inside the task that goes straight on into the loop."""
    until = "false" if seconds is None else f"Date.now() > start + {seconds * 1000}"
    return e2e.page(
        "<script>report({run: 'started'}).then(() => setTimeout(() => {"
        "  const spinning = new XMLHttpRequest();"
        "  spinning.open('POST', '/__report', false);"
        "  spinning.setRequestHeader('Content-Type', 'application/json');"
        "  spinning.send(JSON.stringify({run: 'spinning'}));"
        f"  const start = Date.now(); while (!({until})) {{}}"
        "  report({run: 'recovered'});"
        "}, 200))</script>")


class UnresponsiveTest(unittest.TestCase):
    def start(self, language, pages, *pokes):
        """The program on a web client whose n-th load of "/" gets pages[n] (the last one
        after that); once the page spins, the user pokes it ("click" or "key", one after the
        other)."""
        self.session = e2e.Session(bus=True).__enter__()
        self.addCleanup(self.session.close)
        loads = []

        def root(handler):
            loads.append(time.monotonic())
            return 200, {"Content-Type": "text/html"}, pages[min(len(loads), len(pages)) - 1]
        self.session.server.serve("/", root)
        self.loads = loads
        self.program = self.session.launch({"LANGUAGE": language})
        self.window = self.program.window()
        self.session.server.report_matching(lambda r: r.get("run") == "spinning")
        # The user tries the frozen page. The engine watches key presses itself; a click is
        # followed by the program's own question to the page.
        self.poked = time.monotonic()
        for poke in pokes:
            if poke == "click":
                self.session.click(self.window, 200, 200)
            else:
                self.session.key(self.window, "a")

    def wait_for_the_bar(self):
        """Waits for the program to offer the bar, within 15 s of the user's first try."""
        noticed = e2e.wait_for(lambda: "the page does not answer" in self.program.output()
                               and time.monotonic(), timeout=15, what="the engine to notice")
        e2e.wait_for(lambda: "offering to reload" in self.program.output(), timeout=15,
                     what="the bar")
        print(f"noticed after {noticed - self.poked:.1f} s, "
              f"offered after {time.monotonic() - self.poked:.1f} s")
        self.assertLess(time.monotonic() - self.poked, 15)

    def bar_shown(self, language):
        return BAR[language][0] in self.session.shown_texts(self.program)

    def test_reload_ends_a_page_that_spins_for_ever(self):
        text, _, reload = BAR["fr"]
        self.start("fr", [spinning_page(None), e2e.page("<script>report({run: 'again'})</script>")],
                   "click")
        self.wait_for_the_bar()
        self.assertIn(reload, self.session.shown_texts(self.program))
        self.session.press(self.program, reload)
        # The crash recovery loads the web client again in a new web process.
        self.session.server.report_matching(lambda r: r.get("run") == "again")
        self.assertEqual(len(self.loads), 2)
        e2e.wait_for(lambda: not self.bar_shown("fr"), what="the bar to go")
        output = self.program.output()
        self.assertIn("the page has not answered", output)
        self.assertIn("reloading", output)
        self.program.close_window(self.window)
        self.assertEqual(self.program.wait(), 0)

    def test_wait_lets_a_page_that_recovers_go_on(self):
        text, wait, _ = BAR["en"]
        self.start("en", [spinning_page(18)], "key")
        self.wait_for_the_bar()
        self.assertTrue(self.bar_shown("en"))
        self.session.press(self.program, wait)
        self.assertFalse(self.bar_shown("en"))
        # The same document finishes its work: nothing was reloaded.
        self.session.server.report_matching(lambda r: r.get("run") == "recovered", timeout=30)
        self.assertEqual(len(self.loads), 1)
        # The engine sees the page answer again, and the bar was offered only the once.
        e2e.wait_for(lambda: "the page answers again" in self.program.output(),
                     what="the page to answer again")
        self.assertFalse(self.bar_shown("en"))
        self.assertEqual(self.program.output().count("offering to reload"), 1)
        self.program.close_window(self.window)
        self.assertEqual(self.program.wait(), 0)

    def test_one_silence_found_twice_is_said_once(self):
        # The click's question and the engine's watch on the key both find the page silent.
        self.start("en", [spinning_page(None), e2e.page("<script>report({run: 'again'})</script>")],
                   "click", "key")
        self.wait_for_the_bar()
        self.session.press(self.program, BAR["en"][2])
        self.session.server.report_matching(lambda r: r.get("run") == "again")
        self.program.close_window(self.window)
        self.assertEqual(self.program.wait(), 0)
        said = [line for line in self.program.output().splitlines()
                if line.endswith("the page does not answer")]
        self.assertEqual(len(said), 1, self.program.output())


if __name__ == "__main__":
    e2e.main()
