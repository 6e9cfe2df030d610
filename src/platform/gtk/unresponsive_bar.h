// The slim bar above a web view whose web process has stopped answering: "Wait" gives the page
// more time, "Reload" ends the stuck process, and the crash recovery brings the page back. It
// goes away by itself when the page answers again. Main thread; owned by its web view.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/unresponsive_page.h"

namespace torvanel::platform::gtk {

class UnresponsiveBar {
public:
    // Watches |view|, which must outlive the bar.
    explicit UnresponsiveBar(WebKitWebView* view);
    UnresponsiveBar(const UnresponsiveBar&) = delete;
    UnresponsiveBar& operator=(const UnresponsiveBar&) = delete;
    ~UnresponsiveBar();

    // The bar's widget, to be packed above the web view; hidden while the page answers.
    [[nodiscard]] GtkWidget* widget() const { return m_bar; }

private:
    static void on_responsive_changed(WebKitWebView* view, GParamSpec*, gpointer self);
    static void on_response(GtkInfoBar*, gint response, gpointer self);
    void show(UnresponsivePage::Bar bar);

    WebKitWebView* m_view;
    UnresponsivePage m_page;
    GtkWidget* m_bar;
    guint m_timer = 0;
};

}  // namespace torvanel::platform::gtk
