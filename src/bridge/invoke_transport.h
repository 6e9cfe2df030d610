// Carries page calls to the host and answers back: the "ipc" scheme (primary path) and posted
// messages (fallback path). Used on the main thread; answers may come from any thread.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/grant_tables.h"
#include "bridge/plugin.h"
#include "platform/web_view.h"

namespace torvanel::bridge {

class InvokeTransport {
public:
    // Finds a live web view by its label; null once it is gone.
    using WebViewLookup = std::function<platform::WebView*(std::string_view label)>;

    struct Inputs {
        std::string invoke_key;
        std::span<const std::unique_ptr<Plugin>> plugins;  // must outlive the transport
        GrantTables grants;
        std::vector<std::string> local_schemes;  // "ipc", "kaveo"
    };

    explicit InvokeTransport(Inputs inputs);
    ~InvokeTransport();

    void set_webview_lookup(WebViewLookup lookup);

    // A request to the "ipc" scheme.
    void handle_scheme_request(platform::WebView& view, platform::SchemeRequest request,
                               platform::SchemeResponder responder);

    // A string posted by a page.
    void handle_page_message(platform::WebView& view, platform::PageMessage message);

private:
    Inputs m_inputs;
    WebViewLookup m_lookup;
};

}  // namespace torvanel::bridge
