/*
 * Keeps one row of widgets for each tracked download and offers to open what was saved. track()
 * connects the download's signals with the row as their data: the destination gives the path,
 * progress fills the row, and failure or finish settles its state. Once no row is running, ended()
 * starts a countdown to clear(), which the close button also calls. The signals carry bare Row
 * pointers, so a row has to be disconnected from its download before it is freed.
 */
#include "platform/gtk/download_bar.h"

#include <optional>

#include "platform/download_name.h"
#include "platform/gtk/translations.h"
#include "util/log.h"

namespace torvanel::platform::gtk {
namespace {

// Key under which a web view carries the address of its bar, so of() can find the bar from the
// view alone.
constexpr char bar_key[] = "torvanel-download-bar";
// Key under which a download carries a reason of our own, which on_failed prefers to the engine's
// message.
constexpr char failure_key[] = "torvanel-download-failure";
// How long the bar stays once nothing is running.
constexpr guint hide_after_seconds = 10;

// The URI is the file's own path, never a page's input: the engine saves only where
// "decide-destination" said.
void launch_default(const std::string& uri) {
    auto* context = gdk_display_get_app_launch_context(gdk_display_get_default());
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), G_APP_LAUNCH_CONTEXT(context), &error)) {
        log_line("cannot open %s: %s", uri.c_str(), error->message);
        g_error_free(error);
    }
    g_object_unref(context);
}

void set_label(GtkWidget* label, const std::string& text) {
    gtk_label_set_text(GTK_LABEL(label), text.c_str());
}

}  // namespace

DownloadBar::DownloadBar()
    : m_bar(gtk_action_bar_new()), m_rows(gtk_box_new(GTK_ORIENTATION_VERTICAL, 4)) {
    gtk_widget_set_name(m_bar, "torvanel-download-bar");
    gtk_action_bar_pack_start(GTK_ACTION_BAR(m_bar), m_rows);
    gtk_widget_set_hexpand(m_rows, TRUE);
    gtk_widget_set_valign(m_rows, GTK_ALIGN_CENTER);
    auto* close = gtk_button_new_from_icon_name("window-close-symbolic", GTK_ICON_SIZE_BUTTON);
    gtk_widget_set_tooltip_text(close, tr("Close"));
    gtk_widget_set_valign(close, GTK_ALIGN_CENTER);
    gtk_button_set_relief(GTK_BUTTON(close), GTK_RELIEF_NONE);
    // Closing removes settled rows only, so the bar stays in sight while a download is still
    // running.
    g_signal_connect_swapped(close, "clicked", G_CALLBACK(+[](DownloadBar* bar) { bar->clear(); }),
                             this);
    gtk_action_bar_pack_end(GTK_ACTION_BAR(m_bar), close);
    gtk_widget_show(close);
    gtk_widget_show(m_rows);
    // A show_all on the window passes over the bar and what is in it, which is why the children
    // are shown one by one.
    gtk_widget_set_no_show_all(m_bar, TRUE);
    // The widget is the window's; this object goes with the web view, which may go first.
    g_object_ref_sink(m_bar);
}

DownloadBar::~DownloadBar() {
    cancel_hide();
    // The engine may hold a download longer than this object lives; without the disconnect its
    // next signal would reach a freed row.
    for (auto& row : m_downloads) {
        g_signal_handlers_disconnect_by_data(row->download.get(), row.get());
    }
    // The entry is removed only if it still names this bar, so one attached to the same view later
    // keeps its own.
    if (m_view != nullptr && of(m_view) == this) {
        g_object_set_data(G_OBJECT(m_view), bar_key, nullptr);
    }
    g_object_unref(m_bar);
}

// The view gets a bare pointer without a destroy function and owns nothing; the destructor takes
// the entry away again.
void DownloadBar::attach(WebKitWebView* view) {
    m_view = view;
    g_object_set_data(G_OBJECT(view), bar_key, this);
}

// Null for a null view and for a view that has no bar attached.
DownloadBar* DownloadBar::of(WebKitWebView* view) {
    return view == nullptr ? nullptr
                           : static_cast<DownloadBar*>(g_object_get_data(G_OBJECT(view), bar_key));
}

// The download owns the copy and frees it when it goes or when a later reason replaces it. Set the
// reason before on_failed runs, since the label's text is composed there.
void DownloadBar::set_failure_reason(WebKitDownload* download, const std::string& reason) {
    g_object_set_data_full(G_OBJECT(download), failure_key, g_strdup(reason.c_str()), g_free);
}

void DownloadBar::track(WebKitDownload* download) {
    auto row = std::make_unique<Row>();
    row->bar = this;
    row->download = GRef<WebKitDownload>::retain(download);

    row->box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    // Until the engine has the server's answer the address is all there is to show.
    std::string name = tr("Download");
    // An address ending in /files/report.pdf?v=2 gives the base report.pdf?v=2, query included,
    // before it is made into a file name. on_destination later replaces the label with the name on
    // disk.
    if (auto* request = webkit_download_get_request(download)) {
        if (const char* uri = webkit_uri_request_get_uri(request)) {
            // The address is the page's to choose: shown only as a safe file name.
            gchar* base = g_path_get_basename(uri);
            name = safe_download_name(base);
            g_free(base);
        }
    }
    row->name = gtk_label_new(name.c_str());
    gtk_label_set_ellipsize(GTK_LABEL(row->name), PANGO_ELLIPSIZE_MIDDLE);
    gtk_label_set_max_width_chars(GTK_LABEL(row->name), 48);
    gtk_label_set_xalign(GTK_LABEL(row->name), 0);
    row->progress = gtk_progress_bar_new();
    gtk_widget_set_size_request(row->progress, 160, -1);
    gtk_widget_set_valign(row->progress, GTK_ALIGN_CENTER);
    row->status = gtk_label_new(tr("Downloading…"));
    gtk_label_set_xalign(GTK_LABEL(row->status), 0);
    gtk_label_set_ellipsize(GTK_LABEL(row->status), PANGO_ELLIPSIZE_END);
    gtk_widget_set_hexpand(row->status, TRUE);
    // Neither button is shown here: on_finished reveals them once there is a path to act on.
    row->open = gtk_button_new_with_mnemonic(tr("_Open"));
    row->show = gtk_button_new_with_mnemonic(tr("_Show in folder"));
    for (auto* widget : {row->name, row->progress, row->status}) {
        gtk_box_pack_start(GTK_BOX(row->box), widget, FALSE, FALSE, 0);
    }
    // The loop packs all three alike; this lets the status alone take the width left over, so the
    // buttons stay at the far end.
    gtk_box_set_child_packing(GTK_BOX(row->box), row->status, TRUE, TRUE, 0, GTK_PACK_START);
    // Packed from the end, so the first one in stands outermost and "Open" comes to its left.
    gtk_box_pack_end(GTK_BOX(row->box), row->show, FALSE, FALSE, 0);
    gtk_box_pack_end(GTK_BOX(row->box), row->open, FALSE, FALSE, 0);
    gtk_widget_show(row->box);
    for (auto* widget : {row->name, row->progress, row->status}) {
        gtk_widget_show(widget);
    }
    gtk_box_pack_start(GTK_BOX(m_rows), row->box, FALSE, FALSE, 0);

    // The signals get the address of the Row itself, which stays the same when m_downloads moves
    // its unique_ptrs on growth or erasure.
    auto* data = row.get();
    g_signal_connect(download, "created-destination", G_CALLBACK(on_destination), data);
    g_signal_connect(download, "notify::estimated-progress", G_CALLBACK(on_progress), data);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), data);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), data);
    g_signal_connect(row->open, "clicked", G_CALLBACK(on_open), data);
    g_signal_connect(row->show, "clicked", G_CALLBACK(on_show), data);
    m_downloads.push_back(std::move(row));
    // Stops a countdown begun by earlier downloads, so their settled rows stay until this one has
    // ended too.
    cancel_hide();
    gtk_widget_show(m_bar);
}

void DownloadBar::on_destination(WebKitDownload*, gchar* uri, gpointer data) {
    auto* row = static_cast<Row*>(data);
    gchar* path = g_filename_from_uri(uri, nullptr, nullptr);
    // A URI that is no local file leaves the path empty: the row keeps its first name and never
    // shows its buttons.
    if (path == nullptr) {
        return;
    }
    row->path = path;
    // The label needs valid UTF-8, which the display name ensures; row->path keeps the bytes as
    // they are on disk.
    gchar* name = g_filename_display_basename(path);
    set_label(row->name, name);
    g_free(name);
    g_free(path);
}

void DownloadBar::on_progress(WebKitDownload* download, GParamSpec*, gpointer data) {
    auto* row = static_cast<Row*>(data);
    // A late notification must not write a size over the final status.
    if (row->state != State::Running) {
        return;
    }
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(row->progress),
                                  webkit_download_get_estimated_progress(download));
    gchar* size = g_format_size(webkit_download_get_received_data_length(download));
    set_label(row->status, size);
    g_free(size);
}

// Runs both as the signal handler and from on_finished, which passes no error. It does not call
// ended() itself, because WebKit emits "finished" after "failed" as well.
void DownloadBar::on_failed(WebKitDownload* download, GError* error, gpointer data) {
    auto* row = static_cast<Row*>(data);
    row->state = State::Failed;
    // Our own reason comes first, then the engine's message, then an empty text.
    auto* ours = static_cast<const char*>(g_object_get_data(G_OBJECT(download), failure_key));
    std::string reason = ours != nullptr ? ours : error != nullptr ? error->message : "";
    set_label(row->status, fill(tr("Failed: %1"), reason));
    gtk_widget_hide(row->progress);
}

namespace {

// The engine ends a download whose connection closed early as if it were complete; a body
// shorter than the length the server announced is a failure. Only for plain bodies: with a
// content coding the announced length is that of the coded body.
std::optional<std::string> cut_short(WebKitDownload* download) {
    auto* response = webkit_download_get_response(download);
    if (response == nullptr) {
        return std::nullopt;
    }
    guint64 expected = webkit_uri_response_get_content_length(response);
    guint64 received = webkit_download_get_received_data_length(download);
    auto* headers = webkit_uri_response_get_http_headers(response);
    // An expected length of 0 means there is nothing to compare with. With 5000000 bytes announced
    // and 1200000 received, the test falls through and the reason names 1.2 MB of 5.0 MB; with all
    // 5000000 received, it returns nullopt.
    if (expected == 0 || received >= expected ||
        (headers != nullptr && soup_message_headers_get_one(headers, "Content-Encoding"))) {
        return std::nullopt;
    }
    gchar* got = g_format_size(received);
    gchar* announced = g_format_size(expected);
    auto text = fill(tr("the connection ended after %1 of %2"), got, announced);
    g_free(got);
    g_free(announced);
    return text;
}

}  // namespace

void DownloadBar::on_finished(WebKitDownload* download, gpointer data) {
    auto* row = static_cast<Row*>(data);
    // After "failed" the state is already Failed, so the row keeps its message and only the check
    // in ended() is left to do.
    if (row->state == State::Running) {
        if (auto reason = cut_short(download)) {
            // Stored before the call, because on_failed gets no error here and would otherwise
            // show no reason.
            set_failure_reason(download, *reason);
            on_failed(download, nullptr, data);
            row->bar->ended(*row);
            return;
        }
        row->state = State::Done;
        gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(row->progress), 1.0);
        gtk_widget_hide(row->progress);
        set_label(row->status, tr("Done"));
        if (!row->path.empty()) {
            gtk_widget_show(row->open);
            gtk_widget_show(row->show);
        }
    }
    row->bar->ended(*row);
}

void DownloadBar::on_open(GtkButton*, gpointer data) {
    auto* row = static_cast<Row*>(data);
    // A path that is not absolute gives no URI, and the click then does nothing.
    if (gchar* uri = g_filename_to_uri(row->path.c_str(), nullptr, nullptr)) {
        launch_default(uri);
        g_free(uri);
    }
}

void DownloadBar::on_show(GtkButton*, gpointer data) {
    auto* row = static_cast<Row*>(data);
    gchar* uri = g_filename_to_uri(row->path.c_str(), nullptr, nullptr);
    if (uri == nullptr) {
        return;
    }
    // The file manager's own call selects the file in its folder; without one, the folder
    // opens in whatever the desktop opens folders with.
    gchar* folder = g_path_get_dirname(row->path.c_str());
    gchar* folder_uri = g_filename_to_uri(folder, nullptr, nullptr);
    std::string fallback = folder_uri != nullptr ? folder_uri : "";
    g_free(folder_uri);
    g_free(folder);
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) {
        launch_default(fallback);
        g_free(uri);
        return;
    }
    const gchar* items[] = {uri, nullptr};
    // The answer comes after this function has returned, perhaps when the row is already cleared,
    // so the callback gets its own copy of the folder's URI and touches no row. It frees that copy
    // on success and failure alike.
    g_dbus_connection_call(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", items, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer folder_data) {
            auto* folder_text = static_cast<gchar*>(folder_data);
            GVariant* answer =
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
            // A null answer covers every failed call, such as a desktop where nothing offers this
            // service, and leads to the folder instead.
            if (answer != nullptr) {
                g_variant_unref(answer);
            } else {
                launch_default(folder_text);
            }
            g_free(folder_text);
        },
        g_strdup(fallback.c_str()));
    // Drops only this function's reference; the pending call keeps the connection alive until its
    // callback has run.
    g_object_unref(bus);
    g_free(uri);
}

// Looks at all rows, not just the one that ended: with one Done, one Failed and one Running it
// returns at the third, and the countdown waits for that one.
void DownloadBar::ended(Row&) {
    for (auto& row : m_downloads) {
        if (row->state == State::Running) {
            return;
        }
    }
    schedule_hide();
}

void DownloadBar::schedule_hide() {
    // A countdown already under way starts over, so there is at most one timer.
    cancel_hide();
    m_hide_timer = g_timeout_add_seconds(
        hide_after_seconds,
        +[](gpointer self) -> gboolean {
            auto* bar = static_cast<DownloadBar*>(self);
            // Zeroed before clear(), which may call cancel_hide(): that would otherwise remove the
            // source now being dispatched, which the return value ends anyway.
            bar->m_hide_timer = 0;
            bar->clear();
            return G_SOURCE_REMOVE;
        },
        this);
}

// May be called with no timer set. The id goes back to 0 so that a source already removed is not
// removed again.
void DownloadBar::cancel_hide() {
    if (m_hide_timer != 0) {
        g_source_remove(m_hide_timer);
        m_hide_timer = 0;
    }
}

void DownloadBar::clear() {
    // Rows still running stay; the others go, and the bar with them once it is empty.
    std::erase_if(m_downloads, [](const std::unique_ptr<Row>& row) {
        if (row->state == State::Running) {
            return false;
        }
        // Signals and widgets go while the Row still exists, since the handlers and both buttons
        // hold its address; the Row itself is freed by the erase once this returns true.
        g_signal_handlers_disconnect_by_data(row->download.get(), row.get());
        gtk_widget_destroy(row->box);
        return true;
    });
    // Of a Done, a Running and a Failed row one is left, so the bar stays. When none is left, a
    // countdown may still be pending after a click on the close button, and it has nothing more to
    // clear.
    if (m_downloads.empty()) {
        cancel_hide();
        gtk_widget_hide(m_bar);
    }
}

}  // namespace torvanel::platform::gtk
