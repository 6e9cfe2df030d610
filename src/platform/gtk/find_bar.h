// The small find bar that Ctrl+F opens above a web view: Enter and Shift+Enter step to the next
// and previous match, Esc closes it. Main thread; owned by its web view.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace torvanel::platform::gtk {

class FindBar {
public:
    explicit FindBar(WebKitWebView* view);
    FindBar(const FindBar&) = delete;
    FindBar& operator=(const FindBar&) = delete;

    // The bar's widget, to be packed above the web view.
    [[nodiscard]] GtkWidget* widget() const { return m_bar; }
    void open();

private:
    static void on_search_changed(GtkSearchEntry* entry, gpointer self);
    static void on_next(GtkWidget*, gpointer self);
    static void on_previous(GtkWidget*, gpointer self);
    static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer self);
    static void on_search_mode(GObject*, GParamSpec*, gpointer self);

    WebKitWebView* m_view;
    GtkWidget* m_bar;
    GtkWidget* m_entry;
};

}  // namespace torvanel::platform::gtk
