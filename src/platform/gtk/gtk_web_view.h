// A WebKitGTK web view filling one window, with the find bar above it. Main thread; owned by
// its window.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/gtk/disk_space_bar.h"
#include "platform/gtk/download_bar.h"
#include "platform/gtk/find_bar.h"
#include "platform/gtk/unresponsive_bar.h"
#include "platform/gtk/web_context.h"
#include "platform/web_view.h"
#include "util/result.h"

namespace torvanel::platform::gtk {

class GtkShellWebView final : public WebView {
public:
    // Builds the web view into |window| (which must be empty) and loads the first page.
    // |delegate| must outlive the web view.
    [[nodiscard]] static Result<std::unique_ptr<GtkShellWebView>> create(
        GtkWindow* window, std::string window_label, const WebViewOptions& options,
        WebViewDelegate& delegate);

    GtkShellWebView(const GtkShellWebView&) = delete;
    GtkShellWebView& operator=(const GtkShellWebView&) = delete;
    ~GtkShellWebView() override;

    [[nodiscard]] const std::string& label() const override { return m_label; }
    [[nodiscard]] const std::string& window_label() const override { return m_window_label; }
    void evaluate_script(std::string script) override;
    void navigate(std::string_view url) override;
    void reload() override;

    // True for an event the engine must not see: a pinch over a web view without zoom keys.
    [[nodiscard]] static bool swallows(GdkEvent* event);

    // Removes the web view from its window and tells the delegate; once only.
    void close();

    // The page can be made no smaller than this, in logical pixels (-1: no limit that way).
    void set_minimum_page_size(gint width, gint height);

private:
    GtkShellWebView(GtkWindow* window, std::string label, std::string window_label,
                    WebViewDelegate& delegate);
    [[nodiscard]] Result<> build(const WebViewOptions& options);
    void add_bars();
    // Tells the delegate from the main loop, after the engine's signal, while the view lives.
    void report_later(std::function<void(GtkShellWebView&)> report);

    static void on_scheme_request(WebKitURISchemeRequest* request);
    static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                  gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self);
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer);
    static void on_close(WebKitWebView*, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent event, gchar* uri, GError* error,
                                   gpointer self);
    static gboolean on_load_failed_with_tls_errors(WebKitWebView*, gchar* uri, GTlsCertificate*,
                                                   GTlsCertificateFlags errors, gpointer self);
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                          gpointer self);
    static void on_network_changed(GNetworkMonitor*, gboolean available, gpointer self);
    static gboolean on_unhandled_key(GtkWidget*, GdkEventKey* event, gpointer self);
    static void on_history_key(WebKitUserContentManager*, WebKitJavascriptResult* result,
                               gpointer self);
    static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer self);

    GtkWindow* m_window;
    std::string m_label;
    std::string m_window_label;
    WebViewDelegate& m_delegate;
    std::shared_ptr<WebContext> m_context;
    GtkWidget* m_box = nullptr;
    WebKitWebView* m_view = nullptr;
    std::unique_ptr<FindBar> m_find_bar;
    std::unique_ptr<DownloadBar> m_download_bar;
    std::unique_ptr<UnresponsiveBar> m_unresponsive_bar;
    std::unique_ptr<DiskSpaceBar> m_disk_space_bar;
    bool m_zoom_hotkeys_enabled = false;
    // The address of the top-level document that runs now: posted messages are judged by it.
    std::string m_committed_uri;
    // Shared with evaluations posted from other threads, which run only while it is set.
    std::shared_ptr<WebKitWebView*> m_live;
};

}  // namespace torvanel::platform::gtk
