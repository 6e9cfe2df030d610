"""Signals end the program through its exit path: the window closes as its close button
would, every plug-in hears of the exit, the page's data is kept and the exit code is 0."""

import os
import signal
import time
import unittest

import torvanel_e2e as e2e

READ = "<script>report({stored: localStorage.getItem('written')})</script>"


class ExitTest(unittest.TestCase):
    def test_sigterm_sigint_and_sighup_end_through_the_exit_path(self):
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=sig.name), e2e.Session() as session:
                session.server.serve_page(f"<script>localStorage.setItem('written', '{sig.name}');"
                                          "report({written: 1})</script>")
                program = session.launch()
                program.window()
                session.server.report_matching(lambda r: "written" in r)
                # What a user did 2 s before the end must be kept.
                time.sleep(2)
                os.kill(program.process.pid, sig)
                self.assertEqual(program.wait(), 0)
                self.assertIn("exit hook ran", program.output())

                session.server.serve_page(READ)
                again = session.launch()
                window = again.window()
                self.assertEqual(session.server.report_matching(lambda r: "stored" in r),
                                 {"stored": sig.name})
                again.close_window(window)
                self.assertEqual(again.wait(), 0)


if __name__ == "__main__":
    e2e.main()
