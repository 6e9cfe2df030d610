// Decides whether a page call may run: the local/remote decision and the grant tables.
// Built once with the application; check() may be called from any thread.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/grant_tables.h"
#include "bridge/page_platform.h"
#include "url/url.h"

namespace torvanel::bridge {

// Local, or Remote with the page's URL. A short-lived view: |url| is borrowed from the call.
struct RequestOrigin {
    enum class Kind { Local, Remote };
    Kind kind = Kind::Remote;
    // Remote: the page's URL; null when the page's address could not be read as a URL.
    const url::Url* url = nullptr;

    static RequestOrigin local() { return {Kind::Local, nullptr}; }
    static RequestOrigin remote(const url::Url* url) { return {Kind::Remote, url}; }
};

// Which addresses are the application's own.
class LocalDecision {
public:
    // |local_schemes|: the schemes the web view serves itself ("ipc", "kaveo").
    // |frontend_url|: the front end's address when it is served from a URL rather than a folder.
    // |form|: where the web view serves those schemes on this system.
    LocalDecision(std::vector<std::string> local_schemes, std::optional<url::Url> frontend_url,
                  LocalSchemeForm form = target_page_platform().scheme_form);

    // OwnScheme: Local for "<local scheme>://localhost…" and for the front end's own origin. An
    // http(s)://kaveo.localhost address is Remote there: any local process could serve it, so
    // it must not pass as the application's own.
    // HttpPseudoHost: Local for http(s)://kaveo.localhost, for the front end's own origin
    // (kaveo.localhost without a port when it is a folder), and for http(s)://<local
    // scheme>.localhost; the engine answers those names itself before any network is asked.
    [[nodiscard]] RequestOrigin decide(const url::Url& url) const;
    [[nodiscard]] bool is_local(const url::Url& url) const;

private:
    [[nodiscard]] bool is_local_pseudo_host(const url::Url& url) const;

    std::vector<std::string> m_local_schemes;
    std::optional<url::Url> m_frontend_url;
    LocalSchemeForm m_form;
};

class CommandAuthority {
public:
    explicit CommandAuthority(GrantTables tables);

    // The allowed entries that grant |command| to this page, window and web view; empty when
    // nothing does. Anything not granted explicitly is refused.
    [[nodiscard]] std::vector<const GrantEntry*> check(std::string_view command,
                                                       std::string_view window_label,
                                                       std::string_view webview_label,
                                                       const RequestOrigin& origin) const;
    [[nodiscard]] bool allows(std::string_view command, std::string_view window_label,
                              std::string_view webview_label, const RequestOrigin& origin) const {
        return !check(command, window_label, webview_label, origin).empty();
    }

    [[nodiscard]] bool app_manifest() const { return m_tables.app_manifest; }

private:
    mutable std::mutex m_mutex;
    GrantTables m_tables;
};

// "*" in |pattern| matches any run of characters, everything else itself.
[[nodiscard]] bool matches_pattern(std::string_view pattern, std::string_view text);

}  // namespace torvanel::bridge
