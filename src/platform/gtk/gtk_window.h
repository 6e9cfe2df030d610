// A GTK top-level window holding one web view. Main thread; owned by the platform.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/gtk/gtk_web_view.h"
#include "platform/window.h"

namespace torvanel::platform::gtk {

class GtkShellWindow final : public Window {
public:
    using GoneCallback = std::function<void(GtkShellWindow&)>;

    // |gone| runs once the window is destroyed, after the delegate has heard of it.
    GtkShellWindow(const WindowOptions& options, WindowDelegate& delegate, GoneCallback gone);
    GtkShellWindow(const GtkShellWindow&) = delete;
    GtkShellWindow& operator=(const GtkShellWindow&) = delete;
    ~GtkShellWindow() override;

    [[nodiscard]] const std::string& label() const override { return m_label; }
    [[nodiscard]] Result<WebView*> create_web_view(const WebViewOptions& options,
                                                   WebViewDelegate& delegate) override;
    void destroy() override;

    // Shows the window as its options ask, once its content is in place.
    void present();
    // Brings a shown window to the front, as a second start of the program asks.
    void raise();
    // Asks the core to close the window, as its close button does.
    void request_close();
    [[nodiscard]] GtkWindow* gtk_window() const { return m_window; }

private:
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);

    std::string m_label;
    WindowOptions m_options;
    WindowDelegate& m_delegate;
    GoneCallback m_gone;
    GtkWindow* m_window;
    std::unique_ptr<GtkShellWebView> m_web_view;
    bool m_destroyed = false;
};

}  // namespace torvanel::platform::gtk
