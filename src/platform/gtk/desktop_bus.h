// What the program says to the desktop over the session bus: the name that lets a second
// start bring this window forward, and the session manager that tells it the session ends.
// Nothing here waits for the bus: every call is answered on the main loop when the answer
// comes, and a bus that never answers only leaves these features off. Main thread.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <string>

namespace torvanel::platform::gtk {

class DesktopBus {
public:
    struct Handlers {
        // A second start asked this one to come to the front.
        std::function<void()> activate;
        // The session ends (a logout): close the windows now.
        std::function<void()> end_session;
    };

    // Owns |application_id| on the session bus and registers with the session manager, both in
    // the background. |handlers| run on the main thread.
    DesktopBus(std::string application_id, Handlers handlers);
    DesktopBus(const DesktopBus&) = delete;
    DesktopBus& operator=(const DesktopBus&) = delete;
    ~DesktopBus();

    enum class HandOver { Done, Failed };
    // Asks the running instance that owns |application_id| to come to the front, waiting at
    // most |timeout| in a loop of its own; for a second start, which shows nothing meanwhile.
    [[nodiscard]] static HandOver activate_running_instance(const std::string& application_id,
                                                            std::chrono::milliseconds timeout);

private:
    static void on_bus(GObject*, GAsyncResult* result, gpointer self);
    static void on_registered(GObject*, GAsyncResult* result, gpointer self);
    static void on_client_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                 const gchar* signal, GVariant*, gpointer self);
    static void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar* method, GVariant*, GDBusMethodInvocation* invocation,
                               gpointer self);
    void register_with_session_manager();
    // Always yes: nothing here holds a logout back.
    void answer_session_manager();

    std::string m_id;
    std::string m_path;
    Handlers m_handlers;
    GCancellable* m_cancellable;
    GDBusConnection* m_bus = nullptr;
    guint m_owner = 0;
    guint m_objects[2] = {0, 0};
    std::string m_client;
    guint m_client_subscription = 0;
    bool m_session_ending = false;
};

}  // namespace torvanel::platform::gtk
