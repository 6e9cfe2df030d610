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


if __name__ == "__main__":
    e2e.main()
