// The slim bar below a web view that shows its downloads: each one's file name and progress,
// then "Done" with actions that open the file or show it in its folder (run only when clicked),
// or the failure and its reason. It hides itself a while after the last download ends.
// Main thread; owned by its web view. Downloads may outlive it: it lets go of them when it goes.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/gobject_ref.h"

namespace torvanel::platform::gtk {

class DownloadBar {
public:
    DownloadBar();
    DownloadBar(const DownloadBar&) = delete;
    DownloadBar& operator=(const DownloadBar&) = delete;
    ~DownloadBar();

    // The bar's widget, to be packed below the web view; hidden while there is nothing to show.
    [[nodiscard]] GtkWidget* widget() const { return m_bar; }

    // Makes this the bar that shows the downloads |view| starts. |view| must outlive the bar.
    void attach(WebKitWebView* view);
    // The bar of the web view a download came from, if it still has one.
    [[nodiscard]] static DownloadBar* of(WebKitWebView* view);

    // Shows |download| from now on.
    void track(WebKitDownload* download);

    // Why a download was stopped by this program, shown instead of the engine's "cancelled".
    static void set_failure_reason(WebKitDownload* download, const std::string& reason);

private:
    enum class State { Running, Done, Failed };
    struct Row {
        DownloadBar* bar = nullptr;
        GRef<WebKitDownload> download;
        State state = State::Running;
        std::string path;  // where the file is, once known
        GtkWidget* box = nullptr;
        GtkWidget* name = nullptr;
        GtkWidget* progress = nullptr;
        GtkWidget* status = nullptr;
        GtkWidget* open = nullptr;
        GtkWidget* show = nullptr;
    };

    static void on_destination(WebKitDownload* download, gchar* uri, gpointer row);
    static void on_progress(WebKitDownload* download, GParamSpec*, gpointer row);
    static void on_failed(WebKitDownload* download, GError* error, gpointer row);
    static void on_finished(WebKitDownload* download, gpointer row);
    static void on_open(GtkButton*, gpointer row);
    static void on_show(GtkButton*, gpointer row);

    void ended(Row& row);
    void schedule_hide();
    void cancel_hide();
    void clear();

    WebKitWebView* m_view = nullptr;
    GtkWidget* m_bar;
    GtkWidget* m_rows;
    std::vector<std::unique_ptr<Row>> m_downloads;
    guint m_hide_timer = 0;
};

}  // namespace torvanel::platform::gtk
