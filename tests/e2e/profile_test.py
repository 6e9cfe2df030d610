"""The profile on disk: closed to other users, a damaged cookie store set aside, a cache that
may be missing, a full disk said out loud."""

import contextlib
import glob
import os
import sqlite3
import stat
import subprocess
import tempfile
import shutil
import unittest

import torvanel_e2e as e2e

PROFILE = "com.torvanel.desktop"
LOADED = "<script>report({loaded: true})</script>"


def mode(path):
    return stat.S_IMODE(os.stat(path).st_mode)


def mount(*args):
    subprocess.run(["mount", *args], check=True)


class ProfileTest(unittest.TestCase):
    def run_once(self, session, page=LOADED, predicate=lambda r: "loaded" in r, env=None):
        """One run of the program that shows |page|; gives the page's report and the output."""
        session.server.serve_page(page)
        program = session.launch(env)
        window = program.window()
        report = session.server.report_matching(predicate)
        program.close_window(window)
        self.assertEqual(program.wait(), 0)
        return report, program.output()

    def test_the_profile_is_closed_to_other_users(self):
        with e2e.Session() as session:
            profile = os.path.join(session.data_home, PROFILE)
            cache = os.path.join(session.cache_home, PROFILE)
            cookies = os.path.join(profile, "cookies.sqlite")
            # As a backup restore or an installer leaves them.
            for folder in (profile, cache):
                os.makedirs(folder)
                os.chmod(folder, 0o755)
            sqlite3.connect(cookies).close()
            os.chmod(cookies, 0o644)
            _, output = self.run_once(session)
            self.assertEqual((mode(profile), mode(cache), mode(cookies)), (0o700, 0o700, 0o600))
            self.assertEqual(output.count("closed to other users"), 1, output)
            # Nothing left to tighten: nothing said.
            _, output = self.run_once(session)
            self.assertNotIn("closed to other users", output)

        # A first run makes the cookie store the user's alone from the start.
        with e2e.Session() as session:
            self.run_once(session)
            self.assertEqual(mode(os.path.join(session.data_home, PROFILE, "cookies.sqlite")),
                             0o600)

    def test_a_damaged_cookie_store_is_set_aside_and_a_fresh_one_keeps_log_ins(self):
        def garbage(path):
            with open(path, "wb") as f:
                f.write(b"\x00\xffnot a database at all" * 100)

        def torn(path):
            # A real store whose pages were overwritten in the middle (the header is intact).
            db = sqlite3.connect(path)
            db.execute("CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, name TEXT, value TEXT)")
            db.executemany("INSERT INTO moz_cookies (name, value) VALUES (?, ?)",
                           [(f"n{i}", "v" * 200) for i in range(200)])
            db.commit()
            db.close()
            with open(path, "r+b") as f:
                f.seek(4096 + 100)
                f.write(b"\xde\xad" * 2000)

        set_cookie = ("<script>document.cookie = 'session=kept; max-age=86400; secure';"
                      "report({loaded: document.cookie})</script>")
        read_cookie = "<script>report({loaded: document.cookie})</script>"
        for damage in (garbage, torn):
            with self.subTest(damage=damage.__name__):
                home = tempfile.mkdtemp(prefix="torvanel-e2e-home-")
                self.addCleanup(shutil.rmtree, home, ignore_errors=True)
                with e2e.Session(home=home) as session:
                    profile = os.path.join(session.data_home, PROFILE)
                    os.makedirs(profile)
                    cookies = os.path.join(profile, "cookies.sqlite")
                    damage(cookies)
                    with open(cookies, "rb") as f:
                        damaged = f.read()
                    _, output = self.run_once(session, set_cookie)
                    copies = glob.glob(cookies + ".damaged-*")
                    self.assertEqual(len(copies), 1, os.listdir(profile))
                    with open(copies[0], "rb") as f:
                        self.assertEqual(f.read(), damaged)
                    self.assertIn("damaged", output)
                with e2e.Session(home=home) as session:
                    report, output = self.run_once(session, read_cookie)
                    self.assertEqual(report["loaded"], "session=kept")
                    # The fresh store is sound: nothing more is set aside.
                    self.assertEqual(len(glob.glob(cookies + ".damaged-*")), 1)
                    self.assertNotIn("damaged", output)

    def test_a_cache_folder_that_cannot_be_written_is_done_without(self):
        for case in ("uncreatable", "read-only"):
            with self.subTest(case=case), e2e.Session() as session, \
                    contextlib.ExitStack() as mounts:
                cache = os.path.join(session.cache_home, PROFILE)
                target = session.cache_home if case == "uncreatable" else cache
                os.makedirs(target, exist_ok=True)
                mount("--bind", target, target)
                mounts.callback(subprocess.run, ["umount", "-l", target])
                mount("-o", "remount,bind,ro", target)
                report, output = self.run_once(session)
                self.assertTrue(report["loaded"])
                self.assertIn("running without a disk cache", output)
                # Nothing was written there, by the engine or anyone else.
                self.assertEqual(os.listdir(target), [])

    def test_a_full_disk_is_said_out_loud(self):
        session = e2e.Session(bus=True).__enter__()
        self.addCleanup(session.close)
        # The profile's disk: a small file system, filled up.
        mount("-t", "tmpfs", "-o", "size=1m", "tmpfs", session.data_home)
        self.addCleanup(subprocess.run, ["umount", "-l", session.data_home])
        os.makedirs(os.path.join(session.data_home, PROFILE))
        with contextlib.suppress(OSError), open(os.path.join(session.data_home, "fill"), "wb") as f:
            while True:
                f.write(b"\0" * 65536)
                f.flush()
        session.server.serve_page(LOADED)
        program = session.launch({"LANGUAGE": "fr"})
        window = program.window()
        # The page still runs.
        session.server.report_matching(lambda r: "loaded" in r)
        text = ("Torvanel ne peut plus enregistrer ses données : il ne reste que 0 Mo sur le "
                "disque.")
        e2e.wait_for(lambda: text in session.shown_texts(program), what="the full disk bar")
        self.assertEqual(program.output().count("can no longer be saved"), 1, program.output())
        program.close_window(window)
        self.assertEqual(program.wait(), 0)


if __name__ == "__main__":
    e2e.main()
