#include "bridge/invoke_transport.h"

namespace torvanel::bridge {

// Placeholder until the transport lands: every call is answered "not implemented".
InvokeTransport::InvokeTransport(Inputs inputs) : m_inputs(std::move(inputs)) {}
InvokeTransport::~InvokeTransport() = default;

void InvokeTransport::set_webview_lookup(WebViewLookup lookup) { m_lookup = std::move(lookup); }

void InvokeTransport::handle_scheme_request(platform::WebView&, platform::SchemeRequest,
                                            platform::SchemeResponder responder) {
    std::string text = "not implemented";
    responder.respond({501, {{"Content-Type", "text/plain"}}, {text.begin(), text.end()}});
}

void InvokeTransport::handle_page_message(platform::WebView&, platform::PageMessage) {}

}  // namespace torvanel::bridge
