"""The release .deb as a user gets it: installed into a fresh Debian 12 root, run, purged.

The package is the one `cmake --build build --target package` makes, with the release web
client URL compiled in (https://app.torvanel.com by default). Nothing in the program changes
for the test: inside the root, /etc/hosts points that host at 127.0.0.1 and a test certificate
authority, made for this run, is added to the root's trust store; the test serves the web
client over https on loopback, in the test's own network namespace. The program runs from the
root (chroot) under the test's Xvfb; the web client checks the bridge and plays an H.264
video that the test encodes with GStreamer. After the window is closed, the package is purged
and the root must hold nothing that was not there before the install.

The root comes from debian_root.py (mmdebstrap, cached in the build folder); it is made before
the test enters its network namespace, since that has no network.
"""

import glob
import os
import shutil
import ssl
import subprocess
import tempfile
import unittest
import urllib.parse

import debian_root
import torvanel_e2e as e2e

PACKAGE_DIR = os.environ.get("TORVANEL_PACKAGE_DIR", "")
PACKAGE_VERSION = os.environ.get("TORVANEL_PACKAGE_VERSION", "")
WORK_DIR = os.environ.get("TORVANEL_INSTALLED_WORK_DIR", "")
RELEASE_URL = os.environ.get("TORVANEL_PACKAGE_WEB_CLIENT_URL", "https://app.torvanel.com")
PROGRAM = "/usr/bin/torvanel-desktop"

# Paths that change with any dpkg run and belong to no package: dpkg's own state and its
# log. Everything else that is new after the purge was left behind by the package.
STATE_PATHS = ("var/lib/dpkg", "var/log")

PAGE_SCRIPT = """
<video id=lecture muted autoplay playsinline src="/lecture.mp4"></video>
<script>
  const video = document.getElementById('lecture');
  const facts = {canPlay: video.canPlayType('video/mp4; codecs="avc1.42E01E"')};
  video.addEventListener('error', () => report({
    videoError: video.error ? video.error.code + ' ' + video.error.message : 'unknown'}));
  const played = () => {
    if (video.currentTime > 0) {
      video.removeEventListener('timeupdate', played);
      report({played: video.currentTime, readyState: video.readyState});
    }
  };
  video.addEventListener('playing', () => report({playing: true}));
  video.addEventListener('timeupdate', played);
  (async () => {
    try {
      facts.bridge = {ok: await window.__KAVEO_INTERNALS__.invoke('probe')};
    } catch (error) {
      facts.bridge = {err: String(error)};
    }
    report(facts);
  })();
</script>
"""


def deb_path():
    found = sorted(glob.glob(os.path.join(PACKAGE_DIR, f"torvanel-desktop_{PACKAGE_VERSION}_*.deb")))
    if not found:
        raise FileNotFoundError(f"no torvanel-desktop_{PACKAGE_VERSION}_*.deb in {PACKAGE_DIR}: "
                                "build it with `cmake --build build --target package`")
    return found[-1]


def run(*command, **kwargs):
    result = subprocess.run(command, capture_output=True, text=True, **kwargs)
    if result.returncode != 0:
        raise RuntimeError(f"{' '.join(command)} failed ({result.returncode}):\n"
                           f"{result.stdout}{result.stderr}")
    return result.stdout


def snapshot(root, skip):
    """Every path below root (relative), leaving out the given relative paths."""
    paths = set()
    for folder, dirs, files in os.walk(root):
        relative = os.path.relpath(folder, root)
        relative = "" if relative == "." else relative
        dirs[:] = [d for d in dirs
                   if not any(os.path.join(relative, d) == s for s in skip)]
        for name in dirs + files:
            paths.add(os.path.join(relative, name))
    return paths


def make_certificates(folder, host):
    """A throw-away certificate authority and a server certificate for host, signed by it."""
    def openssl(*args):
        run("openssl", *args, cwd=folder)
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
            "/CN=Torvanel installed-package test CA", "-keyout", "ca.key", "-out", "ca.pem",
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", f"/CN={host}",
            "-keyout", "server.key", "-out", "server.csr")
    with open(os.path.join(folder, "server.ext"), "w") as f:
        f.write(f"subjectAltName=DNS:{host}\nextendedKeyUsage=serverAuth\n"
                "basicConstraints=CA:FALSE\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-CAcreateserial", "-days", "2", "-extfile", "server.ext", "-out", "server.pem")
    return (os.path.join(folder, "ca.pem"), os.path.join(folder, "server.pem"),
            os.path.join(folder, "server.key"))


def encode_h264_video(path):
    """Three seconds of a moving test pattern, H.264 constrained baseline in MP4."""
    run("gst-launch-1.0", "-q", "videotestsrc", "num-buffers=90", "pattern=ball", "!",
        "video/x-raw,width=320,height=240,framerate=30/1", "!", "x264enc", "!",
        "video/x-h264,profile=constrained-baseline", "!", "mp4mux", "faststart=true", "!", "filesink", f"location={path}")


class InstalledPackageTest(unittest.TestCase):
    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("installing a package into a root needs root")
        self.deb = deb_path()
        self.work = tempfile.mkdtemp(prefix="root-", dir=WORK_DIR)
        self.addCleanup(self._remove_work)
        self.root = os.path.join(self.work, "root")
        os.makedirs(self.root)
        run("tar", "-xf", os.environ["TORVANEL_INSTALLED_ROOT_TARBALL"], "-C", self.root)
        self.mounts = []

        self.session = e2e.Session().__enter__()
        self.addCleanup(self.session.close)
        # The root is a mount point of its own, as a system's root is: the web process sandbox
        # (bubblewrap) changes the propagation of "/", which needs a mount there.
        self._mount(["--bind", self.root], "")
        # The session's folders (HOME, XDG folders, logs) appear at the same paths inside the
        # root, so the harness's environment holds there too.
        self._mount(["--bind", self.session.root], self.session.root)
        self._mount(["--bind", "/tmp/.X11-unix"], "/tmp/.X11-unix")
        self._mount(["-t", "proc", "proc"], "/proc")
        self._mount(["-t", "sysfs", "sysfs"], "/sys")
        self._mount(["-t", "tmpfs", "-o", "mode=1777", "tmpfs"], "/dev/shm")

    def _mount(self, how, inside):
        target = self.root + inside
        os.makedirs(target, exist_ok=True)
        run("mount", *how, target)
        self.mounts.append(target)

    def _remove_work(self):
        for target in reversed(self.mounts):
            subprocess.run(["umount", "-l", target], check=False)
        if os.environ.get("TORVANEL_E2E_KEEP") == "1":
            print(f"kept {self.work}")
            return
        # --one-file-system: never follow a mount that is somehow still there.
        subprocess.run(["rm", "-rf", "--one-file-system", self.work], check=False)

    def chroot(self, *command):
        return run("chroot", self.root, *command)

    def serve_release_url(self):
        """Serves the web client at the package's compiled-in URL, inside this namespace."""
        url = urllib.parse.urlsplit(RELEASE_URL)
        port = url.port or (443 if url.scheme == "https" else 80)
        if url.hostname != "127.0.0.1":
            with open(os.path.join(self.root, "etc/hosts"), "a") as f:
                f.write(f"127.0.0.1 {url.hostname}\n")
            # GLib resolves names with AI_ADDRCONFIG, which finds nothing on a system whose only
            # IPv4 address is 127.0.0.1, as in this namespace; a second loopback address counts
            # as a configured one.
            run("ip", "address", "add", "127.0.0.2/8", "dev", "lo")
        server = e2e.TestServer(f"{url.scheme}://127.0.0.1:{port}")
        self.addCleanup(server.close)
        if url.scheme == "https":
            # The harness's certificate names 127.0.0.1; this one names the release host, and
            # its authority is trusted inside the root only.
            ca, cert, key = make_certificates(self.session.root, url.hostname)
            with open(ca) as f, open(
                    os.path.join(self.root, "etc/ssl/certs/ca-certificates.crt"), "a") as bundle:
                bundle.write(f.read())
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(cert, key)
            server._httpd._context = context
        return server

    @staticmethod
    def report(server, program, predicate):
        try:
            return server.report_matching(predicate, timeout=60)
        except TimeoutError as error:
            seen = [r[1] for r in server.requests]
            raise AssertionError(f"{error}; requests seen: {seen}; program output:\n"
                                 f"{program.output()}") from None

    def test_install_run_play_h264_close_and_purge(self):
        server = self.serve_release_url()
        video = os.path.join(self.session.root, "lecture.mp4")
        encode_h264_video(video)
        with open(video, "rb") as f:
            server.serve("/lecture.mp4", f.read(), content_type="video/mp4")
        server.serve_page(PAGE_SCRIPT)
        deb = shutil.copy(self.deb, self.session.root)

        skip = {"proc", "sys", "dev", "tmp", "run", *STATE_PATHS}
        before = snapshot(self.root, skip)
        self.chroot("dpkg", "--install", deb)
        self.assertIn("install ok installed",
                      self.chroot("dpkg-query", "-W", "-f=${Status}", "torvanel-desktop"))
        owned = set(self.chroot("dpkg", "--listfiles", "torvanel-desktop").split("\n")) - {""}
        self.assertIn(PROGRAM, owned)

        program = self.session.launch(command=["chroot", self.root, PROGRAM])
        window = program.window(timeout=60)
        facts = self.report(server, program, lambda r: "canPlay" in r)
        self.assertEqual(facts["bridge"], {"err": "Command probe not allowed by ACL"})
        self.assertIn(facts["canPlay"], ("probably", "maybe"))
        played = self.report(server, program, lambda r: "played" in r or "videoError" in r)
        self.assertNotIn("videoError", played)
        self.assertGreater(played["played"], 0)
        self.session.screenshot(window, os.path.join(self.work, "installed-window.png"))
        program.close_window(window)
        self.assertEqual(program.wait(), 0, program.output())

        self.chroot("dpkg", "--purge", "torvanel-desktop")
        status = subprocess.run(["chroot", self.root, "dpkg-query", "-W", "-f=${Status}",
                                 "torvanel-desktop"], capture_output=True, text=True)
        self.assertTrue(status.returncode != 0 or "not-installed" in status.stdout, status.stdout)
        after = snapshot(self.root, skip)
        self.assertEqual(sorted(after - before), [], "files left behind by the purge")
        self.assertEqual(sorted(p for p in owned if os.path.lexists(self.root + p)
                                and p.lstrip("/") not in before), [])


def prepare_root():
    """Outside the namespace, where the mirror is reachable: the cached root for this .deb."""
    if os.geteuid() != 0 or not WORK_DIR:
        return
    cache = os.path.join(WORK_DIR, "cache")
    os.makedirs(cache, exist_ok=True)
    os.environ["TORVANEL_INSTALLED_ROOT_TARBALL"] = debian_root.cached_root(
        deb_path(), cache, os.path.join(cache, "mmdebstrap.log"))


if __name__ == "__main__":
    if os.environ.get("TORVANEL_E2E_NETNS") is None:
        prepare_root()
    e2e.main()
