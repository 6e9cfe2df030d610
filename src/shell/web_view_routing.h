// Routes what a web view reports to the parts of the core that answer it: the "ipc" scheme and
// posted messages to the invoke transport, the "kaveo" scheme to the app scheme, navigation
// checks to the plug-ins, loads and web process ends to the recovery. One per web view, used on
// the main thread.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "bridge/plugin.h"
#include "content/app_scheme.h"
#include "platform/web_view.h"
#include "shell/load_recovery.h"

namespace torvanel {

class Application;

// The application's own navigation handler (this program has none) and then each plug-in in
// registration order; any refusal cancels the navigation.
[[nodiscard]] bool navigation_allowed(std::span<const std::unique_ptr<bridge::Plugin>> plugins,
                                      std::string_view url);

class WebViewRouter final : public platform::WebViewDelegate {
public:
    using ClosedCallback = std::function<void(platform::WebView&)>;

    // |application| must outlive the router.
    // |recovery| is for a web view that loads the web client; without it failures are the
    // engine's to show.
    WebViewRouter(Application& application, content::AppScheme scheme, ClosedCallback on_closed,
                  std::unique_ptr<LoadRecovery> recovery = nullptr);

    void on_scheme_request(platform::WebView& view, std::string_view scheme,
                           platform::SchemeRequest request,
                           platform::SchemeResponder responder) override;
    void on_page_message(platform::WebView& view, platform::PageMessage message) override;
    [[nodiscard]] bool on_navigation_starting(platform::WebView& view,
                                              std::string_view url) override;
    void on_load_started(platform::WebView& view, std::string_view url) override;
    void on_load_committed(platform::WebView& view, std::string_view url) override;
    void on_load_failed(platform::WebView& view, const platform::LoadFailure& failure) override;
    void on_web_process_ended(platform::WebView& view, std::string_view reason) override;
    void on_network_available(platform::WebView& view) override;
    void on_closed(platform::WebView& view) override;

    [[nodiscard]] const LoadRecovery* recovery() const { return m_recovery.get(); }

private:
    Application& m_application;
    content::AppScheme m_app_scheme;
    ClosedCallback m_on_closed;
    std::unique_ptr<LoadRecovery> m_recovery;
};

}  // namespace torvanel
