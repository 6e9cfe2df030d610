"""Downloads: the bar that shows them, the names they get, and the folder they must not harm."""

import os
import threading
import unittest

import torvanel_e2e as e2e

CLICK_DOWNLOAD = ("<script>report({loaded: 1});"
                  "function get(path) { const a = document.createElement('a');"
                  "  a.href = path; a.download = ''; document.body.append(a); a.click(); }"
                  "get('/file')</script>")


def attachment(name, parts, length=None, gate=None):
    """A route sending parts of a file named name; waits for gate between the first part and
    the rest; a length above the parts' size makes the download fail when the body ends."""
    def handler(request):
        body = b"".join(parts)
        request.send_response(200)
        request.send_header("Content-Type", "application/octet-stream")
        request.send_header("Content-Disposition", f'attachment; filename="{name}"')
        request.send_header("Content-Length", str(length or len(body)))
        request.send_header("Connection", "close")
        request.end_headers()
        request.wfile.write(parts[0])
        request.wfile.flush()
        if gate is not None:
            gate.wait(60)
        for part in parts[1:]:
            request.wfile.write(part)
        request.wfile.flush()
        request.close_connection = True
    return handler


class DownloadTest(unittest.TestCase):
    def new_session(self, bus=True):
        self.session = e2e.Session(bus=bus).__enter__()
        self.addCleanup(self.session.close)
        return self.session

    def launch(self, route):
        self.session.server.serve("/file", route)
        self.session.server.serve_page(CLICK_DOWNLOAD)
        program = self.session.launch({"LANGUAGE": "en"})
        return program, program.window()

    def texts(self, program):
        return self.session.shown_texts(program)

    def test_the_bar_shows_the_name_then_done_and_opens_only_on_click(self):
        session = self.new_session()
        # Default handlers of our own for text files and folders, which note what they were
        # asked to open. No file manager is on the bus, so a folder is opened as a folder.
        marker = os.path.join(session.root, "opened")
        applications = os.path.join(session.data_home, "applications")
        os.makedirs(applications, exist_ok=True)
        for name, mime in (("note-opener", "text/plain"), ("folder-opener", "inode/directory")):
            with open(os.path.join(applications, name + ".desktop"), "w") as f:
                f.write(f"[Desktop Entry]\nType=Application\nName={name}\nMimeType={mime};\n"
                        f"Exec=sh -c 'echo \"{name} $1\" > {marker}' sh %f\n")
        with open(os.path.join(session.home, ".config", "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\ntext/plain=note-opener.desktop\n"
                    "inode/directory=folder-opener.desktop\n")
        gate = threading.Event()
        self.addCleanup(gate.set)
        # The first part is more than the engine reads before it decides on the download.
        first, second = b"a" * 65536, b"second half"
        program, window = self.launch(attachment("notes.txt", [first, second], gate=gate))

        e2e.wait_for(lambda: "notes.txt" in self.texts(program), what="the download's name")
        self.assertNotIn("Done", self.texts(program))
        session.screenshot(window, os.path.join(session.root, "download-running.png"))
        gate.set()
        e2e.wait_for(lambda: "Done" in self.texts(program), what="the download to be done")
        session.screenshot(window, os.path.join(session.root, "download-done.png"))
        saved = os.path.join(session.downloads, "notes.txt")
        with open(saved, "rb") as f:
            self.assertEqual(f.read(), first + second)
        # Nothing was opened on its own; the click opens the file with the desktop's handler.
        self.assertFalse(os.path.exists(marker))
        session.press(program, "Open")
        def opened():
            if os.path.exists(marker):
                with open(marker) as f:
                    return f.read().strip()
        self.assertEqual(e2e.wait_for(opened, what="the default handler to run"),
                         "note-opener " + saved)
        os.remove(marker)
        session.press(program, "Show in folder")
        self.assertEqual(e2e.wait_for(opened, what="the folder to open"),
                         "folder-opener " + session.downloads)
        # With nothing running, the bar goes away by itself.
        e2e.wait_for(lambda: "notes.txt" not in self.texts(program), timeout=30,
                     what="the bar to hide")
        program.close_window(window)
        self.assertEqual(program.wait(), 0)

    def test_a_failing_download_shows_its_failure(self):
        def refused(request):
            request.close_connection = True  # no answer at all
        cases = [
            # The server goes away before it answers: the engine's own reason.
            (refused, "file", None),
            # The body ends before the length the server announced.
            (attachment("cut.bin", [b"a" * 65536], length=1000000), "cut.bin",
             "Failed: the connection ended after 65.5\xa0kB of 1.0\xa0MB"),
        ]
        for route, name, text in cases:
            with self.subTest(name=name), e2e.Session(bus=True) as session:
                self.session = session
                program, window = self.launch(route)
                failure = e2e.wait_for(
                    lambda: [t for t in self.texts(program) if t.startswith("Failed: ")],
                    what="the failure")[0]
                self.assertIn(name, self.texts(program))
                self.assertNotIn("Done", self.texts(program))
                if text:
                    self.assertEqual(failure, text)
                else:
                    self.assertTrue(failure[len("Failed: "):].strip(), failure)
                program.close_window(window)
                self.assertEqual(program.wait(), 0)

    def test_a_download_folder_that_cannot_be_made_is_reported(self):
        session = self.new_session()
        # The download folder would be below a plain file.
        with open(os.path.join(session.home, "blocker"), "w") as f:
            f.write("not a folder")
        with open(os.path.join(session.home, ".config", "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOWNLOAD_DIR="$HOME/blocker/Downloads"\n')
        program, window = self.launch(attachment("x.txt", [b"x"]))
        folder = os.path.join(session.home, "blocker", "Downloads")
        expected = f"Cannot create the download folder {folder}: Not a directory"
        e2e.wait_for(lambda: "Failed: " + expected in self.texts(program), what="the report")
        self.assertIn(expected, program.output())

    def test_links_in_the_download_folder_are_never_followed_or_removed(self):
        session = self.new_session(bus=False)
        # A dangling link under the suggested name, and one under the engine's temporary name.
        for name, target in (("x.txt", "missing-x"), ("y.txt.wkdownload", "missing-y")):
            os.symlink(os.path.join(session.root, target), os.path.join(session.downloads, name))
        for name in ("x.txt", "y.txt"):
            session.server.serve(f"/{name}", attachment(name, [b"saved " + name.encode()]))
        session.server.serve_page(
            "<script>function get(path) { const a = document.createElement('a');"
            "  a.href = path; a.download = ''; document.body.append(a); a.click(); }"
            "get('/x.txt'); setTimeout(() => get('/y.txt'), 500); report({loaded: 1})</script>")
        program = session.launch()
        program.window()
        saved = {"x (1).txt": b"saved x.txt", "y (1).txt": b"saved y.txt"}
        for name in saved:
            e2e.wait_for(lambda: os.path.exists(os.path.join(session.downloads, name)),
                         what=name)
        e2e.wait_for(lambda: not any(n.endswith(".wkdownload") and not os.path.islink(
            os.path.join(session.downloads, n)) for n in os.listdir(session.downloads)),
            what="the downloads to finish")
        for name, content in saved.items():
            with open(os.path.join(session.downloads, name), "rb") as f:
                self.assertEqual(f.read(), content)
        for name, target in (("x.txt", "missing-x"), ("y.txt.wkdownload", "missing-y")):
            path = os.path.join(session.downloads, name)
            self.assertTrue(os.path.islink(path), name)
            self.assertEqual(os.readlink(path), os.path.join(session.root, target))
        self.assertFalse(os.path.exists(os.path.join(session.root, "missing-x")))


if __name__ == "__main__":
    e2e.main()
