#include "platform/gtk/gtk_platform.h"

#include <glib-unix.h>

#include <algorithm>
#include <csignal>

#include "platform/gtk/desktop_style.h"
#include "platform/gtk/engine_switches.h"
#include "platform/gtk/main_queue.h"
#include "platform/gtk/network_watch.h"
#include "platform/gtk/profile_lock.h"
#include "platform/gtk/translations.h"
#include "platform/gtk/web_context.h"
#include "util/log.h"

namespace torvanel::platform {

std::unique_ptr<Platform> create_platform() {
    return std::make_unique<gtk::GtkPlatform>();
}

}  // namespace torvanel::platform

namespace torvanel::platform::gtk {
namespace {

// Several GDK types fold into one kind: a double click's GDK_2BUTTON_PRESS is Pointer, just like
// the plain presses around it. Types not listed, such as GDK_EXPOSE, become Other and are still
// offered to the delegate.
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

// A second start on a profile whose program could not be reached: say so, in a dialog, since
// a program started from the desktop's menu has no terminal to say it in.
void tell_already_open() {
    log_line(
        "Torvanel is already open on this profile and could not be brought "
        "to the front; this start ends");
    auto* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO,
                                          GTK_BUTTONS_CLOSE, "%s", tr("Torvanel is already open"));
    gtk_message_dialog_format_secondary_text(
        GTK_MESSAGE_DIALOG(dialog), "%s",
        tr("Its window could not be brought to the front. Use that window, or close it before "
           "starting Torvanel again."));
    gtk_window_set_title(GTK_WINDOW(dialog), "Torvanel");
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

std::string profile_folder(const std::string& id) {
    gchar* path = g_build_filename(g_get_user_data_dir(), id.c_str(), nullptr);
    std::string folder(path);
    g_free(path);
    return folder;
}

}  // namespace

GtkPlatform::~GtkPlatform() {
    m_windows.clear();
    // Letting go of the engine's contexts is what makes its helper processes write the profile.
    WebContext::release_all();
    m_bus.reset();
    m_application.reset();
    // Held until the process is gone: the engine's helpers may still be writing.
    (void)m_profile_lock.release();
}

Result<> GtkPlatform::run(const LoopOptions& options, EventLoopDelegate& delegate) {
    // The program name is the window class and the application id the desktop matches to the
    // program's desktop entry.
    g_set_prgname(options.application_id.c_str());
    g_set_application_name(options.application_name.c_str());
    bind_translations();
    switch_off_dmabuf_where_it_fails();
    paint_on_the_cpu_without_a_gpu();
    if (!gtk_init_check(nullptr, nullptr)) {
        return make_error("cannot open a display");
    }
    // Set after GTK's start-up, which would otherwise capitalise it.
    gdk_set_program_class(options.application_id.c_str());
    if (register_instance(options.unique_id) == Instance::Another) {
        return {};
    }
    m_delegate = &delegate;
    // A logout, `kill` or Ctrl+C closes the window as its close button does, so the page is
    // saved and every plug-in hears of the exit.
    std::vector<guint> signal_sources;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        signal_sources.push_back(g_unix_signal_add(
            signal,
            [](gpointer self) -> gboolean {
                static_cast<GtkPlatform*>(self)->end();
                return G_SOURCE_CONTINUE;
            },
            this));
    }
    // In the background: the answer comes when the desktop gives it.
    follow_desktop_style();
    watch_network();
    gdk_event_handler_set(handle_event, this, nullptr);
    post([this] { m_delegate->on_ready(); });
    if (!m_quit_requested) {
        m_running = true;
        gtk_main();
        m_running = false;
    }
    // Once the loop has ended a signal ends the program at once again (GLib restores the
    // default), as a second Ctrl+C should.
    for (auto source : signal_sources) {
        g_source_remove(source);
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
    // The profile decides, at once and with or without a bus: a second process on it would
    // wipe what the first one stores.
    m_profile_lock = std::make_unique<ProfileLock>(ProfileLock::take(profile_folder(unique_id)));
    if (m_profile_lock->state() == ProfileLock::State::Taken) {
        // A bus that does not answer within 2 s counts as none.
        if (DesktopBus::activate_running_instance(unique_id, std::chrono::seconds(2)) ==
            DesktopBus::HandOver::Failed) {
            tell_already_open();
        }
        return Instance::Another;
    }
    // Never registered: GApplication's registration waits on the bus and on the desktop's
    // services before the window exists. It stays the default application, whose id the
    // engine gives notifications; the bus name is the shell's own, taken in the background.
    m_application = GRef<GtkApplication>::adopt(
        gtk_application_new(unique_id.c_str(), G_APPLICATION_DEFAULT_FLAGS));
    m_bus = std::make_unique<DesktopBus>(
        unique_id, DesktopBus::Handlers{.activate =
                                            [this] {
                                                for (auto& window : m_windows) {
                                                    window->raise();
                                                }
                                            },
                                        .end_session = [this] { end(); }});
    return Instance::First;
}

void GtkPlatform::end() {
    // Copied: a close takes the window out of the list.
    std::vector<GtkShellWindow*> windows;
    for (auto& window : m_windows) {
        windows.push_back(window.get());
    }
    for (auto* window : windows) {
        window->request_close();
    }
    // The core may keep a window on a close; an end of the session ends the loop regardless.
    quit();
}

void GtkPlatform::handle_event(GdkEvent* event, gpointer self) {
    auto* platform = static_cast<GtkPlatform*>(self);
    // Asked before the delegate, so a swallowed pinch is not reported to it either.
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
    m_windows.push_back(std::move(window));
    return m_windows.back().get();
}

void GtkPlatform::post(std::function<void()> task) {
    post_to_main(std::move(task));
}

void GtkPlatform::post_delayed(std::chrono::milliseconds delay, std::function<void()> task) {
    // The heap copy belongs to the timeout source: its destroy callback deletes it after the
    // single run, or if the source is removed before firing.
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
