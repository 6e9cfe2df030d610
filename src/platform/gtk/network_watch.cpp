#include "platform/gtk/network_watch.h"

#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/gtk/main_queue.h"
#include "util/log.h"

namespace torvanel::platform::gtk {
namespace {

struct Watch {
    bool started = false;
    GNetworkMonitor* monitor = nullptr;
    std::vector<std::function<void(GNetworkMonitor*)>> waiting;
};

Watch& watch() {
    static Watch state;
    return state;
}

void make_monitor() {
    auto& state = watch();
    state.monitor = g_network_monitor_get_default();
    for (auto& ready : std::exchange(state.waiting, {})) {
        ready(state.monitor);
    }
}

// GIO's own rule for taking the portal's monitor: asked to, or inside a sandbox.
bool monitor_uses_portal() {
    const char* asked = std::getenv("GTK_USE_PORTAL");
    return (asked != nullptr && asked[0] == '1') ||
           g_file_test("/.flatpak-info", G_FILE_TEST_EXISTS) != FALSE ||
           std::getenv("SNAP") != nullptr;
}

void on_portal_answer(GObject* bus, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    if (answer != nullptr) {
        g_variant_unref(answer);
    } else if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
        // It would wait as long again inside GIO, under its lock.
        log_line(
            "the desktop portal does not answer: running without the network "
            "monitor");
        g_error_free(error);
        return;
    } else {
        // Any other answer is quick to get again: GIO's monitor then does without the portal.
        g_error_free(error);
    }
    make_monitor();
}

void on_bus(GObject*, GAsyncResult* result, gpointer) {
    GDBusConnection* bus = g_bus_get_finish(result, nullptr);
    if (bus == nullptr) {
        make_monitor();
        return;
    }
    // Starts the portal if it is installed, and says when it is there.
    g_dbus_connection_call(bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                           "org.freedesktop.DBus.Peer", "Ping", nullptr, nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_portal_answer, nullptr);
    g_object_unref(bus);
}

}  // namespace

void watch_network() {
    auto& state = watch();
    if (state.started) {
        return;
    }
    state.started = true;
    if (monitor_uses_portal()) {
        g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, nullptr);
    } else {
        // NetworkManager's answer, on the system bus, is quick; after the first load has
        // started all the same.
        post_to_main(make_monitor);
    }
}

void with_network_monitor(std::function<void(GNetworkMonitor*)> ready) {
    auto& state = watch();
    if (state.monitor != nullptr) {
        ready(state.monitor);
        return;
    }
    state.waiting.push_back(std::move(ready));
}

GNetworkMonitor* network_monitor_if_ready() {
    return watch().monitor;
}

}  // namespace torvanel::platform::gtk
