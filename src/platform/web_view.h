// What the core sees of one web view, and what a web view asks of the core.
#pragma once

#include <string>
#include <string_view>

#include "platform/web_types.h"

namespace torvanel::platform {

// A live web view. Owned by the backend; valid on the main thread until the backend reports
// it gone. Its methods are called on the main thread unless they say otherwise.
class WebView {
public:
    virtual ~WebView() = default;

    [[nodiscard]] virtual const std::string& label() const = 0;
    [[nodiscard]] virtual const std::string& window_label() const = 0;

    // Runs a script in the top-level document. Any thread: evaluations run on the main loop
    // in the order they were requested.
    virtual void evaluate_script(std::string script) = 0;

    virtual void navigate(std::string_view url) = 0;
};

// The core's side of a web view. Called on the main thread.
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

    virtual void on_drag_drop(WebView& /*view*/, const DragDropEvent& /*event*/) {}
};

}  // namespace torvanel::platform
