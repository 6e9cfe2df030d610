#include "platform/gtk/gtk_platform.h"

#include <algorithm>
#include <cstdio>

#include "platform/gtk/dmabuf_switch.h"
#include "platform/gtk/main_queue.h"
#include "platform/gtk/translations.h"
#include "platform/gtk/web_context.h"

namespace torvanel::platform {

std::unique_ptr<Platform> create_platform() {
    return std::make_unique<gtk::GtkPlatform>();
}

}  // namespace torvanel::platform

namespace torvanel::platform::gtk {
namespace {

LoopEvent::Kind kind_of(GdkEventType type) {
    switch (type) {
        case GDK_KEY_PRESS:
        case GDK_KEY_RELEASE:
            return LoopEvent::Kind::Key;
        case GDK_MOTION_NOTIFY:
        case GDK_BUTTON_PRESS:
        case GDK_2BUTTON_PRESS:
        case GDK_3BUTTON_PRESS:
        case GDK_BUTTON_RELEASE:
        case GDK_ENTER_NOTIFY:
        case GDK_LEAVE_NOTIFY:
            return LoopEvent::Kind::Pointer;
        case GDK_SCROLL:
            return LoopEvent::Kind::Scroll;
        case GDK_TOUCH_BEGIN:
        case GDK_TOUCH_UPDATE:
        case GDK_TOUCH_END:
        case GDK_TOUCH_CANCEL:
        case GDK_TOUCHPAD_SWIPE:
        case GDK_TOUCHPAD_PINCH:
            return LoopEvent::Kind::Touch;
        case GDK_FOCUS_CHANGE:
            return LoopEvent::Kind::Focus;
        case GDK_CONFIGURE:
        case GDK_DELETE:
        case GDK_DESTROY:
        case GDK_MAP:
        case GDK_UNMAP:
        case GDK_WINDOW_STATE:
            return LoopEvent::Kind::Window;
        default:
            return LoopEvent::Kind::Other;
    }
}

}  // namespace

GtkPlatform::~GtkPlatform() {
    m_windows.clear();
    // Letting go of the engine's contexts is what makes its helper processes write the profile.
    WebContext::release_all();
    m_application.reset();
}

Result<> GtkPlatform::run(const LoopOptions& options, EventLoopDelegate& delegate) {
    // The program name is the window class and the application id the desktop matches to the
    // program's desktop entry.
    g_set_prgname(options.application_id.c_str());
    g_set_application_name(options.application_name.c_str());
    bind_translations();
    switch_off_dmabuf_where_it_fails();
    if (!gtk_init_check(nullptr, nullptr)) {
        return make_error("cannot open a display");
    }
    // Set after GTK's start-up, which would otherwise capitalise it.
    gdk_set_program_class(options.application_id.c_str());
    if (register_instance(options.unique_id) == Instance::Another) {
        return {};
    }
    m_delegate = &delegate;
    gdk_event_handler_set(handle_event, this, nullptr);
    post([this] { m_delegate->on_ready(); });
    if (!m_quit_requested) {
        m_running = true;
        gtk_main();
        m_running = false;
    }
    gdk_event_handler_set([](GdkEvent* event, gpointer) { gtk_main_do_event(event); }, nullptr,
                          nullptr);
    m_delegate = nullptr;
    return {};
}

GtkPlatform::Instance GtkPlatform::register_instance(const std::string& unique_id) {
    if (unique_id.empty() || !g_application_id_is_valid(unique_id.c_str())) {
        return Instance::First;
    }
    m_application = GRef<GtkApplication>::adopt(
        gtk_application_new(unique_id.c_str(), G_APPLICATION_DEFAULT_FLAGS));
    auto* application = G_APPLICATION(m_application.get());
    GError* error = nullptr;
    if (!g_application_register(application, nullptr, &error)) {
        // No session bus: nothing can tell two instances apart, so this one runs as it is.
        std::fprintf(stderr, "running without the one-instance check: %s\n", error->message);
        g_error_free(error);
        return Instance::First;
    }
    if (g_application_get_is_remote(application) != FALSE) {
        g_application_activate(application);
        // The request must be on its way before this process ends.
        if (auto* bus = g_application_get_dbus_connection(application)) {
            g_dbus_connection_flush_sync(bus, nullptr, nullptr);
        }
        return Instance::Another;
    }
    g_signal_connect(application, "activate", G_CALLBACK(+[](GApplication*, gpointer self) {
                         for (auto& window : static_cast<GtkPlatform*>(self)->m_windows) {
                             window->raise();
                         }
                     }),
                     this);
    return Instance::First;
}

void GtkPlatform::handle_event(GdkEvent* event, gpointer self) {
    auto* platform = static_cast<GtkPlatform*>(self);
    if (GtkShellWebView::swallows(event)) {
        return;
    }
    if (platform->m_delegate != nullptr &&
        platform->m_delegate->on_event({kind_of(event->type)}) == EventDisposition::Consume) {
        return;
    }
    gtk_main_do_event(event);
}

void GtkPlatform::quit() {
    m_quit_requested = true;
    if (m_running && gtk_main_level() > 0) {
        gtk_main_quit();
    }
}

Result<Window*> GtkPlatform::create_window(const WindowOptions& options, WindowDelegate& delegate) {
    auto window = std::make_unique<GtkShellWindow>(options, delegate, [this](GtkShellWindow& gone) {
        // Freed after the destroy signal has run its course.
        post([this, gone = &gone] {
            std::erase_if(m_windows, [&](const auto& w) { return w.get() == gone; });
        });
    });
    if (m_application &&
        g_application_get_is_registered(G_APPLICATION(m_application.get())) != FALSE) {
        gtk_application_add_window(m_application.get(), window->gtk_window());
    }
    m_windows.push_back(std::move(window));
    return m_windows.back().get();
}

void GtkPlatform::post(std::function<void()> task) {
    post_to_main(std::move(task));
}

void GtkPlatform::post_delayed(std::chrono::milliseconds delay, std::function<void()> task) {
    auto* owned = new std::function<void()>(std::move(task));
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        owned, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace torvanel::platform::gtk
