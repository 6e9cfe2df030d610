/*
 * Builds a GTK top-level window from its options, puts one web view into it and turns GTK's
 * signals into delegate calls. The constructor configures the window without showing it; a
 * successful create_web_view does that, if the options ask for a visible window. A close request
 * only reaches the delegate, while destroy() makes GTK emit "destroy", where on_destroy does the
 * teardown. The m_destroyed flag guards later calls, since the raw GTK pointer must not be used
 * after that.
 */
#include "platform/gtk/gtk_window.h"

#include <cmath>

#include "platform/gtk/desktop_style.h"

namespace torvanel::platform::gtk {
namespace {

// Rounds to the nearest whole pixel, halves away from zero, so 800.5 becomes 801.
gint pixels(double logical) {
    return static_cast<gint>(std::lround(logical));
}

void set_icon(GtkWindow* window, const WindowIcon& icon) {
    // Four bytes per pixel are needed: a 32 by 32 icon takes 4096. A shorter buffer is refused
    // because GTK would read past its end. The product is widened to size_t before multiplying.
    if (icon.width == 0 || icon.height == 0 ||
        icon.rgba.size() < std::size_t{icon.width} * icon.height * 4) {
        return;
    }
    // The pixels are compiled into the program, so the pixbuf may borrow them.
    auto* pixbuf = gdk_pixbuf_new_from_data(
        icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
        static_cast<int>(icon.height), static_cast<int>(icon.width * 4), nullptr, nullptr);
    gtk_window_set_icon(window, pixbuf);
    // The window holds its own reference to the pixbuf, so only the one from its creation is
    // dropped here.
    g_object_unref(pixbuf);
}

void set_size_limits(GtkWindow* window, const WindowOptions& options) {
    GdkGeometry geometry{};
    int hints = 0;
    // GTK takes both sides of a limit together, so a missing side gets a harmless value: a minimum
    // of 400 for the width alone becomes 400 by 0.
    if (options.min_width || options.min_height) {
        geometry.min_width = pixels(options.min_width.value_or(0));
        geometry.min_height = pixels(options.min_height.value_or(0));
        hints |= GDK_HINT_MIN_SIZE;
    }
    if (options.max_width || options.max_height) {
        // A zero here would be a real maximum, so the side without a limit gets G_MAXINT16
        // instead.
        geometry.max_width = options.max_width ? pixels(*options.max_width) : G_MAXINT16;
        geometry.max_height = options.max_height ? pixels(*options.max_height) : G_MAXINT16;
        hints |= GDK_HINT_MAX_SIZE;
    }
    if (hints != 0) {
        gtk_window_set_geometry_hints(window, nullptr, &geometry,
                                      static_cast<GdkWindowHints>(hints));
    }
}

void apply_theme(ThemePreference theme) {
    if (theme == ThemePreference::System) {
        return;
    }
    // The window's own choice wins over the desktop's.
    stop_following_desktop_style();
    // These settings are shared by the program's windows, so the last one built with an explicit
    // theme decides for the others too.
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                 theme == ThemePreference::Dark ? TRUE : FALSE, nullptr);
}

}  // namespace

GtkShellWindow::GtkShellWindow(const WindowOptions& options, WindowDelegate& delegate,
                               GoneCallback gone)
    : m_label(options.label),
      m_options(options),
      m_delegate(delegate),
      m_gone(std::move(gone)),
      m_window(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL))) {
    auto* window = m_window;
    gtk_window_set_title(window, options.title.c_str());
    gtk_window_set_default_size(window, pixels(options.width), pixels(options.height));
    set_size_limits(window, options);
    // A position counts only when both coordinates are given; with just one, the window is centred
    // if asked, or else left to the window manager.
    if (options.x && options.y) {
        gtk_window_move(window, pixels(*options.x), pixels(*options.y));
    } else if (options.center) {
        gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    }
    gtk_window_set_resizable(window, options.resizable ? TRUE : FALSE);
    gtk_window_set_decorated(window, options.decorations ? TRUE : FALSE);
    gtk_window_set_deletable(window, options.closable ? TRUE : FALSE);
    // Minimise and maximise buttons, the drop shadow and content protection are the window
    // manager's to draw or honour; GTK 3 has no switch for them on a plain window.
    gtk_window_set_keep_above(window, options.layer == WindowLayer::AlwaysOnTop ? TRUE : FALSE);
    gtk_window_set_keep_below(window, options.layer == WindowLayer::AlwaysOnBottom ? TRUE : FALSE);
    gtk_window_set_skip_taskbar_hint(window, options.skip_taskbar ? TRUE : FALSE);
    gtk_window_set_accept_focus(window, options.focusable ? TRUE : FALSE);
    gtk_window_set_focus_on_map(window, options.focus ? TRUE : FALSE);
    // The visual has to be chosen before the window is realized. Where the screen has no RGBA
    // visual the default one stays, and app-paintable keeps GTK from drawing the theme's
    // background.
    if (options.transparent) {
        auto* screen = gtk_widget_get_screen(GTK_WIDGET(window));
        if (auto* visual = gdk_screen_get_rgba_visual(screen)) {
            gtk_widget_set_visual(GTK_WIDGET(window), visual);
        }
        gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
    }
    apply_theme(options.theme);
    set_icon(window, options.icon);
    // GTK remembers both states for a window that is not yet shown and applies them when it
    // appears.
    if (options.maximized) {
        gtk_window_maximize(window);
    }
    if (options.fullscreen) {
        gtk_window_fullscreen(window);
    }
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), this);
}

// GTK emits "destroy" during this call, so on_destroy still finds the members alive, and the
// delegate and the gone callback run before the destructor ends.
GtkShellWindow::~GtkShellWindow() {
    destroy();
}

Result<WebView*> GtkShellWindow::create_web_view(const WebViewOptions& options,
                                                 WebViewDelegate& delegate) {
    // The pointer is not reset when the web view closes, so a window takes one web view in its
    // whole life.
    if (m_web_view) {
        return make_error("the window " + m_label + " already has a web view");
    }
    auto view = GtkShellWebView::create(m_window, m_label, options, delegate);
    if (!view) {
        return tl::unexpected(view.error());
    }
    m_web_view = std::move(*view);
    // A side without a minimum is passed as -1, not 0: a minimum width of 400 alone gives 400 and
    // -1.
    if (m_options.min_width || m_options.min_height) {
        // The window's own hints stay for a window whose page is gone.
        m_web_view->set_minimum_page_size(
            m_options.min_width ? pixels(*m_options.min_width) : -1,
            m_options.min_height ? pixels(*m_options.min_height) : -1);
    }
    present();
    return m_web_view.get();
}

void GtkShellWindow::present() {
    if (!m_options.visible || m_destroyed) {
        return;
    }
    // gtk_window_present also asks for the focus, so a window that should not take it is merely
    // shown.
    if (m_options.focus) {
        gtk_window_present(m_window);
    } else {
        gtk_widget_show(GTK_WIDGET(m_window));
    }
}

void GtkShellWindow::raise() {
    // Presenting a hidden window would show it, hence the visibility check.
    if (!m_destroyed && gtk_widget_get_visible(GTK_WIDGET(m_window))) {
        gtk_window_present(m_window);
    }
}

void GtkShellWindow::request_close() {
    if (!m_destroyed) {
        m_delegate.on_close_requested(*this);
    }
}

void GtkShellWindow::destroy() {
    if (!m_destroyed) {
        gtk_widget_destroy(GTK_WIDGET(m_window));
    }
}

gboolean GtkShellWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
    auto* window = static_cast<GtkShellWindow*>(self);
    window->m_delegate.on_close_requested(*window);
    // The core decides; GTK's own handling would destroy the window behind its back.
    return TRUE;
}

void GtkShellWindow::on_destroy(GtkWidget*, gpointer self) {
    auto* window = static_cast<GtkShellWindow*>(self);
    // GTK may emit "destroy" more than once; the delegate and the callback must hear of it once.
    if (window->m_destroyed) {
        return;
    }
    // Set before the calls below, so that a destroy() or present() made from them does nothing.
    // The gone callback comes last, and the window is not touched after it.
    window->m_destroyed = true;
    if (window->m_web_view) {
        window->m_web_view->close();
    }
    window->m_delegate.on_destroyed(*window);
    if (window->m_gone) {
        window->m_gone(*window);
    }
}

}  // namespace torvanel::platform::gtk
