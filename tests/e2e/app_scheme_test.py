"""The app scheme and its stand-by page, served by the real engine."""

import os
import subprocess
import unittest

import torvanel_e2e as e2e

SOURCE_DIR = os.path.dirname(os.path.abspath(__file__))
WEB_CLIENT = e2e.WEB_CLIENT_URL.rstrip("/")
BACKGROUND = (0x0b, 0x0b, 0x0f)


def expected_page():
    """dist/index.html as the program carries it: the build's web client URL filled in."""
    with open(os.path.join(SOURCE_DIR, "..", "..", "dist", "index.html"), "rb") as f:
        return f.read().replace(b"@TORVANEL_WEB_CLIENT_URL_NO_SLASH@", WEB_CLIENT.encode())


# Fetches each address from the page and reports what came back.
FETCH_ALL = """
<script>
const requests = [
  ['GET', 'kaveo://localhost/'],
  ['GET', 'kaveo://localhost/index.html'],
  ['GET', 'kaveo://localhost/missing.js'],
  ['GET', 'kaveo://localhost/index.html?x=1#top'],
  ['GET', 'kaveo://localhost/%69ndex.html'],
  ['POST', 'kaveo://localhost/', 'a=1&b=2'],
];
Promise.all(requests.map(([method, url, body]) =>
  fetch(url, {method, body}).then(async r => ({
    method, url, status: r.status,
    type: r.headers.get('Content-Type'),
    bytes: Array.from(new Uint8Array(await r.arrayBuffer())),
  }), e => ({method, url, error: String(e)}))
)).then(answers => report({answers}));
</script>
"""


class AppSchemeTest(unittest.TestCase):
    def setUp(self):
        self.session = e2e.Session().__enter__()
        self.addCleanup(self.session.close)
        self.server = self.session.server

    def test_every_path_and_method_gets_the_stand_by_page(self):
        self.server.serve_page(FETCH_ALL)
        program = self.session.launch()
        program.window()
        answers = self.server.report_matching(lambda r: "answers" in r)["answers"]
        page = expected_page()
        for answer in answers:
            with self.subTest(method=answer["method"], url=answer["url"]):
                # A cross-origin read succeeds only when Access-Control-Allow-Origin names
                # the web client's origin.
                self.assertNotIn("error", answer)
                self.assertEqual(answer["status"], 200)
                self.assertEqual(answer["type"], "text/html")
                self.assertEqual(bytes(answer["bytes"]), page)

    def test_answers_allow_only_the_window_origin(self):
        # The same server under another host name is another origin: the answer's
        # Access-Control-Allow-Origin names the web client's origin, so this read must fail,
        # while the web client's own read (above) succeeds.
        other = e2e.WEB_CLIENT_URL.replace("127.0.0.1", "localhost").rstrip("/") + "/other"
        self.server.serve_page(f"<script>location.href = '{other}'</script>")
        self.server.serve_page(
            "<script>fetch('kaveo://localhost/').then(r => report({cors: r.status}),"
            "  e => report({cors: 'refused'}));"
            # Reachable all the same: only reading the answer is refused.
            "fetch('kaveo://localhost/', {mode: 'no-cors'}).then(r => report({opaque: r.type}),"
            "  e => report({opaque: String(e)}))</script>", path="/other")
        program = self.session.launch()
        program.window()
        seen = {}
        while len(seen) < 2:
            seen.update(self.server.report_matching(lambda r: "cors" in r or "opaque" in r))
        self.assertEqual(seen, {"cors": "refused", "opaque": "opaque"})

    def test_stand_by_page_renders_and_retries_the_web_client(self):
        visits = []

        def web_client(request):
            visits.append(request.path)
            if len(visits) == 1:
                body = "<script>location.href = 'kaveo://localhost/'</script>"
            else:
                body = "<script>report({back: location.href})</script>"
            return 200, {"Content-Type": "text/html; charset=utf-8"}, e2e.page(body)

        self.server.serve("/", web_client)
        program = self.session.launch()
        window = program.window()
        # The stand-by page loads nothing, so only the picture shows it has arrived.
        shot = os.path.join(self.session.root, "stand-by.png")
        button = e2e.wait_for(lambda: self.find_button(window, self.session.screenshot(window, shot)),
                              what="the stand-by page")
        keep = os.environ.get("TORVANEL_E2E_SCREENSHOT_DIR")
        if keep:
            os.makedirs(keep, exist_ok=True)
            subprocess.run(["cp", shot, os.path.join(keep, "stand-by.png")], check=True)
        self.assertEqual(self.pixel(shot, 5, 5), BACKGROUND)
        self.assertEqual(len(visits), 1)

        self.session.click(window, *button)
        self.assertEqual(self.server.report_matching(lambda r: "back" in r)["back"],
                         WEB_CLIENT + "/")

    def find_button(self, window, path):
        """The centre of the retry button, found by its colour on the page's centre line."""
        _, _, width, height = self.session.geometry(window)
        column = self.session.run("convert", path, "-crop", f"1x{height}+{width // 2}+0",
                                  "txt:-")
        rows = [int(line.split(",")[1].split(":")[0]) for line in column.splitlines()
                if "#6C5CE7" in line.upper()]
        if len(rows) < 10:
            return None
        return width // 2, (rows[0] + rows[-1]) // 2

    def pixel(self, path, x, y):
        """The (red, green, blue) of one pixel of a screenshot."""
        out = self.session.run("convert", path, "-format", f"%[pixel:p{{{x},{y}}}]", "info:")
        values = out.strip().split("(", 1)[1].rstrip(")").split(",")
        return tuple(int(float(v)) for v in values[:3])

if __name__ == "__main__":
    e2e.main()
