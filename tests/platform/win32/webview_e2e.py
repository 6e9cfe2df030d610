#!/usr/bin/env python3
"""The real Windows program under wine with the stand-in WebView2 runtime beside it
(stand_in/stand_in.cpp): everything the web view host does, read from the stand-in's record,
while the test plays the engine's part through the stand-in's control file. DISPLAY and
WINEPREFIX come from scripts/test-windows.sh.

usage: webview_e2e.py PROGRAM.exe STAND_IN.dll SOURCE_DIR STAND_BY_PAGE OUT_DIR
(STAND_BY_PAGE: the stand-by page as the build embeds it)"""
import atexit
import base64
import json
import os
import re
import shutil
import subprocess
import sys
import time

from wine_steps import check

EXE, STAND_IN, SOURCE_DIR, STAND_BY_PAGE, OUT_DIR = sys.argv[1:6]
WEB_CLIENT = "https://app.torvanel.com"
STAND_BY = "http://kaveo.localhost/"
# What a fail-fast ends a process with (STATUS_STACK_BUFFER_OVERRUN); wine passes the low byte on.
FAIL_FAST_STATUS = 0xC0000409 & 0xFF
# COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED, ..._PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED
HOST_NAME_NOT_RESOLVED = 13
RENDER_PROCESS_EXITED = 1
RENDER_PROCESS_UNRESPONSIVE = 2


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Run:
    """One start of the program with the stand-in, in a folder of its own."""

    def __init__(self, name, failures=""):
        self.folder = os.path.join(OUT_DIR, name)
        shutil.rmtree(self.folder, ignore_errors=True)
        os.makedirs(self.folder)
        for path in (EXE, STAND_IN):
            shutil.copy(path, self.folder)
        self.record_path = os.path.join(self.folder, "record.jsonl")
        self.control_path = os.path.join(self.folder, "control.txt")
        open(self.control_path, "w").close()
        self.stderr_path = os.path.join(self.folder, "stderr.txt")
        env = dict(os.environ, TORVANEL_STAND_IN_RECORD=windows_path(self.record_path),
                   TORVANEL_STAND_IN_CONTROL=windows_path(self.control_path),
                   TORVANEL_STAND_IN_FAIL=failures, LC_ALL="fr_FR.UTF-8")
        with open(self.stderr_path, "wb") as error_file:
            self.program = subprocess.Popen(
                ["wine", os.path.join(self.folder, os.path.basename(EXE))], env=env,
                stdout=subprocess.DEVNULL, stderr=error_file)
        # A check that fails ends the test at once: the program must not outlive it.
        atexit.register(lambda: self.program.poll() is None and self.program.kill())
        self.next_id = 0

    def records(self):
        try:
            with open(self.record_path, encoding="utf-8") as record:
                text = record.read()
        except FileNotFoundError:
            return []
        # Only whole lines: the program may be writing the next one.
        return [json.loads(line) for line in text.splitlines(keepends=True) if line.endswith("\n")]

    def wait(self, what, probe, timeout=60):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            value = probe(self.records())
            if value:
                return value
            if self.program.poll() is not None:
                value = probe(self.records())
                if value:
                    return value
                sys.exit(f"FAIL: the program ended (status {self.program.returncode}) before {what}")
            time.sleep(0.05)
        sys.exit(f"FAIL: timed out waiting for {what}")

    def command(self, *fields):
        """Has the stand-in run one command; gives the record's length just before it."""
        self.next_id += 1
        ident = str(self.next_id)
        before = len(self.records())
        with open(self.control_path, "a", encoding="utf-8") as control:
            control.write("\t".join([ident, *map(str, fields)]) + "\n")
        done = self.wait(f"command {fields[0]}", lambda records: next(
            (r for r in records if r["call"] == "done" and r["id"] == ident), None))
        check("error" not in done, f"the stand-in ran {fields[0]} ({done.get('error', 'ok')})")
        return before

    def since(self, start):
        return self.records()[start:]

    def end(self, timeout=60):
        try:
            return self.program.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.program.kill()
            sys.exit("FAIL: the program did not end")

    def stderr(self):
        with open(self.stderr_path, encoding="utf-8", errors="replace") as error_file:
            return error_file.read()


def calls(records, name, object_prefix=None):
    return [r for r in records if r["call"] == name and
            (object_prefix is None or r["object"].startswith(object_prefix))]


def one(records, name, object_prefix=None):
    found = calls(records, name, object_prefix)
    check(len(found) == 1, f"{name} once (got {len(found)})")
    return found[0]


def headers_of(block):
    return dict(line.split(": ", 1) for line in block.split("\r\n") if line)


def request(run, method, url, body, *headers, answered=True):
    """Has the page make a request; gives the host's response (None if none came) and the
    record from the request on."""
    start = run.command("request", method, url, base64.b64encode(body).decode(), *headers)
    ident = str(run.next_id)
    if answered:
        run.wait("the answer", lambda records: any(
            r["call"] == "request finished" and r["id"] == ident for r in records[start:]))
    else:
        run.command("sync")
    later = run.since(start)
    responses = calls(later, "put_Response")
    return (responses[0] if responses else None), later


def ipc_request(run, command, headers, answered=True):
    """Posts a call the way the invoke script does."""
    return request(run, "POST", f"http://ipc.localhost/{command}", b"{}",
                   "Content-Type: application/json", f"Origin: {WEB_CLIENT}",
                   "Kaveo-Callback: 11", "Kaveo-Error: 12", *headers, answered=answered)


def load_web_client(run, start, outcome="ok"):
    """Waits for the host to navigate to the web client, then ends that load."""
    run.wait("the navigation to the web client", lambda records: any(
        r["call"] == "navigation waits" and r["uri"].startswith(WEB_CLIENT)
        for r in records[start:]))
    if outcome == "ok":
        run.command("content-loading")
        return run.command("completed-ok")
    return run.command("completed-fail", outcome)


def stand_by_loaded(records):
    """The stand-by page was navigated to, asked of the app scheme and shown."""
    navigations = [r for r in records if r["call"] == "Navigate"]
    if not navigations or navigations[0]["uri"] != STAND_BY:
        return False
    answered = [r for r in records if r["call"] == "put_Response" and r["uri"] == STAND_BY]
    return answered and any(r["call"] == "fire NavigationCompleted" for r in records)


def main_run():
    print("== start-up, the page's requests and messages, recovery and close")
    run = Run("main")
    created = run.wait("the first navigation", lambda records: any(
        r["call"] == "navigation waits" for r in records) and records)
    loop_thread = one(created, "CreateCoreWebView2EnvironmentWithOptions")["thread"]

    environment = one(created, "CreateCoreWebView2EnvironmentWithOptions")
    check(environment["arguments"] == "--disable-features=msWebOOUI,msPdfOOUI,"
          "msSmartScreenProtection --autoplay-policy=no-user-gesture-required",
          "the browser arguments exactly")
    check(environment["language"] == "fr-FR", f"the user's language ({environment['language']})")
    check(environment["version"] == "143.0.3650.58", "target runtime version 143.0.3650.58")
    check(environment["browser_folder"] is None, "no browser folder: the installed runtime")
    check(environment["user_data_folder"].endswith("\\AppData\\Local\\com.torvanel.desktop"),
          f"profile in the local application data folder ({environment['user_data_folder']})")
    check(one(created, "put_IsInPrivateModeEnabled")["value"] is False, "not in private mode")
    one(created, "CreateCoreWebView2ControllerWithOptions")
    check(not calls(created, "put_DefaultBackgroundColor"), "the default background untouched")

    settings = [(r["call"], r["value"]) for r in created if r["object"].startswith("Settings")
                and r["call"].startswith("put_")]
    check(settings == [("put_IsStatusBarEnabled", False), ("put_AreDefaultContextMenusEnabled", True),
                       ("put_IsZoomControlEnabled", False), ("put_AreDevToolsEnabled", False),
                       ("put_IsScriptEnabled", True), ("put_IsGeneralAutofillEnabled", True),
                       ("put_IsPinchZoomEnabled", False), ("put_IsSwipeNavigationEnabled", False),
                       ("put_IsNonClientRegionSupportEnabled", True)],
          f"every engine setting, no user agent, accelerator keys left on ({settings})")

    scripts = [r["script"] for r in calls(created, "AddScriptToExecuteOnDocumentCreated")]
    with open(os.path.join(SOURCE_DIR, "src/platform/win32/scripts/ipc.js"), encoding="utf-8") as f:
        check(scripts[0] == f.read(), "the window.ipc script first")
    with open(os.path.join(SOURCE_DIR, "src/bridge/scripts/bridge_global.js"), encoding="utf-8") as f:
        check(scripts[1] == f.read(), "then the bridge's global")
    check("const invokeKey = JSON.parse(" in scripts[2], "then the invoke script")
    check("'metadata'" in scripts[3] and '"main"' in scripts[3], "then the labels")
    check("__KAVEO_INTERNALS__" in scripts[4] and "deepFreeze" in scripts[4], "then the bundle")
    check(all(s.startswith("(function () { ") for s in scripts[5:]) and len(scripts) > 5 and
          "target" in scripts[5], f"then the plug-ins' scripts ({len(scripts) - 5})")
    key = re.search(r"const invokeKey = JSON\.parse\('\"(.{20})\"'\)", scripts[2]).group(1)

    filters = [(r["uri"], r["context"], r["sources"]) for r in
               calls(created, "AddWebResourceRequestedFilterWithRequestSourceKinds")]
    check(filters == [("http://ipc.*", 0, 0xFFFFFFFF), ("http://kaveo.*", 0, 0xFFFFFFFF)],
          "both filters, every resource kind and request source")
    order = [r["call"] for r in created if r["object"].startswith(("WebView", "Controller"))]
    check(order.index("add_WebResourceRequested") < order.index("Navigate") <
          order.index("put_IsVisible") < order.index("put_Bounds") < order.index("MoveFocus"),
          "handlers, then the first navigation, visibility, bounds, focus")
    check(one(created, "Navigate")["uri"] == WEB_CLIENT, "the first page is the web client")
    check(one(created, "put_IsVisible")["value"] is True, "visible")
    bounds = one(created, "put_Bounds")
    check((bounds["left"], bounds["top"], bounds["right"], bounds["bottom"]) ==
          (0, 0, bounds["client_right"], bounds["client_bottom"]) and bounds["right"] == 1280 and
          bounds["bottom"] == 820, f"bounds are the 1280x820 client rectangle ({bounds})")
    check(one(created, "MoveFocus")["reason"] == 0, "focus moved in, programmatically")

    load_web_client(run, 0)

    # The app scheme at its Windows address.
    page, _ = request(run, "GET", STAND_BY, b"", "Accept: text/html")
    page_headers = headers_of(page["headers"])
    with open(STAND_BY_PAGE, "rb") as f:
        check(base64.b64decode(page["body"]) == f.read(), "http://kaveo.localhost/ is the stand-by page")
    check(page["status"] == 200 and page["reason"] == "OK", "200 OK")
    check(page_headers == {"Access-Control-Allow-Origin": WEB_CLIENT,
                           "Content-Type": page_headers.get("Content-Type", "")} and
          page_headers["Content-Type"].startswith("text/html"), f"its headers ({page_headers})")

    # Calls over the ipc scheme: refused with the key, an error without it, nothing with a wrong one.
    refused, later = ipc_request(run, "plugin%3Aopener%7Copen_url", [f"Kaveo-Invoke-Key: {key}"])
    check(refused is not None and b"Command plugin:opener|open_url not allowed by ACL" in
          base64.b64decode(refused["body"]), "a call with the key is refused by the authority")
    check(calls(later, "Complete")[0]["answered"], "and its deferral completed with the answer")
    missing, _ = ipc_request(run, "plugin%3Aopener%7Copen_url", [])
    check(missing is not None and b"missing Kaveo-Invoke-Key header" in
          base64.b64decode(missing["body"]), "a call without the key: missing Kaveo-Invoke-Key header")
    wrong, later = ipc_request(run, "plugin%3Aopener%7Copen_url", ["Kaveo-Invoke-Key: " + "x" * 20],
                               answered=False)
    check(wrong is None and not calls(later, "Complete") and
          not calls(later, "released without Complete"),
          "a call with a wrong key gets nothing: its request stays open")

    # Page messages, the fallback path.
    message = json.dumps({"cmd": "plugin:opener|open_url", "callback": 21, "error": 22,
                          "payload": {}, "__KAVEO_INVOKE_KEY__": key})
    start = run.command("message-string", WEB_CLIENT + "/", message)
    answer = run.wait("the message's answer", lambda records: calls(records[start:], "ExecuteScript"))
    check("runCallback(22" in answer[0]["script"] and "not allowed by ACL" in answer[0]["script"],
          "a string message is answered through ExecuteScript")
    start = run.command("message-json", WEB_CLIENT + "/", message)
    run.command("sync")
    check(not calls(run.since(start), "ExecuteScript"), "a message that is not a string is dropped")

    start = run.command("new-window", "https://example.com/")
    later = run.since(start)
    check(one(later, "put_Handled")["value"] is True and not calls(later, "unimplemented"),
          "a new-window request is handled with no window")

    # Right-click menus: the entries that would open a window, which would do nothing, are gone.
    for engine, shown in (("openLinkInNewWindow,-,saveLinkAs,copyLinkLocation,-,print",
                           "saveLinkAs,copyLinkLocation,-,print"),
                          ("saveImageAs,copyImage,-,openImageInNewWindow", "saveImageAs,copyImage")):
        menu = one(run.since(run.command("context-menu", engine)), "context menu")
        check(menu.get("items") == shown, f"the menu {engine} shows {shown} ({menu})")

    # A network failure: the stand-by page at its Windows address, then the retry.
    start = run.command("navigate", WEB_CLIENT + "/lesson")
    run.command("completed-fail", HOST_NAME_NOT_RESOLVED)
    run.wait("the stand-by page", lambda records: stand_by_loaded(records[start:]))
    check(True, "a network failure brings the stand-by page up from the app scheme")
    retry = run.wait("the retry", lambda records: next(
        (i for i, r in enumerate(records) if i > start and r["call"] == "Navigate" and
         r["uri"] == WEB_CLIENT), None), timeout=10)
    load_web_client(run, retry)
    check(True, "the retry navigates back to the web client")

    # The page's process ends: a reload; again within 30 s: the stand-by page.
    start = run.command("process-failed", RENDER_PROCESS_EXITED)
    check(calls(run.since(start), "Reload"), "a process failure reloads")
    load_web_client(run, start)
    start = run.command("process-failed", RENDER_PROCESS_EXITED)
    run.wait("the stand-by page", lambda records: stand_by_loaded(records[start:]))
    check(True, "a second failure within 30 s shows the stand-by page")
    retry = run.wait("the retry", lambda records: next(
        (i for i, r in enumerate(records) if i > start and r["call"] == "Navigate" and
         r["uri"] == WEB_CLIENT), None), timeout=10)
    load_web_client(run, retry)

    # The page stops answering: no reload, but a question of the host's own to the page, whose
    # answer says that it runs again.
    start = run.command("process-failed", RENDER_PROCESS_UNRESPONSIVE)
    later = run.since(start)
    check(not calls(later, "Reload") and not calls(later, "Navigate"),
          "an unresponsive page is left to the user, not reloaded at once")
    check(one(later, "ExecuteScript")["handler"], "the page is asked whether it runs again")
    run.command("scripts-run")

    # The window resized and moved.
    start = run.command("resize", 1100, 760)
    bounds = run.wait("the new bounds", lambda records: calls(records[start:], "put_Bounds"))[-1]
    check((bounds["right"], bounds["bottom"]) == (bounds["client_right"], bounds["client_bottom"])
          and bounds["right"] < 1280, f"a resize reaches the controller ({bounds})")
    start = run.command("move", 40, 30)
    check(calls(run.since(start), "NotifyParentWindowPositionChanged"), "a move reaches the controller")

    # The page closes itself: the web view goes, the window stays.
    start = run.command("window-close")
    later = run.since(start)
    check(one(later, "Close", "Controller") is not None, "window.close closes the controller")
    check(calls(later, "released without Complete"), "the unanswered request is released with it")
    windows = run.since(run.command("sync"))[-1]
    check(windows["window"] and not windows["host_window"] and run.program.poll() is None,
          "the main window stays open, empty")
    run.command("close-window")
    status = run.end()
    records = run.records()
    check(status == 0, f"exit code 0 after the window closed (got {status})")

    made = {r["object"] for r in calls(records, "made")}
    freed = {r["object"] for r in calls(records, "freed")}
    check(made and made == freed, f"every object handed out released (left: {sorted(made - freed)})")
    check(not calls(records, "unimplemented"),
          f"nothing the stand-in lacks was called ({calls(records, 'unimplemented')[:3]})")
    for name in ("put_Response", "Complete", "ExecuteScript", "Navigate", "Reload", "freed"):
        threads = {r["thread"] for r in calls(records, name)}
        check(threads <= {loop_thread}, f"every {name} on the window's thread")
    check(not any(line.startswith("torvanel: ") and "failed:" in line
                  for line in run.stderr().splitlines()), "no failure reported on stderr")


def failing_setting_run():
    print("== a failing engine setting ends start-up")
    run = Run("failing-setting", "put_IsScriptEnabled=0x80070005")
    status = run.end()
    report = run.stderr()
    print(report, end="")
    check(re.search(r"thread 'main' failed at .*:\d+:\nFailed to setup app: "
                    r"put_IsScriptEnabled failed: 0x80070005", report) is not None,
          "'Failed to setup app: ' and the setting's HRESULT")
    check(status == FAIL_FAST_STATUS, f"through the fail-fast path (status {status})")


main_run()
failing_setting_run()
