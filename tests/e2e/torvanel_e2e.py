"""End-to-end harness: the real program under Xvfb against a test web client on loopback.

The program is built with its web client URL pointing at a loopback https address (see
CMakeLists.txt). Every test file runs in a network namespace of its own, so that address is
private to it and test files run in parallel without fighting over the port. The namespace's
system trust store holds only a certificate authority made for that test run. Every Session
gets its own X display, HOME and XDG folders.

Standard library only. See README.md for how to write a test.
"""

import atexit
import contextlib
import ctypes
import http.server
import json
import os
import queue
import random
import shutil
import signal
import socket
import ssl
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request

PROGRAM = os.environ.get("TORVANEL_E2E_PROGRAM", "")
WEB_CLIENT_URL = os.environ.get("TORVANEL_E2E_WEB_CLIENT_URL", "https://127.0.0.1:38517")
WINDOW_CLASS = "torvanel-desktop"
# TORVANEL_E2E_VALGRIND=1 runs the program under valgrind's memcheck; every wait then allows
# SLOWDOWN times as long (the program maps its window only after a minute or more).
VALGRIND = os.environ.get("TORVANEL_E2E_VALGRIND") == "1"
SLOWDOWN = 15 if VALGRIND else 1
# What the sanitizers and valgrind write when they find something in the program.
FINDINGS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
            "Invalid read", "Invalid write", "Conditional jump or move depends on uninitialised",
            "Invalid free", "Mismatched free", "Syscall param")
SANITIZER_ENV = {
    "ASAN_OPTIONS": "abort_on_error=1:detect_stack_use_after_return=1",
    "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1",
    "LSAN_OPTIONS": "suppressions=" + os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                   "lsan.supp"),
}
SCREEN = (1920, 1080)

# Served at /__harness.js: report(value) POSTs JSON to the test server.
HARNESS_JS = """
window.report = function (value) {
  return fetch('/__report', {method: 'POST', headers: {'Content-Type': 'application/json'},
                             body: JSON.stringify(value)});
};
"""


def page(body, head=""):
    """A complete HTML page that loads the report helper before its own scripts."""
    return ("<!doctype html><html><head><meta charset='utf-8'>"
            "<script src='/__harness.js'></script>" + head + "</head><body>" + body +
            "</body></html>")


def wait_for(predicate, timeout=20.0, interval=0.1, what="condition"):
    """Polls until predicate() gives a true value, and returns it."""
    timeout *= SLOWDOWN
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError(f"timed out after {timeout}s waiting for {what}")
        time.sleep(interval)


# Xvfb compiles its keymap into /var/lib/xkb/server-<display>.xkm (into /tmp when that folder is
# not writable), loads it and deletes it. Two servers with one display number on one machine
# delete each other's keymap, and one of them dies with "Failed to activate virtual core
# keyboard". Every test's private socket folder lets each test take display 0, so the number has
# to be unique on the whole machine instead: Xvfb's lock file /tmp/.X<n>-lock, which -displayfd
# turns off, refuses a number that a live server holds, and the next attempt draws another. The
# numbers stay clear of the low ones other X servers take by default.
XVFB_DISPLAYS = range(1000, 30000)
XVFB_ATTEMPTS = 6


def start_xvfb(folder, screen=SCREEN, numbers=None):
    """Starts Xvfb on a display number no other X server of the machine holds and waits until it
    accepts clients; gives (process, ":<n>"). Each attempt's stderr stays in
    folder/xvfb-<n>.log, and the error raised when every attempt fails shows them all.
    numbers: the display numbers to try, in order (random ones by default)."""
    if numbers is None:
        numbers = random.sample(XVFB_DISPLAYS, XVFB_ATTEMPTS)
    w, h = screen
    failures = []
    for number in numbers:
        log_path = os.path.join(folder, f"xvfb-{number}.log")
        with open(log_path, "wb") as log:
            process = subprocess.Popen(
                ["Xvfb", f":{number}", "-screen", "0", f"{w}x{h}x24", "-nolisten", "tcp",
                 "-noreset"], stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
        if _wait_for_x_server(process, number):
            return process, f":{number}"
        if process.poll() is None:
            process.kill()
        process.wait()
        with open(log_path, "rb") as log:
            failures.append(f"Xvfb :{number} ended with {process.returncode}; its stderr "
                            f"({log_path}):\n" + log.read().decode(errors="replace"))
    raise RuntimeError(f"Xvfb did not start in {len(failures)} attempts\n" + "\n".join(failures))


def _wait_for_x_server(process, number, timeout=30.0):
    """True once the X server on :number answers a connection setup; False when the process ends
    first or the time is up."""
    deadline = time.monotonic() + timeout * SLOWDOWN
    while process.poll() is None and time.monotonic() < deadline:
        if _x_server_answers(process.pid, f"/tmp/.X11-unix/X{number}"):
            return True
        time.sleep(0.02)
    return False


def _x_server_answers(pid, path):
    # Byte order, protocol 11.0, no authorisation: the server answers once it has initialised
    # its devices, so a server that cannot load its keymap never does.
    setup = struct.pack("<BxHHHHxx", ord("l"), 11, 0, 0, 0)
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.settimeout(1)
        try:
            s.connect(path)
            # The socket may still be another server's, the one whose lock refuses ours.
            peer, _, _ = struct.unpack("3i", s.getsockopt(
                socket.SOL_SOCKET, socket.SO_PEERCRED, struct.calcsize("3i")))
            if peer != pid:
                return False
            s.sendall(setup)
            return s.recv(1) == b"\x01"  # Success
        except OSError:
            return False  # not listening yet, still starting, or gone


class TestPki:
    """Certificates made for one test run with openssl: a certificate authority that the
    namespace's trust store holds ("trusted"), and one that nothing trusts ("untrusted"), each
    with a server certificate for 127.0.0.1 and localhost."""

    KINDS = ("trusted", "untrusted")

    def __init__(self, folder):
        self.folder = folder
        for kind in self.KINDS:
            self._make(kind)

    def path(self, kind, name):
        return os.path.join(self.folder, f"{kind}-{name}")

    def ca_certificate(self, kind="trusted"):
        return self.path(kind, "ca.pem")

    def server_context(self, kind="trusted"):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(self.path(kind, "server.pem"), self.path(kind, "server.key"))
        return context

    def _make(self, kind):
        def openssl(*args):
            subprocess.run(["openssl", *args], check=True, capture_output=True)
        key = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
        openssl("req", "-x509", *key, "-keyout", self.path(kind, "ca.key"),
                "-out", self.path(kind, "ca.pem"), "-days", "2", "-subj",
                f"/CN=Torvanel end-to-end {kind} CA",
                "-addext", "basicConstraints=critical,CA:TRUE",
                "-addext", "keyUsage=critical,keyCertSign,cRLSign")
        openssl("req", "-new", *key, "-keyout", self.path(kind, "server.key"),
                "-out", self.path(kind, "server.csr"), "-subj", "/CN=127.0.0.1")
        extensions = self.path(kind, "server.ext")
        with open(extensions, "w") as f:
            f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                    "extendedKeyUsage=serverAuth\n"
                    "basicConstraints=CA:FALSE\n")
        openssl("x509", "-req", "-in", self.path(kind, "server.csr"),
                "-CA", self.path(kind, "ca.pem"), "-CAkey", self.path(kind, "ca.key"),
                "-CAcreateserial", "-days", "2", "-extfile", extensions,
                "-out", self.path(kind, "server.pem"))


# Made by enter_private_network() inside the test's namespaces.
PKI = None


class TestServer:
    """The test web client: fixed routes, request log, and the reports pages POST back.

    Over https (the web client URL's scheme) it shows the "trusted" certificate, or the
    "untrusted" one when asked."""

    def __init__(self, url=WEB_CLIENT_URL, certificate="trusted"):
        parsed = urllib.parse.urlsplit(url)
        self.origin = f"{parsed.scheme}://{parsed.netloc}"
        self.routes = {}
        self.requests = []  # (method, path, headers dict) in arrival order
        self.reports = queue.Queue()
        self._lock = threading.Lock()
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"
            # The headers and the body go out in two writes; with Nagle's algorithm the body
            # then waits for the client's delayed ACK, 40 ms, now and then.
            disable_nagle_algorithm = True

            def log_message(self, *args):
                pass

            def _record(self):
                with server._lock:
                    server.requests.append((self.command, self.path, dict(self.headers.items())))

            def do_GET(self):
                self._record()
                path = urllib.parse.urlsplit(self.path).path
                if path == "/__harness.js":
                    return self._send(200, {"Content-Type": "text/javascript"}, HARNESS_JS)
                route = server.routes.get(path)
                if route is None:
                    return self._send(404, {"Content-Type": "text/plain"}, "not found")
                if callable(route):
                    route = route(self)
                    if route is None:  # the function wrote the response itself
                        return
                status, headers, body = route
                self._send(status, headers, body)

            def do_POST(self):
                self._record()
                length = int(self.headers.get("Content-Length") or 0)
                data = self.rfile.read(length)
                if urllib.parse.urlsplit(self.path).path == "/__report":
                    server.reports.put(json.loads(data or b"null"))
                    return self._send(204, {}, b"")
                self._send(404, {"Content-Type": "text/plain"}, "not found")

            def _send(self, status, headers, body):
                if isinstance(body, str):
                    body = body.encode()
                self.send_response(status)
                for name, value in headers.items():
                    self.send_header(name, value)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

        default_port = 443 if parsed.scheme == "https" else 80
        if parsed.scheme == "https":
            if PKI is None:
                raise RuntimeError("https needs the test's namespaces (TORVANEL_E2E_NETNS=0 "
                                   "leaves the system's trust store alone)")
            self._httpd = _TlsHttpServer((parsed.hostname, parsed.port or default_port), Handler,
                                         PKI.server_context(certificate))
        else:
            self._httpd = http.server.ThreadingHTTPServer(
                (parsed.hostname, parsed.port or default_port), Handler)
        self._httpd.daemon_threads = True
        self._thread = threading.Thread(target=self._httpd.serve_forever, daemon=True)
        self._thread.start()

    def serve(self, path, body, content_type="text/html; charset=utf-8", status=200,
              headers=None):
        """Serves body at path. body may also be a function(request_handler) giving (status,
        headers, body), or None once it has written the response itself (to stream it, say)."""
        if callable(body):
            self.routes[path] = body
        else:
            self.routes[path] = (status, {"Content-Type": content_type, **(headers or {})}, body)

    def serve_page(self, body, head="", path="/"):
        """An HTML page with the report helper, at the web client's root by default."""
        self.serve(path, page(body, head))

    def next_report(self, timeout=20.0):
        timeout *= SLOWDOWN
        try:
            return self.reports.get(timeout=timeout)
        except queue.Empty:
            raise TimeoutError(f"no report from the page within {timeout}s") from None

    def report_matching(self, predicate, timeout=20.0):
        """The first report (skipping others) for which predicate(report) is true."""
        deadline = time.monotonic() + timeout
        while True:
            report = self.next_report(max(0.1, deadline - time.monotonic()))
            if predicate(report):
                return report

    def requests_to(self, path):
        with self._lock:
            return [r for r in self.requests if urllib.parse.urlsplit(r[1]).path == path]

    def close(self):
        self._httpd.shutdown()
        self._httpd.server_close()


class _TlsHttpServer(http.server.ThreadingHTTPServer):
    """Speaks TLS on each accepted connection, handshaking in the connection's own thread, so a
    client that refuses the certificate holds nothing up."""

    def __init__(self, address, handler, context):
        self._context = context
        super().__init__(address, handler)

    def finish_request(self, request, client_address):
        try:
            request = self._context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return  # a refused certificate ends the connection here
        super().finish_request(request, client_address)

    def handle_error(self, request, client_address):
        pass  # connections the engine drops half way are not the test's business


class X11:
    """Just enough libX11 through ctypes to send what a window manager sends."""

    class _ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5),
                    ("pad", ctypes.c_long * 12)]  # XEvent is 24 longs

    @staticmethod
    def send_delete_window(display, window):
        """WM_DELETE_WINDOW: what the close button or Alt+F4 sends through a window manager."""
        x = ctypes.CDLL("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                 ctypes.c_void_p]
        x.XFlush.argtypes = [ctypes.c_void_p]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        d = x.XOpenDisplay(display.encode())
        if not d:
            raise RuntimeError(f"cannot open display {display}")
        try:
            event = X11._ClientMessage()
            event.type = 33  # ClientMessage
            event.window = window
            event.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
            event.format = 32
            event.data[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
            event.data[1] = 0  # CurrentTime
            x.XSendEvent(d, window, 0, 0, ctypes.byref(event))
            x.XFlush(d)
        finally:
            x.XCloseDisplay(d)


class Program:
    """One run of the program inside a Session."""

    def __init__(self, session, extra_env=None, args=(), command=None):
        self.session = session
        self.log_path = os.path.join(session.root, f"program-{len(session.programs)}.log")
        self._log = open(self.log_path, "wb")
        env = session.env(extra_env)
        self.process = subprocess.Popen([*(command or session.program_command()), *args],
                                        env=env, stdout=self._log, stderr=subprocess.STDOUT,
                                        stdin=subprocess.DEVNULL)
        session.programs.append(self)

    def window(self, timeout=20.0):
        """The id of the program's visible top-level window (waits for it to be mapped)."""
        return wait_for(lambda: self._windows(), timeout, what="the program's window")[0]

    def _windows(self):
        if self.process.poll() is not None:
            raise RuntimeError(f"the program ended early with {self.process.returncode}:\n"
                               + self.output())
        return self.session.visible_windows(pid=self.process.pid)

    def close_window(self, window=None):
        X11.send_delete_window(self.session.display, window or self.window())

    def wait(self, timeout=20.0):
        """Waits for the program to end and gives its exit code."""
        try:
            return self.process.wait(timeout * SLOWDOWN)
        except subprocess.TimeoutExpired:
            raise TimeoutError(f"the program did not end within {timeout}s") from None

    def running(self):
        return self.process.poll() is None

    def web_processes(self):
        """The pids of the program's web content processes."""
        return web_processes(self.process.pid)

    def kill_web_processes(self):
        """Kills the program's web content processes, as the out-of-memory killer would, and
        gives their pids."""
        pids = wait_for(self.web_processes, what="a web content process")
        for pid in pids:
            with contextlib.suppress(ProcessLookupError):
                os.kill(pid, signal.SIGKILL)
        return pids

    def output(self):
        self._log.flush()
        with open(self.log_path, "rb") as f:
            return f.read().decode(errors="replace")

    def stop(self):
        end_process(self.process)
        self._log.close()


class WebDriver:
    """A WebDriver session with the program, through WebKitWebDriver (W3C protocol)."""

    def __init__(self, session, timeout=30.0):
        self.session = session
        self.port = free_port()
        self.base = f"http://127.0.0.1:{self.port}"
        self.log_path = os.path.join(session.root, "webdriver.log")
        self._log = open(self.log_path, "wb")
        # The driver starts the program itself, with this environment.
        env = session.env({"KAVEO_WEBVIEW_AUTOMATION": "true"})
        self.driver = subprocess.Popen(["WebKitWebDriver", f"--port={self.port}"], env=env,
                                       stdout=self._log, stderr=subprocess.STDOUT)
        wait_for(self._ready, 10, what="WebKitWebDriver")
        caps = {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": session.program_wrapper(), "args": []}}}}
        answer = self._call("POST", "/session", caps, timeout=timeout)
        self.id = answer["sessionId"]

    def _ready(self):
        try:
            return self._call("GET", "/status", timeout=1)["ready"]
        except (OSError, urllib.error.URLError):
            return False

    def _call(self, method, path, body=None, timeout=30.0):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as response:
                return json.loads(response.read() or b"{}").get("value")
        except urllib.error.HTTPError as error:
            raise RuntimeError(f"WebDriver {method} {path}: {error.code} "
                               f"{error.read().decode(errors='replace')}") from None

    def command(self, method, path, body=None):
        return self._call(method, f"/session/{self.id}{path}", body)

    def execute(self, script, *args):
        """Runs script (a function body; use `return`) in the page and gives its result."""
        return self.command("POST", "/execute/sync", {"script": script, "args": list(args)})

    def execute_async(self, script, *args):
        """The last argument of the script is the callback to call with the result."""
        return self.command("POST", "/execute/async", {"script": script, "args": list(args)})

    def title(self):
        return self.command("GET", "/title")

    def url(self):
        return self.command("GET", "/url")

    def navigate(self, url):
        return self.command("POST", "/url", {"url": url})

    def quit(self):
        if self.driver.poll() is None:
            with contextlib.suppress(Exception):
                self._call("DELETE", f"/session/{self.id}", timeout=10)
            self.driver.terminate()
            with contextlib.suppress(subprocess.TimeoutExpired):
                self.driver.wait(5)
            if self.driver.poll() is None:
                self.driver.kill()
        self._log.close()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Session:
    """One test's world: an Xvfb display, fresh HOME and XDG folders, the test web client.

    Use as a context manager. Everything it started is stopped on exit.
    """

    def __init__(self, screen=SCREEN, home=None, bus=False, certificate="trusted",
                 serve=True, bus_services=None):
        """certificate: which certificate the https web client shows ("trusted" or
        "untrusted"); serve=False leaves the web client down until start_server();
        bus_services: {name: command line} the session bus starts on demand (implies bus=True),
        found where a user's own services are, before the system's."""
        self.root = tempfile.mkdtemp(prefix="torvanel-e2e-")
        self.home = home or os.path.join(self.root, "home")
        self.programs = []
        self.screen = screen
        self.certificate = certificate
        self._serve = serve
        self._xvfb = None
        # bus=True: a session bus of this session's own (one instance per session, and the
        # accessibility bus through which accessible() reads the program's widgets).
        self.bus_services = bus_services or {}
        self.bus = bus or bool(self.bus_services)
        self._bus = None
        self.bus_address = None
        self.server = None
        self.display = None
        self._path_first = None

    # Folders -------------------------------------------------------------------------------
    @property
    def data_home(self):
        return os.path.join(self.home, ".local", "share")

    @property
    def cache_home(self):
        return os.path.join(self.home, ".cache")

    @property
    def downloads(self):
        return os.path.join(self.home, "Downloads")

    def _make_home(self):
        config = os.path.join(self.home, ".config")
        for folder in (self.data_home, self.cache_home, config, self.downloads):
            os.makedirs(folder, exist_ok=True)
        with open(os.path.join(config, "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
        self.runtime_dir = os.path.join(self.root, "runtime")
        os.makedirs(self.runtime_dir, mode=0o700, exist_ok=True)

    def stand_in_openers(self):
        """Puts stand-ins for the desktop's openers (xdg-open, gio, sensible-browser,
        x-www-browser) first in the PATH of this session's programs; each appends its command
        line to a mark file if anything runs it. Gives the mark file's path."""
        mark = os.path.join(self.root, "opener-ran")
        bin_dir = os.path.join(self.root, "bin")
        os.makedirs(bin_dir, exist_ok=True)
        for name in ("xdg-open", "gio", "sensible-browser", "x-www-browser"):
            path = os.path.join(bin_dir, name)
            with open(path, "w") as f:
                f.write(f"#!/bin/sh\necho \"$0 $*\" >> '{mark}'\n")
            os.chmod(path, 0o755)
        self._path_first = bin_dir
        return mark

    def env(self, extra=None):
        """The environment a program of this session runs with."""
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("XDG_", "WAYLAND_", "DBUS_", "KAVEO_", "TORVANEL_E2E_"))}
        env.update({
            "DISPLAY": self.display,
            "HOME": self.home,
            "XDG_DATA_HOME": self.data_home,
            "XDG_CACHE_HOME": self.cache_home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_RUNTIME_DIR": self.runtime_dir,
            "GDK_BACKEND": "x11",
            "NO_AT_BRIDGE": "1",
            # No session bus: nothing the program does needs one, and none may leak out.
            "DBUS_SESSION_BUS_ADDRESS": "disabled:",
            "LANG": os.environ.get("LANG", "C.UTF-8"),
        })
        if self._path_first:
            env["PATH"] = self._path_first + ":" + env.get("PATH", "")
        if self.bus_address:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
            del env["NO_AT_BRIDGE"]
        env.update(SANITIZER_ENV)
        if os.environ.get("TORVANEL_E2E_DISABLE_SANDBOX") == "1":
            env["WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"] = "1"
        env.update(extra or {})
        return env

    # Life cycle ----------------------------------------------------------------------------
    def __enter__(self):
        try:
            self._make_home()
            self._start_xvfb()
            if self.bus:
                self._start_bus()
            if self._serve:
                self.start_server()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()

    def start_server(self):
        """Brings the web client up (it is up from the start unless serve=False)."""
        self.server = TestServer(certificate=self.certificate)
        return self.server

    def _start_xvfb(self):
        self._xvfb, self.display = start_xvfb(self.root, self.screen)

    def _start_bus(self):
        # The standard session configuration; the user's own services folder (XDG_DATA_HOME,
        # which dbus-daemon would otherwise take from the password database) holds the test's.
        services = os.path.join(self.data_home, "dbus-1", "services")
        os.makedirs(services, exist_ok=True)
        for name, command in self.bus_services.items():
            with open(os.path.join(services, name + ".service"), "w") as f:
                f.write(f"[D-BUS Service]\nName={name}\nExec={command}\n")
        # What the bus starts outlives it, re-parented: made this process's orphans instead,
        # which close() ends.
        become_subreaper()
        read_end, write_end = os.pipe()
        env = dict(os.environ, DISPLAY=self.display, XDG_RUNTIME_DIR=self.runtime_dir,
                   HOME=self.home, XDG_DATA_HOME=self.data_home,
                   XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                   XDG_CACHE_HOME=self.cache_home)
        self._bus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", f"--print-address={write_end}"],
            pass_fds=(write_end,), env=env, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            self.bus_address = f.readline().strip()
        if not self.bus_address:
            raise RuntimeError("dbus-daemon did not start")

    def _end_bus_services(self):
        """Ends what the bus started (portals, the accessibility bus): this process's children
        that the harness did not start itself."""
        own = {p.process.pid for p in self.programs if isinstance(p, Program)}
        own.add(self._xvfb.pid if self._xvfb else -1)

        def orphans():
            return [pid for pid in child_pids(os.getpid()) if pid not in own]
        for sig in (signal.SIGTERM, signal.SIGKILL):
            for pid in orphans():
                with contextlib.suppress(ProcessLookupError):
                    os.kill(pid, sig)
            deadline = time.monotonic() + 5
            while time.monotonic() < deadline:
                for pid in orphans():
                    with contextlib.suppress(ChildProcessError):
                        os.waitpid(pid, os.WNOHANG)
                if not orphans():
                    return
                time.sleep(0.05)

    def close(self):
        for program in self.programs:
            program.stop()
        if self._bus:
            if self._bus.poll() is None:
                self._bus.terminate()
                self._bus.wait()
            self._end_bus_services()
        if self.server:
            self.server.close()
        if self._xvfb and self._xvfb.poll() is None:
            self._xvfb.terminate()
            self._xvfb.wait()
        try:
            self.check_findings()
        finally:
            if os.environ.get("TORVANEL_E2E_KEEP") != "1":
                shutil.rmtree(self.root, ignore_errors=True)

    # Programs ------------------------------------------------------------------------------
    def program_command(self):
        """The command line that starts the program: itself, or under valgrind."""
        if not VALGRIND:
            return [PROGRAM]
        return ["valgrind", "--tool=memcheck", "--leak-check=no", "--num-callers=40",
                "--trace-children=no", "--error-limit=no",
                "--suppressions=" + os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                 "valgrind.supp"),
                f"--log-file={os.path.join(self.root, 'valgrind-%p.log')}", PROGRAM]

    def program_wrapper(self):
        """An executable that starts the program as program_command() does (for WebDriver)."""
        if not VALGRIND:
            return PROGRAM
        path = os.path.join(self.root, "program-under-valgrind")
        with open(path, "w") as f:
            f.write("#!/bin/sh\nexec " + " ".join(f"'{a}'" for a in self.program_command()) +
                    ' "$@"\n')
        os.chmod(path, 0o755)
        return path

    def check_findings(self, *logs):
        """Fails when a sanitizer or valgrind reported something about the program."""
        if not os.path.isdir(self.root):
            return  # closed before, and its folder gone with it
        logs = list(logs) + [os.path.join(self.root, name) for name in os.listdir(self.root)
                             if name.startswith(("valgrind-", "program-", "webdriver"))
                             and name.endswith(".log")]
        for log in logs:
            with open(log, "rb") as f:
                text = f.read().decode(errors="replace")
            for finding in FINDINGS:
                if finding in text:
                    at = text.index(finding)
                    raise AssertionError(f"{os.path.basename(log)}: {finding}\n"
                                         + text[max(0, at - 2000):at + 6000])

    def launch(self, extra_env=None, args=(), command=None):
        """command: what starts the program, in place of the test build's executable (the
        installed-package test runs it inside another root)."""
        return Program(self, extra_env, args, command)

    def webdriver(self):
        """Starts the program under WebKitWebDriver; call quit() (or leave it to close())."""
        driver = WebDriver(self)
        self.programs.append(Stopper(driver.quit))
        return driver

    # X -------------------------------------------------------------------------------------
    def run(self, *command, check=True):
        env = dict(os.environ, DISPLAY=self.display)
        result = subprocess.run(command, env=env, capture_output=True, text=True, timeout=30)
        if check and result.returncode != 0:
            raise RuntimeError(f"{' '.join(command)} failed: {result.stderr}")
        return result.stdout

    def xdotool(self, *args, check=True):
        return self.run("xdotool", *map(str, args), check=check)

    def visible_windows(self, pid=None, window_class=WINDOW_CLASS):
        """Ids of the mapped windows of the class (and process, when given)."""
        args = ["search", "--onlyvisible", "--classname", window_class]
        out = self.xdotool(*args, check=False)
        ids = [int(line) for line in out.split()]
        if pid is not None:
            ids = [w for w in ids if self.window_pid(w) == pid]
        return ids

    def window_pid(self, window):
        out = self.xdotool("getwindowpid", window, check=False).strip()
        return int(out) if out.isdigit() else None

    def geometry(self, window):
        """(x, y, width, height) of the window as X reports it."""
        info = {}
        for line in self.run("xwininfo", "-id", str(window)).splitlines():
            key, _, value = line.strip().partition(":")
            info[key] = value.strip()
        return (int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"]),
                int(info["Width"]), int(info["Height"]))

    def property(self, window, name):
        """The text xprop prints for one property of the window."""
        return self.run("xprop", "-id", str(window), name)

    def title(self, window):
        out = self.property(window, "_NET_WM_NAME")
        return out.split("=", 1)[1].strip().strip('"') if "=" in out else None

    def focus(self, window):
        # No window manager runs, so the pointer decides where keys go; put it over the window.
        x, y, w, h = self.geometry(window)
        self.xdotool("mousemove", x + w // 2, y + h // 2)
        self.xdotool("windowfocus", "--sync", window, check=False)

    def key(self, window, *keys):
        """Real key presses (XTEST) into the window, e.g. key(w, "ctrl+f", "Escape")."""
        self.focus(window)
        self.xdotool("key", "--delay", "50", *keys)

    def type_text(self, window, text):
        self.focus(window)
        self.xdotool("type", "--delay", "30", text)

    def click(self, window, x, y, button=1):
        """A real click at (x, y) inside the window."""
        self.xdotool("mousemove", "--window", window, x, y)
        self.xdotool("click", button)

    def screenshot(self, window, path, painted=True):
        """A PNG of the window; with painted, once it shows more than one colour (the page's
        first paint comes a little after its scripts have run)."""
        def take():
            self.run("import", "-window", str(window), path)
            colours = self.run("convert", path, "-format", "%k", "info:").strip()
            return not painted or int(colours or "1") > 1
        wait_for(take, what="the window to paint")
        return path


    # Accessibility (needs Session(bus=True)) -----------------------------------------------
    def _a11y(self, *args):
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "a11y_tree.py")
        env = self.env()
        result = subprocess.run(["/usr/bin/python3", script, *map(str, args)], env=env,
                                capture_output=True, text=True, timeout=60)
        if result.returncode != 0:
            raise RuntimeError(f"a11y_tree.py {args[0]} failed: {result.stderr}")
        return result.stdout

    def accessible(self, program):
        """The program's widgets as AT-SPI shows them: [{"role", "name", "showing"}]."""
        return json.loads(self._a11y("dump", program.process.pid))

    def press(self, program, name):
        """Presses the program's button with this accessible name (its label, no mnemonic)."""
        self._a11y("press", program.process.pid, name)

    def shown_texts(self, program):
        """The names of the program's showing widgets."""
        return [n["name"] for n in self.accessible(program) if n["showing"] and n["name"]]

    def notification_server(self):
        """Starts a stand-in notification server on the session's bus (needs bus=True) and
        gives a function returning the notifications it received so far (JSON records)."""
        _, records = self._start_bus_service("notification_server.py", "notifications",
                                             "the notification server")
        return lambda: [r for r in records() if "summary" in r]

    def desktop_stand_in(self, role, *args):
        """Starts a stand-in desktop service on the session's bus (desktop_stand_in.py: "portal"
        with the file holding its colour scheme, or "session-manager"). Gives (send, records):
        send() delivers SIGUSR1 (the portal's change, the session manager's logout), records()
        what it was asked, as JSON records."""
        process, records = self._start_bus_service("desktop_stand_in.py", role,
                                                   f"the {role} stand-in", role=role,
                                                   extra=args)
        return (lambda: process.send_signal(signal.SIGUSR1)), records

    def _start_bus_service(self, script, name, what, role=None, extra=()):
        """Runs one of this folder's service scripts on the session's bus as `script [role]
        <name>.jsonl [extra...]`, its output in <name>.log, and waits for its "ready" record.
        Gives the process and a function that reads its JSON records."""
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), script)
        output = os.path.join(self.root, f"{name}.jsonl")
        log = open(os.path.join(self.root, f"{name}.log"), "wb")
        command = ["/usr/bin/python3", script, *([role] if role else []), output, *extra]
        process = subprocess.Popen(command, env=self.env(), stdout=log, stderr=subprocess.STDOUT)
        log.close()
        self.programs.append(Stopper(lambda: end_process(process)))

        def records():
            if not os.path.exists(output):
                return []
            with open(output) as f:
                return [json.loads(line) for line in f if line.strip()]
        wait_for(lambda: any(r.get("ready") for r in records()), what=what)
        return process, records

    def windows_named(self, text):
        """Ids of the visible windows whose title contains text."""
        out = self.xdotool("search", "--onlyvisible", "--name", text, check=False)
        return [int(line) for line in out.split()]


def end_process(process, grace=5):
    """Ends a process that has not ended: SIGTERM, then SIGKILL after |grace| seconds."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(grace)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class Stopper:
    """Something a session ends when it closes, beside its programs."""
    def __init__(self, stop):
        self.stop = stop


def enter_private_network():
    """Re-runs the calling script in namespaces of its own and sets them up there.

    Gives a private loopback, so the compiled-in port is this process's alone, and a private
    mount table for a folder of X sockets of its own (below).
    """
    if os.environ.get("TORVANEL_E2E_NETNS") is None:
        unshare = ["unshare", "-nm"] if os.geteuid() == 0 else ["unshare", "-rnm"]
        env = dict(os.environ, TORVANEL_E2E_NETNS="1")
        script = os.path.abspath(sys.argv[0])
        os.execvpe(unshare[0], unshare + [sys.executable, script, *sys.argv[1:]], env)
    if os.environ["TORVANEL_E2E_NETNS"] == "1":
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
        # An X server that picks its display by the sockets it can bind (-displayfd) looks at no
        # lock file, and abstract sockets belong to the network namespace: such a server in
        # another namespace could take our number and replace the shared /tmp/.X11-unix socket,
        # which the sandboxed web process connects through.
        os.makedirs("/tmp/.X11-unix", mode=0o1777, exist_ok=True)
        subprocess.run(["mount", "--make-rprivate", "/"], check=True)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=1777", "tmpfs", "/tmp/.X11-unix"],
                       check=True)
        trust_only_the_test_authority()


# The file GIO's TLS backend (glib-networking, GnuTLS) reads the system's trusted authorities
# from on Debian.
SYSTEM_TRUST_STORE = "/etc/ssl/certs/ca-certificates.crt"


def trust_only_the_test_authority():
    """Makes this run's certificates and puts its authority, alone, in the system trust store
    of this mount namespace; nothing outside it sees the change."""
    global PKI
    folder = tempfile.mkdtemp(prefix="torvanel-e2e-pki-")
    if os.environ.get("TORVANEL_E2E_KEEP") != "1":
        atexit.register(shutil.rmtree, folder, ignore_errors=True)
    PKI = TestPki(folder)
    subprocess.run(["mount", "--bind", PKI.ca_certificate("trusted"), SYSTEM_TRUST_STORE],
                   check=True)


def become_subreaper():
    """Makes this process the one that orphans below it are re-parented to (not init)."""
    PR_SET_CHILD_SUBREAPER = 36
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_CHILD_SUBREAPER)")


def child_pids(parent):
    """The pids of parent's direct children, zombies included."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        if int(stat[stat.rindex(")") + 2:].split()[1]) == parent:
            found.append(int(entry))
    return found


def process_tree(root_pid):
    """{pid: comm} of the root and every process below it (through sandboxes too)."""
    children, names = {}, {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
            # comm sits in parentheses and may hold spaces; the parent pid is the second field
            # after.
            parent = int(stat[stat.rindex(")") + 2:].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        names[int(entry)] = stat[stat.index("(") + 1:stat.rindex(")")]
        children.setdefault(parent, []).append(int(entry))
    found, todo = {}, [root_pid]
    while todo:
        pid = todo.pop()
        found[pid] = names.get(pid, "")
        todo.extend(children.get(pid, []))
    return found


def web_processes(pid):
    """The pids of the WebKitWebProcess processes below the program (through its sandbox)."""
    return [child for child, name in process_tree(pid).items()
            if child != pid and name.startswith("WebKitWebProces")]


def main():
    """Runs the calling test file's tests, each file in a network namespace of its own.

    Arguments: [--only test_name] plus anything unittest understands.
    """
    if not PROGRAM:
        sys.exit("TORVANEL_E2E_PROGRAM is not set: run the end-to-end tests through ctest")
    enter_private_network()
    argv = sys.argv[:]
    only = None
    if "--only" in argv:
        i = argv.index("--only")
        only = argv[i + 1]
        del argv[i:i + 2]
    if only:
        module = sys.modules["__main__"]
        suite = unittest.TestSuite(
            t for t in _flatten(unittest.defaultTestLoader.loadTestsFromModule(module))
            if t._testMethodName == only)
        if suite.countTestCases() == 0:
            sys.exit(f"no test named {only}")
        result = unittest.TextTestRunner(verbosity=2).run(suite)
        sys.exit(0 if result.wasSuccessful() else 1)
    unittest.main(argv=argv, verbosity=2)


def _flatten(suite):
    for item in suite:
        if isinstance(item, unittest.TestSuite):
            yield from _flatten(item)
        else:
            yield item
