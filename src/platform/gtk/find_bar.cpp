#include "platform/gtk/find_bar.h"

#include "platform/gtk/translations.h"

namespace torvanel::platform::gtk {
namespace {
constexpr guint find_options =
    WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;

// The search bar keeps its close button to itself; it is the bar's one button.
GtkWidget* button_in(GtkWidget* widget) {
    if (GTK_IS_BUTTON(widget)) {
        return widget;
    }
    GtkWidget* found = nullptr;
    if (GTK_IS_CONTAINER(widget)) {
        gtk_container_forall(
            GTK_CONTAINER(widget),
            [](GtkWidget* child, gpointer out) {
                auto** button = static_cast<GtkWidget**>(out);
                if (*button == nullptr) {
                    *button = button_in(child);
                }
            },
            &found);
    }
    return found;
}

}  // namespace

FindBar::FindBar(WebKitWebView* view)
    : m_view(view), m_bar(gtk_search_bar_new()), m_entry(gtk_search_entry_new()) {
    gtk_entry_set_width_chars(GTK_ENTRY(m_entry), 30);
    gtk_entry_set_placeholder_text(GTK_ENTRY(m_entry), tr("Find in page"));
    gtk_container_add(GTK_CONTAINER(m_bar), m_entry);
    gtk_search_bar_connect_entry(GTK_SEARCH_BAR(m_bar), GTK_ENTRY(m_entry));
    gtk_search_bar_set_show_close_button(GTK_SEARCH_BAR(m_bar), TRUE);
    // An icon alone, which GTK names nothing: say what it closes, to the eye and to a screen
    // reader.
    if (auto* close = button_in(m_bar)) {
        gtk_widget_set_tooltip_text(close, tr("Close the find bar"));
        atk_object_set_name(gtk_widget_get_accessible(close), tr("Close the find bar"));
    }
    gtk_widget_show(m_entry);
    g_signal_connect(m_entry, "search-changed", G_CALLBACK(on_search_changed), this);
    g_signal_connect(m_entry, "next-match", G_CALLBACK(on_next), this);
    g_signal_connect(m_entry, "previous-match", G_CALLBACK(on_previous), this);
    g_signal_connect(m_entry, "key-press-event", G_CALLBACK(on_key_press), this);
    g_signal_connect(m_bar, "notify::search-mode-enabled", G_CALLBACK(on_search_mode), this);
}

// The widget has to be visible before its search mode can reveal the entry, and the focus comes
// last. Calling this on an open bar just puts the focus back in the entry.
void FindBar::open() {
    gtk_widget_show(m_bar);
    gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(m_bar), TRUE);
    gtk_widget_grab_focus(m_entry);
}

void FindBar::on_search_changed(GtkSearchEntry* entry, gpointer self) {
    auto* bar = static_cast<FindBar*>(self);
    auto* finder = webkit_web_view_get_find_controller(bar->m_view);
    const char* text = gtk_entry_get_text(GTK_ENTRY(entry));
    if (text == nullptr || *text == '\0') {
        webkit_find_controller_search_finish(finder);
        return;
    }
    // G_MAXUINT puts no practical limit on the number of matches.
    webkit_find_controller_search(finder, text, find_options, G_MAXUINT);
}

void FindBar::on_next(GtkWidget*, gpointer self) {
    webkit_find_controller_search_next(
        webkit_web_view_get_find_controller(static_cast<FindBar*>(self)->m_view));
}

void FindBar::on_previous(GtkWidget*, gpointer self) {
    webkit_find_controller_search_previous(
        webkit_web_view_get_find_controller(static_cast<FindBar*>(self)->m_view));
}

gboolean FindBar::on_key_press(GtkWidget*, GdkEventKey* event, gpointer self) {
    // Esc is handled here rather than left to the search bar, so the bar is closed and the
    // keys are the page's again before the next key event is read.
    if (event->keyval == GDK_KEY_Escape) {
        // This changes the search-mode property, so on_search_mode() does the clean-up here too.
        gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(static_cast<FindBar*>(self)->m_bar), FALSE);
        return TRUE;
    }
    if (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter) {
        if ((event->state & GDK_SHIFT_MASK) != 0) {
            // The handlers ignore their widget argument, so null will do.
            on_previous(nullptr, self);
        } else {
            on_next(nullptr, self);
        }
        return TRUE;
    }
    // Other keys go on to the entry as text or editing keys.
    return FALSE;
}

void FindBar::on_search_mode(GObject*, GParamSpec*, gpointer self) {
    auto* bar = static_cast<FindBar*>(self);
    // The notification also comes on opening, when there is nothing to clear.
    if (!gtk_search_bar_get_search_mode(GTK_SEARCH_BAR(bar->m_bar))) {
        // Esc or the close button: clear the highlights and give the keys back to the page.
        webkit_find_controller_search_finish(webkit_web_view_get_find_controller(bar->m_view));
        gtk_widget_grab_focus(GTK_WIDGET(bar->m_view));
    }
}

}  // namespace torvanel::platform::gtk
