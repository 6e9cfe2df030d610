"""The page is never smaller than 900 by 600 logical pixels, whoever draws the window's frame.

With client-side decorations (GTK's own title bar and shadow, as always on Wayland and on X11
with GTK_CSD=1 under a compositing window manager) the window is larger than its page; the
window manager or compositor only knows the window's minimum, so that minimum must hold the
page's.
"""

import ctypes
import os
import re
import subprocess
import unittest

import torvanel_e2e as e2e

PAGE = ("<p>page</p><script>"
        "function size() { report({size: [innerWidth, innerHeight]}) }"
        "addEventListener('resize', size); size()</script>")
MINIMUM = [900, 600]
# Large enough for the window at scale 2 (2560 by 1640 pixels and its title bar).
SCREEN = (3840, 2160)


def compositor_running(display):
    """True once a compositing manager owns the screen's _NET_WM_CM_S0 selection."""
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XGetSelectionOwner.restype = ctypes.c_ulong
    x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    d = x.XOpenDisplay(display.encode())
    if not d:
        return False
    try:
        return x.XGetSelectionOwner(d, x.XInternAtom(d, b"_NET_WM_CM_S0", 0)) != 0
    finally:
        x.XCloseDisplay(d)


class PageSizeTest(unittest.TestCase):
    @staticmethod
    def session():
        # xfwm4 keeps its settings behind a session bus (xfconf).
        return e2e.Session(screen=SCREEN, bus=True)

    def start_daemon(self, session, command, name):
        log = open(os.path.join(session.root, name + ".log"), "wb")
        process = subprocess.Popen(command, env=session.env(), stdout=log,
                                   stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        log.close()
        session.programs.append(e2e.Stopper(lambda: e2e.end_process(process)))
        return process

    def start_window_manager(self, session):
        """xfwm4, which composites with XRender (no GPU needed) and draws GTK's shadows."""
        self.start_daemon(session, ["xfwm4", "--compositor=on", "--sm-client-disable"], "xfwm4")
        e2e.wait_for(lambda: "window id" in session.run(
            "xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False), what="xfwm4")
        e2e.wait_for(lambda: compositor_running(session.display), what="xfwm4's compositor")

    @staticmethod
    def latest_size(server, last):
        """The last size the page reported so far (or |last| when it reported none since)."""
        while True:
            try:
                report = server.next_report(0.05)
            except TimeoutError:
                return last
            last = report.get("size", last)

    def test_shrinking_the_window_stops_with_the_page_at_900_by_600_on_x11(self):
        cases = [
            # Server-side decorations, with the find bar open above the page.
            {"GTK_CSD": "0", "GDK_SCALE": "1", "find_bar": True},
            {"GTK_CSD": "1", "GDK_SCALE": "1", "find_bar": False},
            {"GTK_CSD": "1", "GDK_SCALE": "2", "find_bar": False},
        ]
        for case in cases:
            with self.subTest(**case), self.session() as session:
                session.server.serve_page(PAGE)
                self.start_window_manager(session)
                program = session.launch({"GTK_CSD": case["GTK_CSD"],
                                          "GDK_SCALE": case["GDK_SCALE"]})
                window = program.window()
                size = session.server.report_matching(lambda r: "size" in r)["size"]
                self.assertEqual(size, [1280, 820])
                extents = session.property(window, "_GTK_FRAME_EXTENTS")
                # GTK draws its own frame and shadow only when it is asked to and a compositor
                # runs: that is the case under test.
                self.assertEqual("=" in extents, case["GTK_CSD"] == "1", extents)
                def minimum():
                    hints = session.property(window, "WM_NORMAL_HINTS")
                    found = re.search(r"minimum size: (\d+) by (\d+)", hints)
                    self.assertIsNotNone(found, hints)
                    return tuple(map(int, found.groups()))
                if case["find_bar"]:
                    without_bar = minimum()
                    session.key(window, "ctrl+f")
                    # Once the bar is in, the window's minimum grows by its height.
                    e2e.wait_for(lambda: minimum()[1] > without_bar[1], what="the find bar")

                # As a user dragging a corner would ask, through the window manager.
                session.xdotool("windowsize", window, 300, 200)
                e2e.wait_for(lambda: session.geometry(window)[2:] == minimum(),
                             what="the window to shrink")
                seen = [size]

                def page_at_minimum():
                    seen[0] = self.latest_size(session.server, seen[0])
                    return seen[0] == MINIMUM
                try:
                    e2e.wait_for(page_at_minimum, what="the page's size")
                except TimeoutError:
                    self.fail(f"the page stopped at {seen[0]}, not at {MINIMUM}")

    def test_under_wayland_the_compositor_is_given_the_pages_minimum(self):
        # Weston's headless backend has no input device, so nothing can drag the window there;
        # what holds the page is the minimum the program gives the compositor
        # (xdg_toplevel.set_min_size, in the window geometry's terms, the title bar included),
        # read from the program's own protocol log beside the geometry it commits.
        for scale in ("1", "2"):
            with self.subTest(scale=scale), self.session() as session:
                session.server.serve_page(PAGE)
                socket = "torvanel-wayland"
                self.start_daemon(session, [
                    "weston", "--backend=headless-backend.so", f"--socket={socket}",
                    "--width=1920", "--height=1080", f"--scale={scale}", "--idle-time=0",
                    "--no-config"], "weston")
                e2e.wait_for(lambda: os.path.exists(os.path.join(session.runtime_dir, socket)),
                             what="weston")
                program = session.launch({"GDK_BACKEND": "wayland", "WAYLAND_DISPLAY": socket,
                                          "WAYLAND_DEBUG": "client"})
                size = session.server.report_matching(lambda r: "size" in r)["size"]
                self.assertEqual(size, [1280, 820])

                def requests(name):
                    return re.findall(r"-> xdg_\w+@\d+\." + name + r"\(([-\d, ]+)\)",
                                      program.output())

                def last(name):
                    found = requests(name)
                    return [int(v) for v in found[-1].split(",")] if found else None

                e2e.wait_for(lambda: last("set_window_geometry") and last("set_min_size"),
                             what="the window's geometry and minimum")
                *_, width, height = last("set_window_geometry")
                # What the window adds to the page: the title bar (no shadow: the geometry
                # leaves it out).
                frame = [width - size[0], height - size[1]]
                self.assertEqual(frame[0], 0)
                self.assertGreater(frame[1], 0)
                min_width, min_height = last("set_min_size")
                self.assertEqual([min_width - frame[0], min_height - frame[1]], MINIMUM)


if __name__ == "__main__":
    e2e.main()
