"""Stand-ins for desktop services on the session's bus, run with the system's python3
(python3-gi) by the harness. Each records what it is asked as JSON lines in OUTPUT_FILE (the
first is {"ready": true}, once its name is owned) and acts on SIGUSR1.

  desktop_stand_in.py portal OUTPUT_FILE VALUE_FILE
      The settings portal: org.freedesktop.appearance color-scheme is the number in
      VALUE_FILE; SIGUSR1 reads it again and signals SettingChanged.
  desktop_stand_in.py session-manager OUTPUT_FILE
      GNOME's session manager: records RegisterClient and EndSessionResponse; SIGUSR1 ends the
      session (QueryEndSession, then EndSession, to every client).
"""

import json
import signal
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

PORTAL = """
<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read">
      <arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="v" direction="out"/>
    </method>
    <method name="ReadOne">
      <arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="v" direction="out"/>
    </method>
    <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
"""

SESSION_MANAGER = """
<node>
  <interface name="org.gnome.SessionManager">
    <method name="RegisterClient">
      <arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="o" direction="out"/>
    </method>
    <method name="UnregisterClient"><arg type="o" direction="in"/></method>
  </interface>
  <interface name="org.gnome.SessionManager.ClientPrivate">
    <method name="EndSessionResponse">
      <arg type="b" direction="in"/><arg type="s" direction="in"/>
    </method>
    <signal name="QueryEndSession"><arg type="u"/></signal>
    <signal name="EndSession"><arg type="u"/></signal>
  </interface>
</node>
"""


def main():
    role, output = sys.argv[1], sys.argv[2]
    connection = [None]

    def record(**entry):
        with open(output, "a") as f:
            f.write(json.dumps(entry) + "\n")

    if role == "portal":
        value_file = sys.argv[3]
        name, xml = "org.freedesktop.portal.Desktop", PORTAL

        def value():
            with open(value_file) as f:
                return GLib.Variant("u", int(f.read().strip()))

        def on_call(conn, sender, path, interface, method, params, invocation):
            space, key = params.unpack()
            record(method=method, key=f"{space} {key}")
            if (space, key) != ("org.freedesktop.appearance", "color-scheme"):
                invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound",
                                             "Requested setting not found")
            elif method == "Read":
                invocation.return_value(GLib.Variant("(v)", (GLib.Variant("v", value()),)))
            else:
                invocation.return_value(GLib.Variant("(v)", (value(),)))

        def on_property(conn, sender, path, interface, prop):
            return GLib.Variant("u", 1)

        def on_signal():
            connection[0].emit_signal(None, "/org/freedesktop/portal/desktop",
                                      "org.freedesktop.portal.Settings", "SettingChanged",
                                      GLib.Variant("(ssv)", ("org.freedesktop.appearance",
                                                             "color-scheme", value())))
            record(signalled=True)
            return GLib.SOURCE_CONTINUE

        def export(conn, node):
            conn.register_object("/org/freedesktop/portal/desktop", node.interfaces[0],
                                 on_call, on_property, None)
    else:
        name, xml = "org.gnome.SessionManager", SESSION_MANAGER
        clients = []

        def on_call(conn, sender, path, interface, method, params, invocation):
            record(method=method, args=list(params.unpack()))
            if method == "RegisterClient":
                client = f"/org/gnome/SessionManager/Client{len(clients) + 1}"
                clients.append((sender, client))
                conn.register_object(client, node.interfaces[1], on_call, None, None)
                invocation.return_value(GLib.Variant("(o)", (client,)))
            else:
                invocation.return_value(None)

        def on_signal():
            for sender, client in clients:
                for member in ("QueryEndSession", "EndSession"):
                    connection[0].emit_signal(sender, client,
                                              "org.gnome.SessionManager.ClientPrivate", member,
                                              GLib.Variant("(u)", (0,)))
            record(signalled=True)
            return GLib.SOURCE_CONTINUE

        def export(conn, node):
            conn.register_object("/org/gnome/SessionManager", node.interfaces[0], on_call,
                                 None, None)

    node = Gio.DBusNodeInfo.new_for_xml(xml)

    def on_bus(conn, _):
        connection[0] = conn
        export(conn, node)

    Gio.bus_own_name(Gio.BusType.SESSION, name, Gio.BusNameOwnerFlags.NONE, on_bus,
                     lambda conn, _: record(ready=True), None)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, on_signal)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
