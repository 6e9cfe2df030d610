"""Reads or presses the accessible widgets of one process, through AT-SPI.

Run by the harness (torvanel_e2e.py) with the system's python3 inside a session that has a
bus; needs python3-gi and gir1.2-atspi-2.0, which is why it is a script of its own and not
part of the standard-library-only harness.

  a11y_tree.py dump PID          JSON list of {"role", "name", "showing"}, in tree order
  a11y_tree.py press PID NAME    presses the button whose accessible name is NAME
"""

import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402


def applications(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            yield app


def walk(node):
    try:
        role, name = node.get_role_name(), node.get_name() or ""
        showing = node.get_state_set().contains(Atspi.StateType.SHOWING)
        count = node.get_child_count()
    except GLib.GError:
        # Destroyed while the tree was read (the download bar's widgets come and go), or served
        # by a web process that does not answer (a page stuck in a loop): AT-SPI answers with an
        # error, and what hangs below is skipped. Callers poll until what they wait for shows.
        return
    yield node, role, name, showing
    # The page's own tree lives in the engine's process and is not the host's to read.
    if role.startswith("document"):
        return
    for i in range(count):
        try:
            child = node.get_child_at_index(i)
        except GLib.GError:
            continue
        if child is not None:
            yield from walk(child)


def nodes(pid):
    for app in applications(pid):
        yield from walk(app)


def main():
    command, pid = sys.argv[1], int(sys.argv[2])
    if command == "dump":
        out = [{"role": role, "name": name, "showing": showing}
               for _, role, name, showing in nodes(pid)]
        print(json.dumps(out))
    elif command == "press":
        name = sys.argv[3]
        for node, role, node_name, _ in nodes(pid):
            if role == "push button" and node_name == name:
                action = node.get_action_iface()
                if action is not None and action.do_action(0):
                    return
        sys.exit(f"no button named {name!r}")
    else:
        sys.exit(f"unknown command {command}")


if __name__ == "__main__":
    main()
