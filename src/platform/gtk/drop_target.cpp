/*
 * Turns GTK drag signals on a widget into file drag events with paths and a position. on_motion()
 * and on_drop() both request the URI list, since the paths come only with the data; on_data() then
 * reports Enter or Drop depending on dropping, while further motions of the same drag report Over
 * directly. One DropState, stored on the widget and passed to the handlers, ties the steps
 * together. It is freed with the widget or by remove_drop_target().
 */
#include "platform/gtk/drop_target.h"

#include <string>
#include <vector>

namespace torvanel::platform::gtk {
namespace {

constexpr char state_key[] = "torvanel-drop-target";

struct DropState {
    std::function<void(const DragDropEvent&)> report;
    GdkDragContext* inside = nullptr;  // the files drag over the widget now
    bool dropping = false;
    // Last position from a motion or drop; on_data() reports this and ignores the coordinates it
    // is given.
    double x = 0, y = 0;
};

GdkAtom uri_list() {
    return gdk_atom_intern_static_string("text/uri-list");
}

bool carries_files(GdkDragContext* context) {
    for (auto* t = gdk_drag_context_list_targets(context); t != nullptr; t = t->next) {
        if (GDK_POINTER_TO_ATOM(t->data) == uri_list()) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> paths_of(GtkSelectionData* data) {
    std::vector<std::string> paths;
    gchar** uris = gtk_selection_data_get_uris(data);
    for (auto** uri = uris; uris != nullptr && *uri != nullptr; ++uri) {
        if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
            paths.emplace_back(path);
            g_free(path);
        }
    }
    g_strfreev(uris);
    return paths;
}

gboolean on_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                   gpointer data) {
    auto* state = static_cast<DropState*>(data);
    if (!carries_files(context)) {
        return FALSE;
    }
    state->x = x;
    state->y = y;
    if (state->inside != context) {
        // Enter carries the paths, which only the data request gives.
        state->inside = context;
        gtk_drag_get_data(widget, context, uri_list(), time);
    } else {
        state->report({DragDropEvent::Kind::Over, {}, state->x, state->y});
    }
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    return TRUE;
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                 gpointer data) {
    auto* state = static_cast<DropState*>(data);
    if (!carries_files(context)) {
        return FALSE;
    }
    state->dropping = true;
    state->x = x;
    state->y = y;
    gtk_drag_get_data(widget, context, uri_list(), time);
    return TRUE;
}

void on_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection,
             guint, guint time, gpointer data) {
    auto* state = static_cast<DropState*>(data);
    // Data that belongs to another target or drag is left to the widget's other handlers.
    if (gtk_selection_data_get_target(selection) != uri_list() || state->inside != context) {
        return;
    }
    // The data was asked for by us, not by the engine, which must not see it.
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    auto paths = paths_of(selection);
    if (state->dropping) {
        // Both are reset before the report, so a leave still waiting in the loop finds no drag
        // inside and stays silent.
        state->dropping = false;
        state->inside = nullptr;
        state->report({DragDropEvent::Kind::Drop, std::move(paths), state->x, state->y});
        // Success without deletion at the source, to match the copy action offered in on_motion().
        gtk_drag_finish(context, TRUE, FALSE, time);
    } else {
        state->report({DragDropEvent::Kind::Enter, std::move(paths), state->x, state->y});
    }
}

// inside is not cleared right here: if a drop follows, on_data() still needs it to recognise the
// drag's data.
void on_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer data) {
    auto* state = static_cast<DropState*>(data);
    if (state->inside != context) {
        return;
    }
    g_signal_stop_emission_by_name(widget, "drag-leave");
    // GTK sends a leave just before every drop; only a leave without a drop is reported.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer w) -> gboolean {
            // The widget is kept alive by the reference taken for this callback, but its state may
            // be gone, so it is looked up again instead of being passed in.
            auto* s = static_cast<DropState*>(g_object_get_data(G_OBJECT(w), state_key));
            if (s != nullptr && !s->dropping && s->inside != nullptr) {
                s->inside = nullptr;
                s->report({DragDropEvent::Kind::Leave, {}, 0, 0});
            }
            return G_SOURCE_REMOVE;
        },
        g_object_ref(widget), g_object_unref);
}

}  // namespace

void install_drop_target(GtkWidget* widget, std::function<void(const DragDropEvent&)> report) {
    auto* state = new DropState{std::move(report)};
    g_object_set_data_full(G_OBJECT(widget), state_key, state,
                           [](gpointer p) { delete static_cast<DropState*>(p); });
    gtk_drag_dest_add_uri_targets(widget);
    g_signal_connect(widget, "drag-motion", G_CALLBACK(on_motion), state);
    g_signal_connect(widget, "drag-drop", G_CALLBACK(on_drop), state);
    g_signal_connect(widget, "drag-data-received", G_CALLBACK(on_data), state);
    g_signal_connect(widget, "drag-leave", G_CALLBACK(on_leave), state);
}

void remove_drop_target(GtkWidget* widget) {
    auto* state = g_object_get_data(G_OBJECT(widget), state_key);
    if (state == nullptr) {
        return;
    }
    // The handlers go first, as they hold the bare state pointer.
    g_signal_handlers_disconnect_by_data(widget, state);
    // Frees the state, which the leave report waiting in the loop looks for by this key.
    g_object_set_data(G_OBJECT(widget), state_key, nullptr);
}

}  // namespace torvanel::platform::gtk
