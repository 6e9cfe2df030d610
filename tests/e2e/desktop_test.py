"""The desktop's services: none holds the window back, the page follows the desktop's colour
scheme while it runs, and a logout closes the window through the exit path."""

import os
import subprocess
import time
import unittest

import torvanel_e2e as e2e

COLOUR_SCHEME_PAGE = """<script>
const dark = matchMedia('(prefers-color-scheme: dark)');
report({dark: dark.matches});
dark.addEventListener('change', e => report({dark: e.matches}));
</script>"""

# Debian's desktop portal, installed by `scripts/install-deps.sh test` as every GNOME desktop
# has it.
PORTAL = "/usr/libexec/xdg-desktop-portal"


def portal_processes():
    """This process's children that are portal services (the bus's orphans come here)."""
    found = []
    for pid in e2e.child_pids(os.getpid()):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                command = f.read().split(b"\0")[0].decode(errors="replace")
        except OSError:
            continue
        if os.path.basename(command).startswith("xdg-"):
            found.append(pid)
    return found


class DesktopTest(unittest.TestCase):
    def session(self, **options):
        session = e2e.Session(**options).__enter__()
        self.addCleanup(session.close)
        return session

    def test_with_the_desktop_portal_installed_the_window_shows_at_once(self):
        self.assertTrue(os.path.exists(PORTAL), "xdg-desktop-portal is not installed")
        session = self.session(bus=True)
        session.server.serve_page("<script>report({loaded: 1})</script>")
        started = time.monotonic()
        program = session.launch()
        window = program.window(timeout=3)
        session.server.report_matching(lambda r: "loaded" in r, timeout=3)
        self.assertLess(time.monotonic() - started, 3)
        program.close_window(window)
        self.assertEqual(program.wait(), 0)
        started_portals = portal_processes()
        self.assertTrue(started_portals, "the bus started no portal")
        session.close()
        self.assertEqual([p for p in started_portals if os.path.exists(f"/proc/{p}")], [])

    def test_services_that_never_start_do_not_hold_the_window_back(self):
        # Installed, so the bus starts them when asked, but they never come up: the bus makes
        # a caller wait 25 s before it says so. The network monitor asks the portal too here.
        never = "/bin/sleep 600"
        session = self.session(bus_services={"org.freedesktop.portal.Desktop": never,
                                             "org.gnome.SessionManager": never})
        session.server.serve_page("<script>report({loaded: 1})</script>")
        program = session.launch(extra_env={"GTK_USE_PORTAL": "1"})
        window = program.window(timeout=3)
        # The page itself comes 25 s late: the engine's sandboxed web process waits for the
        # portal (GIO's power-profile monitor) before it loads anything.
        program.close_window(window)
        self.assertEqual(program.wait(), 0)

    def test_the_page_follows_the_portal_colour_scheme(self):
        session = self.session(bus=True)
        value = os.path.join(session.root, "color-scheme")
        with open(value, "w") as f:
            f.write("1")  # prefer dark
        change, asked = session.desktop_stand_in("portal", value)
        session.server.serve_page(COLOUR_SCHEME_PAGE)
        program = session.launch()
        window = program.window()
        self.assertTrue(session.server.report_matching(lambda r: "dark" in r)["dark"])
        with open(value, "w") as f:
            f.write("0")  # no preference: light
        change()
        self.assertFalse(session.server.report_matching(lambda r: "dark" in r)["dark"])
        self.assertIn({"method": "Read", "key": "org.freedesktop.appearance color-scheme"},
                      asked())
        program.close_window(window)
        self.assertEqual(program.wait(), 0)

    def test_without_a_portal_the_page_follows_gnome_colour_scheme(self):
        # GNOME's setting through dconf, which the session's bus starts.
        session = self.session(bus=True)
        def gsettings(value):
            subprocess.run(["gsettings", "set", "org.gnome.desktop.interface", "color-scheme",
                            value], env=session.env({"GSETTINGS_BACKEND": "dconf"}),
                           check=True, timeout=10)
        gsettings("prefer-dark")
        session.server.serve_page(COLOUR_SCHEME_PAGE)
        program = session.launch(extra_env={"GSETTINGS_BACKEND": "dconf"})
        window = program.window()
        self.assertTrue(session.server.report_matching(lambda r: "dark" in r)["dark"])
        gsettings("default")
        self.assertFalse(session.server.report_matching(lambda r: "dark" in r)["dark"])
        program.close_window(window)
        self.assertEqual(program.wait(), 0)

    def test_a_window_theme_or_gtk_theme_wins_over_the_desktop(self):
        session = self.session(bus=True)
        value = os.path.join(session.root, "color-scheme")
        with open(value, "w") as f:
            f.write("1")
        _, asked = session.desktop_stand_in("portal", value)
        session.server.serve_page(COLOUR_SCHEME_PAGE)
        program = session.launch(extra_env={"GTK_THEME": "Adwaita"})
        window = program.window()
        self.assertFalse(session.server.report_matching(lambda r: "dark" in r)["dark"])
        # Otherwise asked at start, before the page loads.
        self.assertEqual([r for r in asked() if "method" in r], [])
        program.close_window(window)
        self.assertEqual(program.wait(), 0)

    def test_a_logout_closes_the_window_through_the_exit_path(self):
        session = self.session(bus=True)
        logout, asked = session.desktop_stand_in("session-manager")
        session.server.serve_page("<script>report({loaded: 1})</script>")
        program = session.launch()
        program.window()
        session.server.report_matching(lambda r: "loaded" in r)
        e2e.wait_for(lambda: any(r.get("method") == "RegisterClient" for r in asked()),
                     what="the program's registration")
        logout()
        self.assertEqual(program.wait(), 0)
        self.assertIn("exit hook ran", program.output())
        self.assertIn({"method": "EndSessionResponse", "args": [True, ""]}, asked())


if __name__ == "__main__":
    e2e.main()
