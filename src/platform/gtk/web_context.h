// The engine's context of one browser profile: data and cache folders, cookies, the web view's
// own schemes, downloads and automation. Shared by the web views of that profile; main thread.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/gtk/gobject_ref.h"
#include "platform/gtk/permission_prompt.h"
#include "platform/web_view.h"
#include "util/result.h"

namespace torvanel::platform::gtk {

class WebContext {
public:
    // Answers a request to one of the registered schemes; called on the main thread.
    using SchemeHandler = std::function<void(WebKitURISchemeRequest*)>;
    // Hands the automation session the web view it should drive.
    using AutomationViewSource = std::function<WebKitWebView*()>;

    // The context of the options' profile, made on first use.
    [[nodiscard]] static Result<std::shared_ptr<WebContext>> for_options(
        const WebViewOptions& options, const SchemeHandler& scheme_handler);

    // Releases every context, so the engine's helper processes write the profiles out.
    static void release_all();

    WebContext(const WebContext&) = delete;
    WebContext& operator=(const WebContext&) = delete;
    ~WebContext();

    [[nodiscard]] WebKitWebContext* get() const { return m_context.get(); }
    [[nodiscard]] PermissionPrompts& permission_prompts() { return *m_prompts; }
    // The folder of a persistent profile; none for an ephemeral one.
    [[nodiscard]] const std::optional<std::string>& profile_folder() const {
        return m_profile_folder;
    }
    void set_automation_view_source(AutomationViewSource source) {
        m_automation_view = std::move(source);
    }

private:
    WebContext() = default;
    [[nodiscard]] Result<> init(const WebViewOptions& options, const SchemeHandler& scheme_handler);

    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                      gpointer self);
    static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer);

    std::string m_key;
    GRef<WebKitWebContext> m_context;
    SchemeHandler m_scheme_handler;
    std::unique_ptr<PermissionPrompts> m_prompts;
    std::optional<std::string> m_profile_folder;
    AutomationViewSource m_automation_view;
};

}  // namespace torvanel::platform::gtk
