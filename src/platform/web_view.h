// What the core sees of one web view, and what a web view asks of the core.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/web_types.h"

namespace torvanel::platform {

struct Color {
    std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
    bool operator==(const Color&) const = default;
};

enum class ProfileMode { Persistent, Ephemeral };
enum class AutomationMode { Off, On };

// Everything a backend needs to build one web view; filled in by the core from the window's
// settings. The backend owns nothing here beyond the call.
struct WebViewOptions {
    std::string label;
    std::string url;  // the first page
    // Run at the start of every document in every frame, in this order, after the backend's
    // own script that defines window.ipc.
    std::vector<std::string> page_scripts;
    // Served through WebViewDelegate::on_scheme_request as "<scheme>://localhost/…".
    std::vector<std::string> schemes;
    // The profile folder's name below the user's data and cache folders.
    std::string profile_name;
    std::optional<std::string> data_directory;  // relative, below the profile folder
    ProfileMode profile = ProfileMode::Persistent;
    std::optional<std::string> user_agent;
    bool javascript_enabled = true;
    bool zoom_hotkeys_enabled = false;
    bool general_autofill_enabled = true;
    bool drag_drop_enabled = true;
    bool focus = true;
    bool transparent = false;
    std::optional<Color> background_color;
    std::optional<std::string> proxy_url;
    AutomationMode automation = AutomationMode::Off;
};

// A live web view. Owned by the backend; valid on the main thread until the backend reports
// it gone (WebViewDelegate::on_closed). Its methods are called on the main thread unless they
// say otherwise.
class WebView {
public:
    virtual ~WebView() = default;

    [[nodiscard]] virtual const std::string& label() const = 0;
    [[nodiscard]] virtual const std::string& window_label() const = 0;

    // Runs a script in the top-level document. Any thread: evaluations run on the main loop
    // in the order they were requested.
    virtual void evaluate_script(std::string script) = 0;

    virtual void navigate(std::string_view url) = 0;

    // Loads the top-level document again, also after its web content process has ended.
    virtual void reload() = 0;
};

// A top-level load that failed at the network level: name resolution, connection, time-out, no
// network, proxy, TLS. Cancelled loads, downloads, frames, sub-resources and HTTP error statuses
// are not failures here, so the backend never reports them.
struct LoadFailure {
    enum class Stage { BeforeCommit, AfterCommit };
    // Cancelled: the engine gave the load up without a page and without an error of its own,
    // as it does for a load a newer one replaced, and now and then for one whose TLS handshake
    // it refused.
    enum class Cause { Failed, Cancelled };
    std::string url;
    std::string error;  // for the log: what went wrong, in the engine's or the backend's words
    Stage stage = Stage::BeforeCommit;
    Cause cause = Cause::Failed;
};

// The core's side of a web view. Called on the main thread; must outlive the web view.
class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;

    // A request to one of the schemes the web view registered ("ipc", "kaveo").
    virtual void on_scheme_request(WebView& view, std::string_view scheme, SchemeRequest request,
                                   SchemeResponder responder) = 0;

    // A string posted through window.ipc.postMessage.
    virtual void on_page_message(WebView& view, PageMessage message) = 0;

    // Asked before each top-level navigation; false cancels it.
    [[nodiscard]] virtual bool on_navigation_starting(WebView& view, std::string_view url) = 0;

    // Whether anything could receive drag-and-drop reports. Only then does the backend take
    // drops over from the engine; otherwise the page gets its own drag-and-drop events.
    [[nodiscard]] virtual bool receives_drag_drop() const { return false; }
    virtual void on_drag_drop(WebView& /*view*/, const DragDropEvent& /*event*/) {}

    // The life of one top-level load: started, its document committed (now on screen), or
    // failed (see LoadFailure). A failure after the start may come without a commit.
    virtual void on_load_started(WebView& /*view*/, std::string_view /*url*/) {}
    virtual void on_load_committed(WebView& /*view*/, std::string_view /*url*/) {}
    virtual void on_load_failed(WebView& /*view*/, const LoadFailure& /*failure*/) {}

    // The process that ran the web view's pages has ended (crash, killed, out of memory); the
    // view shows nothing until it loads again. |reason| is for the log.
    virtual void on_web_process_ended(WebView& /*view*/, std::string_view /*reason*/) {}

    // The system reports that the network is available (again).
    virtual void on_network_available(WebView& /*view*/) {}

    // The web view is gone (the page closed it, or its window was destroyed); |view| must not
    // be used after this returns.
    virtual void on_closed(WebView& /*view*/) {}
};

}  // namespace torvanel::platform
