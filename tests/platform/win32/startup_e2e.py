#!/usr/bin/env python3
"""The Windows program under wine, on the test run's X display (DISPLAY and WINEPREFIX come
from scripts/test-windows.sh): its main window, the missing-runtime dialog, and the way
start-up ends once the dialog is closed."""
import os
import re
import shutil
import subprocess
import sys
import time

from wine_steps import check, wait_for, windows_named

EXE, OUT_DIR = sys.argv[1], sys.argv[2]
# What a fail-fast (code 7) ends a process with on Windows: STATUS_STACK_BUFFER_OVERRUN. Wine
# hands the low byte on as the Unix exit status.
FAIL_FAST_STATUS = 0xC0000409


def run(*args):
    return subprocess.run(args, capture_output=True, text=True, check=False).stdout


def window_size(window):
    info = run("xwininfo", "-id", window)
    width = int(re.search(r"Width: (\d+)", info).group(1))
    height = int(re.search(r"Height: (\d+)", info).group(1))
    return width, height


def start_up(exe, out_dir):
    """Runs |exe| until the missing-runtime dialog has been closed with OK."""
    os.makedirs(out_dir, exist_ok=True)
    error_path = os.path.join(out_dir, "stderr.txt")
    with open(error_path, "wb") as error_file:
        program = subprocess.Popen(["wine", exe], stdout=subprocess.DEVNULL, stderr=error_file)
    try:
        main = wait_for("the main window", lambda: windows_named("^Torvanel$"))[0]
        title = run("xprop", "-id", main, "WM_NAME")
        check('"Torvanel"' in title, f"the main window is titled Torvanel ({title.strip()})")
        # With no window manager, wine's X window is the client area.
        check(window_size(main) == (1280, 820), f"client area 1280x820 (got {window_size(main)})")
        # The 900x600 minimum is not visible from here: wine keeps the minimum of a
        # resizable window to itself (WM_GETMINMAXINFO) instead of putting it in the X size
        # hints, and without a window manager it takes no resize from outside. The window
        # test of the Win32 backend (win32_window_test.cpp) checks it on a real window.

        dialog = wait_for("the Error dialog", lambda: windows_named("^Error$"))[0]
        check(program.poll() is None, "start-up waits while the dialog is open")
        # A screenshot once two in a row agree: the dialog has painted.
        shot = os.path.join(out_dir, "missing-runtime-dialog.png")
        previous = None
        for _ in range(50):
            subprocess.run(["import", "-window", "root", shot], check=True)
            with open(shot, "rb") as image:
                current = image.read()
            if current == previous:
                break
            previous = current
            time.sleep(0.2)
        print(f"screenshot: {shot}")

        # OK is the default button: Return on the focused dialog presses it.
        subprocess.run(["xdotool", "windowfocus", "--sync", dialog], check=False)
        subprocess.run(["xdotool", "key", "Return"], check=True)
        try:
            status = program.wait(timeout=20)
        except subprocess.TimeoutExpired:
            # Without a window manager the focus may not have landed: click OK instead, at
            # the lower right of the dialog where the button row is.
            width, height = window_size(dialog)
            subprocess.run(["xdotool", "mousemove", "--window", dialog, str(width - 50),
                            str(height - 22), "click", "1"], check=True)
            status = program.wait(timeout=60)
    finally:
        if program.poll() is None:
            program.kill()

    with open(error_path, encoding="utf-8", errors="replace") as error_file:
        report = error_file.read()
    print(report, end="")
    check(re.search(r"thread 'main' failed at src/[^\n]+\.cpp:\d+:\nFailed to setup app: ", report)
          is not None, "the fatal report names the thread, the place in src/ and 'Failed to setup app: '")
    check("WebView2" in report.split("Failed to setup app: ", 1)[1], "the error names the runtime")
    check(status == FAIL_FAST_STATUS & 0xFF, f"ended by fail-fast (exit status {status})")
    wait_for("the main window to go", lambda: not windows_named("^Torvanel$"), timeout=30)
    check(True, "no window stays open")


# A display that is gone would show only as a missing window, after the first wait.
if subprocess.run(["xdpyinfo"], capture_output=True, check=False).returncode != 0:
    sys.exit(f"FAIL: the X display {os.environ.get('DISPLAY')} does not answer; "
             "scripts/test-windows.sh keeps Xvfb's stderr in build-windows/xvfb/")

# The loader beside the program finds no runtime under wine.
print("== with WebView2Loader.dll beside the program")
start_up(EXE, os.path.join(OUT_DIR, "with-loader"))

# A program copied without its loader: the same dialog, the same end.
print("== without WebView2Loader.dll")
alone = os.path.join(OUT_DIR, "without-loader")
os.makedirs(alone, exist_ok=True)
shutil.copy(EXE, alone)
start_up(os.path.join(alone, os.path.basename(EXE)), alone)
