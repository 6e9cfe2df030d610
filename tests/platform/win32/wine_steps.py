"""Steps the Windows end-to-end scripts share: a check that stops at the first failure, a wait
for what a test needs, and the visible windows of the virtual display."""

import subprocess
import sys
import time


def check(condition, message):
    if not condition:
        sys.exit(f"FAIL: {message}")
    print(f"ok: {message}")


def wait_for(what, probe, timeout=90):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = probe()
        if value:
            return value
        time.sleep(0.2)
    sys.exit(f"FAIL: timed out waiting for {what}")


def windows_named(pattern):
    """Ids of the visible windows whose title matches the regular expression pattern."""
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", pattern],
                          capture_output=True, text=True, check=False,
                          stdin=subprocess.DEVNULL).stdout.split()
