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
    static gboolean on_click(GtkWidget*, GdkEvent*, gpointer self);
    static void on_probe_answered(GObject* view, GAsyncResult* result, gpointer self);
    static void on_response(GtkInfoBar*, gint response, gpointer self);
    void set_responsive(bool responsive);
    void show(UnresponsivePage::Bar bar);

    WebKitWebView* m_view;
    UnresponsivePage m_page;
    GtkWidget* m_bar;
    guint m_timer = 0;
    // A click's question to the page, while it is unanswered, and whether the page has been
    // found silent by it.
    GCancellable* m_probe = nullptr;
    guint m_probe_timer = 0;
    bool m_silent_to_probe = false;
    // Whether the page was last found answering, by the engine or by a click's question.
    bool m_answering = true;
};

}  // namespace torvanel::platform::gtk
