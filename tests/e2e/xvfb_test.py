"""The harness's X displays: unique on the machine, whatever namespaces the tests run in."""

import os
import random
import shutil
import subprocess
import sys
import tempfile
import unittest

import torvanel_e2e as e2e

HELPERS = 6


class XvfbTest(unittest.TestCase):
    def test_test_processes_started_together_get_displays_of_their_own(self):
        # Each helper is a test process of its own (namespaces, private socket folder), as ctest
        # -j starts them; their servers must all start, on numbers no other one holds.
        env = {k: v for k, v in os.environ.items() if k != "TORVANEL_E2E_NETNS"}
        helpers = [subprocess.Popen([sys.executable, os.path.abspath(__file__), "--hold-display"],
                                    env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, text=True)
                   for _ in range(HELPERS)]
        try:
            displays = []
            for helper in helpers:
                line = helper.stdout.readline().strip()
                self.assertTrue(line.startswith(":"), f"no display: {line!r} "
                                f"{helper.stderr.read() if helper.poll() is not None else ''}")
                displays.append(line)
            self.assertEqual(len(set(displays)), HELPERS, displays)
        finally:
            for helper in helpers:
                helper.communicate("", timeout=30)
        self.assertEqual([h.returncode for h in helpers], [0] * HELPERS)

    def test_a_taken_display_is_passed_over_and_a_failed_start_shows_why(self):
        taken, free = random.sample(e2e.XVFB_DISPLAYS, 2)
        folders = [tempfile.mkdtemp(prefix="torvanel-e2e-xvfb-") for _ in range(3)]
        for folder in folders:
            self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        holder, display = e2e.start_xvfb(folders[0], numbers=[taken])
        self.addCleanup(lambda: (holder.terminate(), holder.wait()))
        self.assertEqual(display, f":{taken}")

        second, display = e2e.start_xvfb(folders[1], numbers=[taken, free])
        self.addCleanup(lambda: (second.terminate(), second.wait()))
        self.assertEqual(display, f":{free}")
        with open(os.path.join(folders[1], f"xvfb-{taken}.log")) as log:
            self.assertIn(f"Server is already active for display {taken}", log.read())

        with self.assertRaises(RuntimeError) as failure:
            e2e.start_xvfb(folders[2], numbers=[taken, free])
        self.assertIn("Xvfb did not start in 2 attempts", str(failure.exception))
        for number in (taken, free):
            self.assertIn(f"Server is already active for display {number}",
                          str(failure.exception))


def hold_display():
    """A test process that starts a session, prints its display and keeps it until stdin ends."""
    e2e.enter_private_network()
    with e2e.Session(serve=False) as session:
        print(session.display, flush=True)
        sys.stdin.read()


if __name__ == "__main__":
    if "--hold-display" in sys.argv:
        hold_display()
    else:
        e2e.main()
