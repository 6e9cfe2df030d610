#!/usr/bin/env python3
"""The per-user installer under wine, on the test run's X display (DISPLAY and WINEPREFIX come
from scripts/test-windows.sh): French pages with the missing-runtime notice through to the
installed program's start, a silent upgrade that keeps the profile, the Start-menu shortcut,
the uninstall entry, English pages without the notice once a runtime is registered, and silent
uninstalls that remove what was installed and nothing else.
Arguments: the installer, the program it should install, a folder for screenshots."""
import functools
import os
import re
import shutil
import struct
import subprocess
import sys
import time

import wine_steps
from wine_steps import check, windows_named

SETUP, PROGRAM, OUT_DIR = sys.argv[1:4]
IDENTIFIER = "com.torvanel.desktop"
UNINSTALL_KEY = rf"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\{IDENTIFIER}"
os.makedirs(OUT_DIR, exist_ok=True)

# The installer's pages come within a minute.
wait_for = functools.partial(wine_steps.wait_for, timeout=60)


def run(*args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, check=False,
                          stdin=subprocess.DEVNULL, **kwargs)


def press(window, key="Return"):
    run("xdotool", "windowfocus", "--sync", window)
    run("xdotool", "key", key)


def screenshot(name):
    # Once two in a row agree: the window has painted.
    path = os.path.join(OUT_DIR, name)
    previous = None
    for _ in range(50):
        subprocess.run(["import", "-window", "root", path], check=True)
        with open(path, "rb") as image:
            current = image.read()
        if current == previous:
            break
        previous = current
        time.sleep(0.2)
    print(f"screenshot: {path}")


def windows_folder(variable):
    text = run("wine", "cmd", "/c", f"echo %{variable}%").stdout.strip()
    return text, run("winepath", "-u", text).stdout.strip()


def registry_values(key):
    """The values of |key| as {name: text}, None when the key does not exist."""
    result = run("wine", "reg", "query", key)
    if result.returncode != 0:
        return None
    values = {}
    for line in result.stdout.splitlines():
        match = re.match(r"^    (\S.*?)    (REG_\w+)    (.*)$", line)
        if match:
            values[match.group(1)] = match.group(3)
    return values


def uninstall_list():
    """The user's uninstall entries and values, as lines of the list's key. The key itself is the
    system's: a new prefix has none until the first installer writes an entry, and it stays,
    empty, once that entry is gone, as it does on Windows."""
    key = UNINSTALL_KEY.rsplit("\\", 1)[0]
    result = run("wine", "reg", "query", key)
    if result.returncode != 0:
        return set()
    return {line for line in result.stdout.splitlines()
            if line.strip() and line != key.replace("HKCU", "HKEY_CURRENT_USER", 1)}


def shortcut_target(path):
    """The local path a shell link points at (its LinkInfo's LocalBasePath)."""
    with open(path, "rb") as f:
        data = f.read()
    (flags,) = struct.unpack_from("<I", data, 0x14)
    offset = 0x4C
    if flags & 0x1:  # HasLinkTargetIDList
        (size,) = struct.unpack_from("<H", data, offset)
        offset += 2 + size
    check(flags & 0x2, "the shortcut has link information")  # HasLinkInfo
    (base_path,) = struct.unpack_from("<I", data, offset + 16)
    start = offset + base_path
    return data[start:data.index(b"\0", start)].decode("mbcs" if os.name == "nt" else "latin-1")


def tree(root):
    found = set()
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def same_bytes(a, b):
    with open(a, "rb") as x, open(b, "rb") as y:
        return x.read() == y.read()


local_text, local = windows_folder("LOCALAPPDATA")
_, roaming = windows_folder("APPDATA")
install_text = local_text + r"\Programs\Torvanel"
install = os.path.join(local, "Programs", "Torvanel")
start_menu = os.path.join(roaming, "Microsoft", "Windows", "Start Menu", "Programs")
shortcut = os.path.join(start_menu, "Torvanel.lnk")
profile = os.path.join(local, IDENTIFIER)
installed_files = {"torvanel-desktop.exe", "WebView2Loader.dll", "uninstall.exe"}


def uninstall_silently():
    """Runs the entry's quiet uninstall; the uninstaller works on from a copy of itself."""
    values = registry_values(UNINSTALL_KEY)
    command = re.fullmatch(r'"([^"]+)" /S', values["QuietUninstallString"])
    check(command is not None,
          f"the quiet uninstall is the quoted uninstaller and /S ({values.get('QuietUninstallString')})")
    result = run("wine", command.group(1), "/S")
    check(result.returncode == 0, "the silent uninstall starts")
    # The entry goes last, once every file is gone.
    wait_for("the uninstall entry to go", lambda: registry_values(UNINSTALL_KEY) is None)


def install_silently():
    result = run("wine", SETUP, "/S")
    check(result.returncode == 0, f"the silent install ends with 0 ({result.returncode})")


def check_installed():
    check(set(os.listdir(install)) == installed_files,
          f"{install_text} holds the program, the loader and the uninstaller")
    check(same_bytes(os.path.join(install, "torvanel-desktop.exe"), PROGRAM),
          "the installed program is the built one")
    check(shortcut_target(shortcut) == install_text + r"\torvanel-desktop.exe",
          "the Start-menu shortcut Torvanel starts the installed program")
    values = registry_values(UNINSTALL_KEY)
    check(values is not None, f"the uninstall entry {UNINSTALL_KEY} exists")
    expected = {
        "DisplayName": "Torvanel",
        "DisplayVersion": "3.1.1",
        "Publisher": "Torvanel",
        "DisplayIcon": install_text + r"\torvanel-desktop.exe,0",
        "UninstallString": f'"{install_text}\\uninstall.exe"',
        "QuietUninstallString": f'"{install_text}\\uninstall.exe" /S',
    }
    for name, value in expected.items():
        check(values.get(name) == value, f"{name} is {value} ({values.get(name)})")
    size = sum(os.path.getsize(os.path.join(install, f)) for f in installed_files) // 1024
    estimated = int(values.get("EstimatedSize", "0"), 16)
    check(abs(estimated - size) <= 4, f"EstimatedSize is the folder's size in KiB ({estimated})")


def on_finish_page(window):
    """The last page has the dark side picture; the pages before are light there."""
    pixel = run("import", "-window", window, "-crop", "1x1+30+60", "txt:-").stdout
    match = re.search(r"srgb\((\d+),(\d+),(\d+)\)", pixel)
    return match is not None and sum(int(c) for c in match.groups()) < 200


def run_until_dialog_closed(start_program):
    """Starts the program, waits for the missing-runtime dialog, presses OK, waits for the end."""
    program = start_program()
    try:
        wait_for("the main window", lambda: windows_named("^Torvanel$"))
        dialog = wait_for("the missing-runtime dialog", lambda: windows_named("^Error$"))[0]
        press(dialog)
        wait_for("the program to end",
                 lambda: not windows_named("^Error$") and not windows_named("^Torvanel$"))
    finally:
        if program is not None and program.poll() is None:
            program.wait(timeout=30)


# What an earlier run that failed half-way may have left in the test's wine prefix.
if os.path.isdir(os.path.join(install, "torvanel-desktop.exe")):
    os.rmdir(os.path.join(install, "torvanel-desktop.exe"))
if registry_values(UNINSTALL_KEY) is not None:
    print("a copy from an earlier run is installed: uninstalling it first")
    uninstall_silently()
if os.path.exists(install):
    shutil.rmtree(install)
# A profile as the program's web engine leaves it; the installer must never touch it.
made_profile = not os.path.exists(profile)
marker = os.path.join(profile, "EBWebView", "Local State")
os.makedirs(os.path.dirname(marker), exist_ok=True)
with open(marker, "w") as f:
    f.write("{}")
before = (tree(local), tree(start_menu), uninstall_list())
french = dict(os.environ, LC_ALL="fr_FR.UTF-8", LANG="fr_FR.UTF-8")
english = dict(os.environ, LC_ALL="en_US.UTF-8", LANG="en_US.UTF-8")

print("== French pages: install, the runtime notice, run from the last page")
setup = subprocess.Popen(["wine", SETUP], env=french, stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
try:
    # The main window's title carries a page caption after a space; a message box has none.
    main = wait_for("the French installer", lambda: windows_named("^Installation de Torvanel "))[0]
    screenshot("fr-1-folder.png")
    press(main)  # "Installer"
    notice = wait_for("the missing-runtime notice",
                      lambda: windows_named("^Installation de Torvanel$"))[0]
    screenshot("fr-2-runtime-notice.png")
    press(notice)
    wait_for("the last page", lambda: on_finish_page(main))
    screenshot("fr-3-finish.png")

    def finish():
        press(main)  # "Fermer", with "Lancer Torvanel" ticked
        return None
    run_until_dialog_closed(finish)
    check(setup.wait(timeout=60) == 0, "the installer ends with 0")
finally:
    if setup.poll() is None:
        setup.kill()
check_installed()

print("== a silent install over it upgrades in place and keeps the profile")
with open(os.path.join(install, "torvanel-desktop.exe"), "wb") as f:
    f.write(b"an older version")
install_silently()
check_installed()
check(os.path.exists(marker), "the profile is untouched")

print("== an upgrade that cannot replace the program fails instead of passing for one")
# On Windows a running copy cannot be replaced; wine lets it be, so a folder in its place
# stands in for it.
program_path = os.path.join(install, "torvanel-desktop.exe")
os.remove(program_path)
os.mkdir(program_path)
result = run("wine", SETUP, "/S")
check(result.returncode == 2, f"the silent install ends with 2 ({result.returncode})")
os.rmdir(program_path)
install_silently()
check_installed()

print("== the Start-menu shortcut starts the installed program")
run_until_dialog_closed(lambda: subprocess.Popen(
    ["wine", "start", "/wait", "/unix", shortcut], stdin=subprocess.DEVNULL,
    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))

print("== an uninstall that cannot remove the program stops before removing anything")
os.remove(program_path)
os.mkdir(program_path)
# In place (_?=), so that its exit code is the uninstaller's own.
result = run("wine", os.path.join(install, "uninstall.exe"), "/S", f"_?={install_text}")
check(result.returncode == 2, f"the silent uninstall ends with 2 ({result.returncode})")
check(set(os.listdir(install)) == installed_files and os.path.exists(shortcut)
      and registry_values(UNINSTALL_KEY) is not None, "the files, shortcut and entry stay")
os.rmdir(program_path)
install_silently()
check_installed()

print("== a silent uninstall keeps what the user put in the folder")
notes = os.path.join(install, "notes.txt")
with open(notes, "w") as f:
    f.write("mine")
uninstall_silently()
check(os.listdir(install) == ["notes.txt"], f"only the user's file is left ({os.listdir(install)})")
check(not os.path.exists(shortcut), "the shortcut is gone")
os.remove(notes)
os.rmdir(install)

print("== English pages with a runtime registered: no notice; English for another language")
runtime_key = r"HKCU\Software\Microsoft\EdgeUpdate"
had_runtime_key = run("wine", "reg", "query", runtime_key).returncode == 0
run("wine", "reg", "add", runtime_key + r"\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}",
    "/v", "pv", "/t", "REG_SZ", "/d", "143.0.3650.58", "/f")


def no_notice_until_finish_page(window):
    if windows_named("^Torvanel Setup$"):
        sys.exit("FAIL: the runtime notice shows while the runtime is registered")
    return on_finish_page(window)


setup = subprocess.Popen(["wine", SETUP], env=english, stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
try:
    main = wait_for("the English installer", lambda: windows_named("^Torvanel Setup "))[0]
    press(main)  # "Install"
    wait_for("the last page", lambda: no_notice_until_finish_page(main))
    check(True, "no runtime notice while a runtime is registered for the user")
    screenshot("en-finish.png")

    def finish():
        press(main)  # "Finish", with "Run Torvanel" ticked
        return None
    run_until_dialog_closed(finish)
    check(setup.wait(timeout=60) == 0, "the installer ends with 0")
finally:
    if setup.poll() is None:
        setup.kill()
    if had_runtime_key:
        run("wine", "reg", "delete", runtime_key + r"\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}",
            "/f")
    else:
        run("wine", "reg", "delete", runtime_key, "/f")
check_installed()
uninstall_silently()

setup = subprocess.Popen(["wine", SETUP], env=dict(os.environ, LC_ALL="de_DE.UTF-8",
                                                   LANG="de_DE.UTF-8"),
                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
try:
    main = wait_for("the installer in German", lambda: windows_named("^Torvanel Setup "))[0]
    check(True, "a German user gets the English pages")
    press(main, "Escape")
    setup.wait(timeout=60)
finally:
    if setup.poll() is None:
        setup.kill()
check(not os.path.exists(install) and registry_values(UNINSTALL_KEY) is None,
      "cancelled: nothing installed")

print("== silent install, silent uninstall: nothing left, nothing else gone")
install_silently()
check_installed()
uninstall_silently()
after = (tree(local), tree(start_menu), uninstall_list())
# The user's programs folder is the system's, shared with other per-user programs.
created = [sorted(after[0] - before[0] - {"Programs"}), sorted(after[1] - before[1]),
           sorted(after[2] - before[2])]
check(created == [[], [], []], f"nothing the installer put there is left ({created})")
gone = [sorted(b - a) for b, a in zip(before, after)]
check(gone == [[], [], []], f"nothing else is gone, the profile included ({gone})")

if made_profile:
    shutil.rmtree(profile)
else:
    os.remove(marker)
