// Carries page calls to the host and answers back: the "ipc" scheme (primary path) and posted
// messages (fallback path), both ending in one dispatch that checks the invoke key and the
// command authority before any command runs. Used on the main thread; answers may come from
// any thread. The plug-ins and the web view lookup must outlive the transport.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bridge/answer_channel.h"
#include "bridge/command_authority.h"
#include "bridge/grant_tables.h"
#include "bridge/page_call.h"
#include "bridge/plugin.h"
#include "bridge/scheme_request.h"
#include "platform/web_view.h"

namespace torvanel::bridge {

class InvokeTransport {
public:
    // Finds a live web view by its label; null once it is gone. Main thread only.
    using WebViewLookup = std::function<platform::WebView*(std::string_view label)>;
    // Any thread: runs a task later on the main thread.
    using MainThreadPoster = std::function<void(std::function<void()>)>;

    struct Inputs {
        std::string invoke_key;
        std::span<const std::unique_ptr<Plugin>> plugins;  // must outlive the transport
        GrantTables grants;
        std::vector<std::string> local_schemes;  // "ipc", "kaveo"
        // Shared with the channel plug-in, which hands parked answers out; made here if null.
        std::shared_ptr<PendingChannelPayloads> pending_payloads = nullptr;
        // The front end's address when it is served from a URL rather than the app scheme.
        std::optional<std::string> frontend_url = std::nullopt;
    };

    explicit InvokeTransport(Inputs inputs);
    ~InvokeTransport();

    // Main thread, which it takes for the one the lookup belongs to. Without a lookup, a call's
    // own web view counts as live. A fallback answer that comes from another thread is handed
    // to the main thread through |post| before the lookup is asked.
    void set_webview_lookup(WebViewLookup lookup, MainThreadPoster post = nullptr);

    // A request to the "ipc" scheme. The responder is used at most once, and not at all when
    // the invoke key does not match.
    void handle_scheme_request(platform::WebView& view, platform::SchemeRequest request,
                               platform::SchemeResponder responder);

    // A string posted by a page.
    void handle_page_message(platform::WebView& view, platform::PageMessage message);

    [[nodiscard]] PendingChannelPayloads& pending_payloads() const { return *m_pending; }

private:
    [[nodiscard]] platform::WebView* find_webview(platform::WebView& view) const;
    // Judges and routes one decoded call, from either path; |respond| delivers its outcome, or
    // is dropped unanswered on an invoke key mismatch.
    void judge_and_route(platform::WebView& view, SchemeCall& decoded, PageCallResponder& respond);
    [[nodiscard]] PageCallResponder fallback_responder(platform::WebView& view,
                                                       const PageCall& call,
                                                       bool custom_protocol_ipc_blocked);

    std::string m_invoke_key;
    std::span<const std::unique_ptr<Plugin>> m_plugins;
    CommandAuthority m_authority;
    LocalDecision m_local_decision;
    std::shared_ptr<PendingChannelPayloads> m_pending;
    WebViewLookup m_lookup;
    MainThreadPoster m_post_to_main;
    std::thread::id m_main_thread;
    OriginCache m_origins;  // main thread only
};

// The primary path's HTTP answer for one outcome, without the two access-control headers.
[[nodiscard]] platform::SchemeResponse scheme_response_for(const PageCallOutcome& outcome);

}  // namespace torvanel::bridge
