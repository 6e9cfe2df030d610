"""Link clicks that should leave the application, clicked with real input in the real engine."""

import os
import time
import unittest

import torvanel_e2e as e2e

REFUSAL = "Command plugin:opener|open_url not allowed by ACL"
ELSEWHERE = "https://www.example.test"

# Every link is a big block, so a click lands on it whatever the fonts. The page records, after
# the opener's own listener (which was registered first), whether each click was cancelled; the
# calls the bridge makes to the host (through fetch on the "ipc" scheme); and unhandled
# rejections, which is where the refused call ends up.
LINKS = f"""
<style>
  body {{ margin: 0; font: 16px sans-serif; }}
  a, x-shadow {{ display: block; height: 36px; margin: 4px; background: #eee; }}
</style>
<a id=blank_https target=_blank href="{ELSEWHERE}/blank">blank https</a>
<a id=blank_mailto target=_blank href="mailto:someone@example.test">blank mailto</a>
<a id=blank_tel target=_blank href="tel:+33123456789">blank tel</a>
<a id=plain href="/plain-target">plain</a>
<a id=plain_https href="{ELSEWHERE}/plain">plain https</a>
<a id=blank_ftp target=_blank href="ftp://files.example.test/x">blank ftp</a>
<a id=cancelled target=_blank href="{ELSEWHERE}/cancelled"><span>cancelled by the page</span></a>
<a id=follow data-follow href="/followed">follow</a>
<x-shadow id=shadow></x-shadow>
<script>
  const shadow = document.getElementById('shadow').attachShadow({{mode: 'open'}});
  shadow.innerHTML = '<a id=inner target=_blank href="{ELSEWHERE}/shadow"'
    + ' style="display:block;height:36px"><b>inside a shadow tree</b></a>';
  document.getElementById('cancelled').addEventListener('click', e => e.preventDefault());

  const realFetch = window.fetch;
  window.fetch = function (input, init) {{
    const url = String(input && input.url || input);
    if (url.startsWith('ipc:')) {{
      report({{ipc: decodeURIComponent(new URL(url).pathname.slice(1)),
               body: init && typeof init.body === 'string' ? init.body : null}});
    }}
    return realFetch.apply(this, arguments);
  }};
  window.addEventListener('unhandledrejection', e => report({{rejected: e.reason}}));

  window.addEventListener('click', e => {{
    const link = e.composedPath().find(n => n instanceof Node && n.nodeName === 'A');
    report({{click: link ? link.id : null, prevented: e.defaultPrevented, button: e.button,
             ctrl: e.ctrlKey, shift: e.shiftKey, alt: e.altKey, meta: e.metaKey}});
    // Clicks the opener leaves alone would go on to their default action; keep the page here
    // unless the link is the one to follow.
    if (!e.defaultPrevented && !(link && link.hasAttribute('data-follow'))) e.preventDefault();
  }});
  window.addEventListener('auxclick', e => report({{auxclick: e.button}}));

  const rects = {{}};
  for (const a of document.querySelectorAll('a, x-shadow')) {{
    const r = a.getBoundingClientRect();
    rects[a.id] = [r.x + 20, r.y + r.height / 2];
  }}
  report({{loaded: location.href, rects}});
</script>
"""


class OpenerTest(unittest.TestCase):
    def setUp(self):
        self.session = e2e.Session().__enter__()
        self.addCleanup(self.session.close)
        self.server = self.session.server
        # Stand-ins for the desktop's openers leave a mark if anything is handed to them.
        self.opened_mark = self.session.stand_in_openers()
        self.server.serve_page(LINKS)
        self.server.serve("/plain-target", "<p>plain target</p>")
        self.server.serve("/followed", e2e.page("<script>report({arrived: location.href})</script>"))

    def start(self):
        """The program on its own, clicked through XTEST."""
        self.window = self.session.launch().window()
        self.loaded()

    def start_driven(self):
        """The program under WebDriver, clicked through WebDriver actions."""
        self.driver = self.session.webdriver()
        self.window = e2e.wait_for(self.session.visible_windows, what="the window")[0]
        self.loaded()

    def loaded(self):
        loaded = self.server.report_matching(lambda r: "loaded" in r)
        self.rects = loaded["rects"]

    # Helpers --------------------------------------------------------------------------------
    def click(self, link, modifier=None, button=1):
        x, y = (int(v) for v in self.rects[link])
        self.session.xdotool("mousemove", "--window", self.window, x, y)
        if modifier:
            self.session.xdotool("keydown", modifier, "click", button, "keyup", modifier)
        else:
            self.session.xdotool("click", button)

    def driven_click(self, link, key):
        """A trusted click with |key| held (a WebDriver key value), through WebDriver actions."""
        x, y = (int(v) for v in self.rects[link])
        self.driver.command("POST", "/actions", {"actions": [
            {"type": "key", "id": "keyboard", "actions": [
                {"type": "keyDown", "value": key}, {"type": "pause", "duration": 0},
                {"type": "pause", "duration": 0}, {"type": "keyUp", "value": key}]},
            {"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
             "actions": [
                {"type": "pointerMove", "x": x, "y": y, "origin": "viewport"},
                {"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0},
                {"type": "pause", "duration": 0}]}]})
        self.driver.command("DELETE", "/actions")

    def reports_until(self, predicate, settle=0.8):
        """Reports up to the first one matching predicate, then whatever follows in |settle|
        seconds."""
        reports = []
        while True:
            try:
                report = self.server.next_report()
            except TimeoutError:
                raise AssertionError(f"no awaited report; the page sent {reports}") from None
            reports.append(report)
            if predicate(report):
                break
        deadline = time.monotonic() + settle
        while time.monotonic() < deadline:
            try:
                reports.append(self.server.next_report(max(0.05, deadline - time.monotonic())))
            except TimeoutError:
                break
        return reports

    def assert_stayed(self):
        """Nothing was opened, and the page is still the one the clicks came from."""
        self.click("plain")
        self.assertEqual(self.reports_until(lambda r: "click" in r, settle=0)[-1]["click"],
                         "plain")
        self.assertEqual(self.server.requests_to("/plain-target"), [])
        self.assertEqual(self.server.requests_to("/followed"), [])
        self.assertEqual(self.session.visible_windows(), [self.window])
        self.assertFalse(os.path.exists(self.opened_mark))

    # Tests ----------------------------------------------------------------------------------
    def test_qualifying_clicks_are_cancelled_and_refused(self):
        self.start()
        cases = [
            ("blank_https", None, f"{ELSEWHERE}/blank"),
            ("blank_mailto", None, "mailto:someone@example.test"),
            ("blank_tel", None, "tel:+33123456789"),
            ("plain", "ctrl", e2e.WEB_CLIENT_URL.rstrip("/") + "/plain-target"),
            ("plain", "shift", e2e.WEB_CLIENT_URL.rstrip("/") + "/plain-target"),
            ("plain_https", "ctrl", f"{ELSEWHERE}/plain"),
            ("blank_https", "shift", f"{ELSEWHERE}/blank"),
        ]
        for link, modifier, url in cases:
            with self.subTest(link=link, modifier=modifier):
                self.click(link, modifier)
                reports = self.reports_until(lambda r: "rejected" in r)
                clicks = [r for r in reports if "click" in r]
                self.assertEqual(len(clicks), 1, reports)
                self.assertEqual(clicks[0]["click"], link)
                self.assertTrue(clicks[0]["prevented"])
                if modifier:
                    self.assertTrue(clicks[0][modifier])
                calls = [r for r in reports if "ipc" in r]
                self.assertEqual(len(calls), 1, reports)
                self.assertEqual(calls[0]["ipc"], "plugin:opener|open_url")
                self.assertEqual(calls[0]["body"], '{"url":"%s"}' % url)
                self.assertEqual([r["rejected"] for r in reports if "rejected" in r], [REFUSAL])
        time.sleep(0.5)
        self.assert_stayed()

    def test_link_in_a_shadow_tree_is_found(self):
        self.start()
        self.click("shadow")
        reports = self.reports_until(lambda r: "rejected" in r)
        self.assertEqual([r["ipc"] for r in reports if "ipc" in r], ["plugin:opener|open_url"])
        self.assertIn('{"url":"%s/shadow"}' % ELSEWHERE, [r.get("body") for r in reports])
        self.assertEqual([r["rejected"] for r in reports if "rejected" in r], [REFUSAL])
        self.assert_stayed()

    def test_other_clicks_are_left_alone(self):
        self.start()
        cases = [
            # (link, modifier held, the event flag it sets)
            ("blank_https", "alt", "alt"),
            ("cancelled", None, None),  # cancelled by the page's own handler first
            ("blank_ftp", None, None),  # not a qualifying protocol
            ("plain", None, None),  # no target "_blank", no Ctrl or Shift
        ]
        for link, modifier, flag in cases:
            with self.subTest(link=link, modifier=modifier):
                self.click(link, modifier)
                reports = self.reports_until(lambda r: "click" in r)
                click = [r for r in reports if "click" in r][0]
                self.assertEqual(click["click"], link)
                if flag:
                    self.assertTrue(click[flag], click)
                self.assertEqual(click["prevented"], link == "cancelled")
                self.assertEqual([r for r in reports if "ipc" in r or "rejected" in r], [])
        # A middle click fires no "click"; the engine's own new-window request for a "_blank"
        # link is refused by the host.
        self.click("blank_https", button=2)
        reports = self.reports_until(lambda r: "auxclick" in r)
        self.assertEqual([r for r in reports if "ipc" in r or "click" in r], [])
        time.sleep(0.5)
        self.assert_stayed()

    def test_meta_click_is_left_alone(self):
        # X has no key that this engine reports as Meta on a click; WebDriver actions do.
        self.start_driven()
        for key, flag in (("\ue03d", "meta"), ("\ue009", "ctrl")):
            with self.subTest(flag=flag):
                self.driven_click("blank_https", key)
                reports = self.reports_until(lambda r: "click" in r)
                click = [r for r in reports if "click" in r][0]
                self.assertTrue(click[flag], click)
                # The Ctrl click is the control: the same kind of event, cancelled and sent.
                self.assertEqual(click["prevented"], flag == "ctrl")
                calls = [r["ipc"] for r in reports if "ipc" in r]
                self.assertEqual(calls, ["plugin:opener|open_url"] if flag == "ctrl" else [])
        time.sleep(0.5)
        self.assert_stayed()

    def test_plain_click_navigates(self):
        self.start()
        self.click("follow")
        reports = self.reports_until(lambda r: "arrived" in r, settle=0.3)
        # The click's own report may be lost as the page unloads; arriving is what counts.
        self.assertEqual([r["arrived"] for r in reports if "arrived" in r],
                         [e2e.WEB_CLIENT_URL.rstrip("/") + "/followed"])
        self.assertEqual([r for r in reports if "ipc" in r or r.get("prevented")], [])


if __name__ == "__main__":
    e2e.main()
