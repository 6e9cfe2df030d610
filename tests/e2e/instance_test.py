"""One instance per session: a second start brings the first window back and ends with 0."""

import unittest

import torvanel_e2e as e2e


class InstanceTest(unittest.TestCase):
    def test_a_second_start_raises_the_first_window_and_exits_0(self):
        session = e2e.Session(bus=True).__enter__()
        self.addCleanup(session.close)
        session.server.serve_page("<script>report({loaded: 1})</script>")
        first = session.launch()
        window = first.window()
        session.server.report_matching(lambda r: "loaded" in r)
        # Hidden behind the user's back (as a minimised window would be): the second start
        # must bring it back.
        session.xdotool("windowunmap", "--sync", window)
        self.assertEqual(session.visible_windows(), [])

        second = session.launch()
        self.assertEqual(second.wait(), 0)
        self.assertEqual(e2e.wait_for(session.visible_windows, what="the window to come back"),
                         [window])
        self.assertTrue(first.running())
        # The second start never loaded the web client.
        self.assertEqual(len(session.server.requests_to("/")), 1)

        first.close_window(window)
        self.assertEqual(first.wait(), 0)
        for program in (first, second):
            self.assertNotIn("did not unregister", program.output())

    def test_without_a_bus_a_second_start_on_the_profile_says_so_and_leaves_it(self):
        # No session bus: nothing can raise the first window, and the profile is the first's.
        session = e2e.Session().__enter__()
        self.addCleanup(session.close)
        session.server.serve_page("<script>localStorage.setItem('first', 'kept');"
                                  "report({loaded: 1})</script>")
        first = session.launch()
        window = first.window()
        session.server.report_matching(lambda r: "loaded" in r)

        second = session.launch()
        dialog = second.window()  # the dialog that says Torvanel is already open
        self.assertIn("Torvanel is already open", second.output())
        second.close_window(dialog)
        self.assertEqual(second.wait(), 0)
        self.assertEqual(len(session.server.requests_to("/")), 1)
        self.assertTrue(first.running())
        first.close_window(window)
        self.assertEqual(first.wait(), 0)

        session.server.serve_page("<script>report({stored: localStorage.getItem('first')})"
                                  "</script>")
        third = session.launch()
        window = third.window()
        self.assertEqual(session.server.report_matching(lambda r: "stored" in r),
                         {"stored": "kept"})
        third.close_window(window)
        self.assertEqual(third.wait(), 0)

    def test_the_dialog_speaks_the_users_language(self):
        # The first runs off the bus, so the second, which reads its dialog through the bus's
        # accessibility, cannot reach it.
        session = e2e.Session(bus=True).__enter__()
        self.addCleanup(session.close)
        session.server.serve_page("<script>report({loaded: 1})</script>")
        first = session.launch({"DBUS_SESSION_BUS_ADDRESS": "disabled:", "NO_AT_BRIDGE": "1"})
        window = first.window()
        session.server.report_matching(lambda r: "loaded" in r)
        for language, text in (("fr", "Torvanel est déjà ouvert"),
                               ("en", "Torvanel is already open")):
            with self.subTest(language=language):
                second = session.launch({"LANGUAGE": language})
                dialog = second.window()
                e2e.wait_for(lambda: text in session.shown_texts(second), what=text)
                second.close_window(dialog)
                self.assertEqual(second.wait(), 0)
        first.close_window(window)
        self.assertEqual(first.wait(), 0)


if __name__ == "__main__":
    e2e.main()
