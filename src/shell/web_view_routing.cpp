/*
 * Hands each report of a web view to the object that deals with it and keeps no state of its own
 * between calls. Requests and page messages go to the application's transport or are answered from
 * the app scheme held here, and navigations are put to the plug-ins. Load, process and network
 * reports reach the recovery if the router was given one and are dropped otherwise.
 */
#include "shell/web_view_routing.h"

#include "shell/application.h"

namespace torvanel {

bool navigation_allowed(std::span<const std::unique_ptr<bridge::Plugin>> plugins,
                        std::string_view url) {
    // The first refusal ends the loop, so later plug-ins are not asked; with no plug-ins at all,
    // every URL is allowed.
    for (auto& plugin : plugins) {
        if (!plugin->allows_navigation(url)) {
            return false;
        }
    }
    return true;
}

WebViewRouter::WebViewRouter(Application& application, content::AppScheme scheme,
                             ClosedCallback on_closed, std::unique_ptr<LoadRecovery> recovery)
    : m_application(application),
      m_app_scheme(std::move(scheme)),
      m_on_closed(std::move(on_closed)),
      m_recovery(std::move(recovery)) {}

void WebViewRouter::on_scheme_request(platform::WebView& view, std::string_view scheme,
                                      platform::SchemeRequest request,
                                      platform::SchemeResponder responder) {
    if (scheme == ipc_scheme) {
        // Request and responder are both moved on, so answering is now the transport's job, while
        // the other two branches answer before they return.
        m_application.transport().handle_scheme_request(view, std::move(request),
                                                        std::move(responder));
    } else if (scheme == app_scheme) {
        responder.respond(m_app_scheme.serve(request));
    } else {
        // Only the schemes above are registered; anything else is answered, never left hanging.
        responder.respond({404, {{"Content-Type", "text/plain"}}, {}});
    }
}

void WebViewRouter::on_page_message(platform::WebView& view, platform::PageMessage message) {
    m_application.transport().handle_page_message(view, std::move(message));
}

bool WebViewRouter::on_navigation_starting(platform::WebView&, std::string_view url) {
    return navigation_allowed(m_application.plugins(), url);
}

void WebViewRouter::on_load_started(platform::WebView& view, std::string_view url) {
    if (m_recovery) {
        m_recovery->on_load_started(view, url);
    }
}

void WebViewRouter::on_load_committed(platform::WebView& view, std::string_view url) {
    if (m_recovery) {
        m_recovery->on_load_committed(view, url);
    }
}

void WebViewRouter::on_load_failed(platform::WebView& view, const platform::LoadFailure& failure) {
    if (m_recovery) {
        m_recovery->on_load_failed(view, failure);
    }
}

void WebViewRouter::on_web_process_ended(platform::WebView& view, std::string_view reason) {
    if (m_recovery) {
        m_recovery->on_web_process_ended(view, reason);
    }
}

void WebViewRouter::on_network_available(platform::WebView& view) {
    if (m_recovery) {
        m_recovery->on_network_available(view);
    }
}

void WebViewRouter::on_closed(platform::WebView& view) {
    // The recovery hears of the closing first, so it has already let go of the view when the
    // owner's callback runs.
    if (m_recovery) {
        m_recovery->on_closed();
    }
    // Calling an empty std::function throws, so a router built without a callback skips this step.
    if (m_on_closed) {
        m_on_closed(view);
    }
}

}  // namespace torvanel
