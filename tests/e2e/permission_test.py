"""Permission requests: one dialog per origin and kind, in the user's language, never in the
way of closing the window, and answers kept in the profile for the next run."""

import os
import shutil
import tempfile
import threading
import unittest

import torvanel_e2e as e2e

ORIGIN = e2e.WEB_CLIENT_URL
PROFILE = "com.torvanel.desktop"

# The top document and a same-origin frame both ask for the location at once. With no location
# provider on the test machine an allowed request ends in POSITION_UNAVAILABLE (2), a denied
# one in PERMISSION_DENIED (1).
ASK_LOCATION = """
function ask(who) {
  navigator.geolocation.getCurrentPosition(
    () => report({who, code: 0}), e => report({who, code: e.code}));
  report({who, asked: true});
}
"""
TOP_AND_FRAME = ("<script>" + ASK_LOCATION + "ask('top')</script>"
                 "<iframe src='/frame.html'></iframe>")
FRAME = "<script>" + ASK_LOCATION + "ask('frame')</script>"

TEXTS = {
    "en": {"title": "Permission request from " + ORIGIN,
           "question": ORIGIN + " wants to know your location.",
           "allow": "Allow", "deny": "Deny"},
    "fr": {"title": "Demande d’autorisation de " + ORIGIN,
           "question": ORIGIN + " veut connaître votre position.",
           "allow": "Autoriser", "deny": "Refuser"},
}


class PermissionTest(unittest.TestCase):
    def start(self, home=None, bus=True):
        session = e2e.Session(home=home, bus=bus).__enter__()
        self.addCleanup(session.close)
        return self.serve(session)

    @staticmethod
    def serve(session):
        session.server.serve_page(TOP_AND_FRAME)
        session.server.serve_page(FRAME, path="/frame.html")
        return session

    def answers(self, session, count=2):
        codes = {}
        while len(codes) < count:
            report = session.server.report_matching(lambda r: "code" in r)
            codes[report["who"]] = report["code"]
        return codes

    def dialogs(self, session, language):
        return session.windows_named(TEXTS[language]["title"])

    def test_asked_once_answered_and_not_asked_again(self):
        home = tempfile.mkdtemp(prefix="torvanel-e2e-home-")
        self.addCleanup(shutil.rmtree, home, ignore_errors=True)
        session = self.start(home=home)
        program = session.launch({"LANGUAGE": "en"})
        window = program.window()
        e2e.wait_for(lambda: self.dialogs(session, "en"), what="the permission dialog")
        for who in ("top", "frame"):
            session.server.report_matching(lambda r: r.get("who") == who and "asked" in r)
        # Both frames asked the same origin for the same thing: one dialog answers both.
        self.assertEqual(len(self.dialogs(session, "en")), 1)
        self.assertIn(TEXTS["en"]["question"], session.shown_texts(program))
        session.press(program, "Allow")
        self.assertEqual(self.answers(session), {"top": 2, "frame": 2})
        program.close_window(window)
        self.assertEqual(program.wait(), 0)
        with open(os.path.join(session.data_home, PROFILE, "permissions")) as f:
            self.assertIn(f"allow geolocation {ORIGIN}\n", f.read())
        session.close()

        # The next run has its answer without asking, and the page can see it.
        again = self.start(home=home)
        again.server.serve_page(
            TOP_AND_FRAME + "<script>navigator.permissions.query({name: 'geolocation'})"
            ".then(s => report({state: s.state}))</script>")
        program = again.launch({"LANGUAGE": "en"})
        window = program.window()
        seen = {}
        while len(seen) < 3:
            report = again.server.report_matching(lambda r: "code" in r or "state" in r)
            seen[report.get("who", "query")] = report.get("code", report.get("state"))
        self.assertEqual(seen, {"top": 2, "frame": 2, "query": "granted"})
        self.assertEqual(self.dialogs(again, "en"), [])
        program.close_window(window)
        self.assertEqual(program.wait(), 0)

    def test_the_dialog_speaks_the_users_language(self):
        for language in ("fr", "en"):
            with self.subTest(language=language), e2e.Session(bus=True) as session:
                self.serve(session)
                program = session.launch({"LANGUAGE": language})
                window = program.window()
                e2e.wait_for(lambda: self.dialogs(session, language), what="the dialog")
                texts = session.shown_texts(program)
                for key in ("question", "allow", "deny"):
                    self.assertIn(TEXTS[language][key], texts)
                if language == "fr":
                    session.screenshot(self.dialogs(session, "fr")[0],
                                       os.path.join(session.root, "dialog-fr.png"))
                session.press(program, TEXTS[language]["deny"])
                self.assertEqual(self.answers(session), {"top": 1, "frame": 1})
                program.close_window(window)
                self.assertEqual(program.wait(), 0)

    def test_the_dialog_names_the_document_that_asks(self):
        # The page starts a navigation to another origin, which the server holds, and asks
        # while it is still the document on screen: the dialog names the page, not the target.
        session = e2e.Session(bus=True).__enter__()
        self.addCleanup(session.close)
        gate = threading.Event()
        self.addCleanup(gate.set)

        def held(request):
            gate.wait(60)
            return 200, {"Content-Type": "text/html"}, "elsewhere"
        session.server.serve("/held", held)
        target = ORIGIN.replace("127.0.0.1", "localhost") + "/held"
        session.server.serve_page(
            "<script>" + ASK_LOCATION + "document.addEventListener('keydown', () => ask('top'));"
            f"location.href = '{target}'</script>")
        program = session.launch({"LANGUAGE": "en"})
        window = program.window()
        # The navigation has started (and waits for the server): a key makes the page ask.
        e2e.wait_for(lambda: session.server.requests_to("/held"), what="the navigation")
        session.key(window, "a")
        question = e2e.wait_for(
            lambda: [t for t in session.shown_texts(program) if "wants to" in t],
            what="the permission dialog")
        self.assertEqual(question, [TEXTS["en"]["question"]])
        session.press(program, "Deny")
        program.close_window(window)
        self.assertEqual(program.wait(), 0)

    def test_an_open_dialog_does_not_stop_the_window_from_closing(self):
        session = self.start(bus=False)
        program = session.launch({"LANGUAGE": "en"})
        window = program.window()
        # The dialog is the program's second top-level window.
        e2e.wait_for(lambda: len(session.visible_windows(pid=program.process.pid)) == 2,
                     what="the permission dialog")
        program.close_window(window)
        self.assertEqual(program.wait(), 0)
        # Closing answered nothing for good: nothing is kept.
        self.assertFalse(os.path.exists(os.path.join(session.data_home, PROFILE,
                                                     "permissions")))

    def test_notification_answers_reach_the_engine_at_start(self):
        page = "<script>report({permission: Notification.permission})</script>"
        cases = [
            ("torvanel-permissions 1\nallow notifications " + ORIGIN + "\n", "granted", ""),
            # Damaged or unreadable: counts as empty, and says so.
            ("torvanel-permissions 1\nallow notifications " + ORIGIN, "default", "damaged"),
            ("\x00\xff garbage", "default", "damaged"),
            (None, "default", "cannot read"),
        ]
        for text, expected, complaint in cases:
            with self.subTest(text=text), e2e.Session() as session:
                path = os.path.join(session.data_home, PROFILE, "permissions")
                os.makedirs(path if text is None else os.path.dirname(path), exist_ok=True)
                if text is not None:
                    with open(path, "w") as f:
                        f.write(text)
                session.server.serve_page(page)
                program = session.launch()
                window = program.window()
                report = session.server.report_matching(lambda r: "permission" in r)
                self.assertEqual(report["permission"], expected)
                program.close_window(window)
                self.assertEqual(program.wait(), 0)
                self.assertIn(complaint, program.output())

    def test_the_page_sees_kept_answers_as_they_are(self):
        # A kept denial is what the page gets, so it must not be told it would be asked.
        query = ("<script>navigator.permissions.query({name: 'geolocation'})"
                 ".then(s => report({geolocation: s.state}))</script>")
        cases = [("deny", "denied"), ("allow", "granted")]
        for answer, state in cases:
            with self.subTest(answer=answer), e2e.Session() as session:
                folder = os.path.join(session.data_home, PROFILE)
                os.makedirs(folder, exist_ok=True)
                with open(os.path.join(folder, "permissions"), "w") as f:
                    f.write(f"torvanel-permissions 1\n{answer} geolocation {ORIGIN}\n")
                session.server.serve_page(query)
                program = session.launch()
                window = program.window()
                report = session.server.report_matching(lambda r: "geolocation" in r)
                self.assertEqual(report, {"geolocation": state})
                # Applied without a word to the user.
                self.assertEqual(session.visible_windows(pid=program.process.pid), [window])
                program.close_window(window)
                self.assertEqual(program.wait(), 0)

    def test_notifications_carry_the_programs_own_id(self):
        session = e2e.Session(bus=True).__enter__()
        self.addCleanup(session.close)
        notifications = session.notification_server()
        folder = os.path.join(session.data_home, PROFILE)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "permissions"), "w") as f:
            f.write("torvanel-permissions 1\nallow notifications " + ORIGIN + "\n")
        session.server.serve_page(
            "<script>document.addEventListener('keydown', () =>"
            "  new Notification('Rappel', {body: 'Cours'}));"
            "report({sent: Notification.permission})</script>")
        # The engine asks the notification server for its capabilities once, with a short
        # timeout, and drops every notification when that fails, which happens when the test
        # machine is loaded: a new run of the program asks again.
        for attempt in range(3):
            program = session.launch()
            window = program.window()
            self.assertEqual(session.server.report_matching(lambda r: "sent" in r)["sent"],
                             "granted")

            def notified():
                if "Failed to get capabilities" in program.output():
                    return "gave up"
                session.key(window, "n")
                return notifications()
            sent = e2e.wait_for(notified, timeout=30, interval=1, what="the notification")
            if sent != "gave up":
                break
            program.close_window(window)
            self.assertEqual(program.wait(), 0)
        sent = sent[0]
        self.assertEqual(sent["summary"], "Rappel")
        self.assertIn(PROFILE, sent["hints"].get("desktop-entry", ""))
        self.assertNotIn("org.webkit.app", str(sent))
        program.close_window(window)
        self.assertEqual(program.wait(), 0)


if __name__ == "__main__":
    e2e.main()
