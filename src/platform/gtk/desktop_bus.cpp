#include "platform/gtk/desktop_bus.h"

#include <cstdlib>

#include "util/log.h"

namespace torvanel::platform::gtk {
namespace {

constexpr char session_manager[] = "org.gnome.SessionManager";
constexpr char client_interface[] = "org.gnome.SessionManager.ClientPrivate";

// The interfaces a second start calls: the desktop's own, and the one older versions of this
// program (GApplication) call.
constexpr char application_xml[] =
    "<node>"
    "<interface name='org.freedesktop.Application'>"
    "<method name='Activate'><arg type='a{sv}' name='platform_data' direction='in'/></method>"
    "</interface>"
    "<interface name='org.gtk.Application'>"
    "<method name='Activate'><arg type='a{sv}' name='platform_data' direction='in'/></method>"
    "</interface>"
    "</node>";

// GApplication's rule, so the desktop finds the object where it looks for it.
std::string object_path_of(const std::string& id) {
    std::string path = "/";
    for (char c : id) {
        path += c == '.' ? '/' : c == '-' ? '_' : c;
    }
    return path;
}

bool cancelled(const GError* error) {
    return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

GVariant* platform_data() {
    GVariantBuilder data;
    g_variant_builder_init(&data, G_VARIANT_TYPE("a{sv}"));
    // Lets the window manager hand the focus over with the user's click on the launcher.
    if (const char* startup = std::getenv("DESKTOP_STARTUP_ID")) {
        g_variant_builder_add(&data, "{sv}", "desktop-startup-id", g_variant_new_string(startup));
    }
    return g_variant_new("(a{sv})", &data);
}

}  // namespace

DesktopBus::DesktopBus(std::string application_id, Handlers handlers)
    : m_id(std::move(application_id)),
      m_path(object_path_of(m_id)),
      m_handlers(std::move(handlers)),
      m_cancellable(g_cancellable_new()) {
    g_bus_get(G_BUS_TYPE_SESSION, m_cancellable, on_bus, this);
}

DesktopBus::~DesktopBus() {
    g_cancellable_cancel(m_cancellable);
    g_object_unref(m_cancellable);
    if (m_bus == nullptr) {
        return;
    }
    if (m_client_subscription != 0) {
        g_dbus_connection_signal_unsubscribe(m_bus, m_client_subscription);
    }
    if (!m_client.empty() && !m_session_ending) {
        g_dbus_connection_call(m_bus, session_manager, "/org/gnome/SessionManager", session_manager,
                               "UnregisterClient", g_variant_new("(o)", m_client.c_str()), nullptr,
                               G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
    }
    if (m_owner != 0) {
        g_bus_unown_name(m_owner);
    }
    for (auto id : m_objects) {
        if (id != 0) {
            g_dbus_connection_unregister_object(m_bus, id);
        }
    }
    // Only the writes: the next start finds the name free without waiting for an answer.
    g_dbus_connection_flush_sync(m_bus, nullptr, nullptr);
    g_object_unref(m_bus);
}

void DesktopBus::on_bus(GObject*, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    if (bus == nullptr) {
        if (!cancelled(error)) {
            // No session bus: nothing can reach this instance, and the profile lock alone
            // keeps a second process off the profile.
            log_line("running without the session bus: %s", error->message);
        }
        g_error_free(error);
        return;
    }
    auto* self = static_cast<DesktopBus*>(data);
    self->m_bus = bus;
    // The bus going away must not end the program.
    g_dbus_connection_set_exit_on_close(bus, FALSE);

    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(application_xml, nullptr);
    static const GDBusInterfaceVTable vtable{on_method_call, nullptr, nullptr, {}};
    for (int i = 0; i < 2; ++i) {
        self->m_objects[i] = g_dbus_connection_register_object(
            bus, self->m_path.c_str(), node->interfaces[i], &vtable, self, nullptr, nullptr);
    }
    // Not queued: an instance of another profile may hold the name, and this one then runs
    // unreachable rather than take over later.
    self->m_owner =
        g_bus_own_name_on_connection(bus, self->m_id.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                                     nullptr, nullptr, nullptr, nullptr);
    self->register_with_session_manager();
}

void DesktopBus::on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                const gchar* method, GVariant*, GDBusMethodInvocation* invocation,
                                gpointer data) {
    auto* self = static_cast<DesktopBus*>(data);
    if (g_strcmp0(method, "Activate") == 0) {
        self->m_handlers.activate();
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

void DesktopBus::register_with_session_manager() {
    // What the session manager gave the program when it started it again at log-in; children
    // must not reuse it.
    const char* startup = std::getenv("DESKTOP_AUTOSTART_ID");
    std::string startup_id = startup != nullptr ? startup : "";
    g_unsetenv("DESKTOP_AUTOSTART_ID");
    // Never started for this call: a session without one has nothing to tell.
    g_dbus_connection_call(
        m_bus, session_manager, "/org/gnome/SessionManager", session_manager, "RegisterClient",
        g_variant_new("(ss)", m_id.c_str(), startup_id.c_str()), G_VARIANT_TYPE("(o)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, m_cancellable, on_registered, this);
}

void DesktopBus::on_registered(GObject* bus, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    if (answer == nullptr) {
        g_error_free(error);
        return;
    }
    auto* self = static_cast<DesktopBus*>(data);
    const char* client = nullptr;
    g_variant_get(answer, "(&o)", &client);
    self->m_client = client;
    g_variant_unref(answer);
    self->m_client_subscription = g_dbus_connection_signal_subscribe(
        self->m_bus, session_manager, client_interface, nullptr, self->m_client.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, on_client_signal, self, nullptr);
}

void DesktopBus::on_client_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                  const gchar* signal, GVariant*, gpointer data) {
    auto* self = static_cast<DesktopBus*>(data);
    if (g_strcmp0(signal, "QueryEndSession") == 0) {
        // Nothing here can hold a logout back: a page cannot refuse the window's close.
        self->answer_session_manager();
    } else if (g_strcmp0(signal, "EndSession") == 0) {
        self->m_session_ending = true;
        self->m_handlers.end_session();
        self->answer_session_manager();
    } else if (g_strcmp0(signal, "Stop") == 0) {
        self->m_session_ending = true;
        self->m_handlers.end_session();
    }
}

void DesktopBus::answer_session_manager() {
    g_dbus_connection_call(m_bus, session_manager, m_client.c_str(), client_interface,
                           "EndSessionResponse", g_variant_new("(bs)", TRUE, ""), nullptr,
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
}

DesktopBus::HandOver DesktopBus::activate_running_instance(const std::string& application_id,
                                                           std::chrono::milliseconds timeout) {
    struct Wait {
        std::string id, path;
        GCancellable* cancellable = g_cancellable_new();
        int pending = 1;
        HandOver result = HandOver::Failed;
    } wait{application_id, object_path_of(application_id)};
    // A context of its own: nothing else of the program runs while this start decides.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);

    auto on_activated = +[](GObject* bus, GAsyncResult* result, gpointer data) {
        auto* w = static_cast<Wait*>(data);
        if (GVariant* answer =
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr)) {
            w->result = HandOver::Done;
            g_variant_unref(answer);
        }
        --w->pending;
    };
    struct Connected {
        Wait* wait;
        GAsyncReadyCallback next;
    } connected{&wait, on_activated};
    g_bus_get(
        G_BUS_TYPE_SESSION, wait.cancellable,
        +[](GObject*, GAsyncResult* result, gpointer data) {
            auto* c = static_cast<Connected*>(data);
            GDBusConnection* bus = g_bus_get_finish(result, nullptr);
            if (bus != nullptr) {
                ++c->wait->pending;
                g_dbus_connection_call(bus, c->wait->id.c_str(), c->wait->path.c_str(),
                                       "org.freedesktop.Application", "Activate", platform_data(),
                                       nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1,
                                       c->wait->cancellable, c->next, c->wait);
                g_object_unref(bus);
            }
            --c->wait->pending;
        },
        &connected);

    GSource* timer = g_timeout_source_new(static_cast<guint>(timeout.count()));
    g_source_set_callback(
        timer,
        +[](gpointer data) -> gboolean {
            g_cancellable_cancel(static_cast<GCancellable*>(data));
            return G_SOURCE_REMOVE;
        },
        wait.cancellable, nullptr);
    g_source_attach(timer, context);
    // Cancelled calls still report, so every callback has run when this ends.
    while (wait.pending > 0) {
        g_main_context_iteration(context, TRUE);
    }
    g_source_destroy(timer);
    g_source_unref(timer);
    g_object_unref(wait.cancellable);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return wait.result;
}

}  // namespace torvanel::platform::gtk
