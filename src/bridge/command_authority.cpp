/*
 * Settles whether a page's address is the application's own and which grant entries let it run a
 * command. LocalDecision compares scheme, host and port to turn a URL into a RequestOrigin;
 * CommandAuthority::check() then holds that origin and the labels against the denied and allowed
 * tables. Remote addresses and labels are both tested with matches_pattern(). A remote origin only
 * borrows its URL, so the URL must outlive the check.
 */
#include "bridge/command_authority.h"

#include <algorithm>

namespace torvanel::bridge {
namespace {

bool pages_include(const GrantPages& pages, const RequestOrigin& origin) {
    if (origin.kind == RequestOrigin::Kind::Local) {
        return pages.local;
    }
    // A page without a readable URL matches no entry, not even one with the pattern "*", so it is
    // granted nothing.
    if (origin.url == nullptr || pages.remote_urls.empty()) {
        return false;
    }
    auto href = origin.url->href();
    return std::any_of(pages.remote_urls.begin(), pages.remote_urls.end(),
                       [&](const std::string& pattern) { return matches_pattern(pattern, href); });
}

bool labels_include(const std::vector<std::string>& patterns, std::string_view label) {
    // An empty pattern list matches no label; an entry for every label needs "*".
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& pattern) { return matches_pattern(pattern, label); });
}

// The host of a special URL is a lower-case domain; that of a custom scheme stays opaque text.
bool is_localhost(const url::Url& url) {
    const auto& host = url.host_record();
    if (!host || (host->kind() != url::HostKind::Domain && host->kind() != url::HostKind::Opaque)) {
        return false;
    }
    constexpr std::string_view localhost = "localhost";
    const auto& name = host->serialize();
    // The sizes are compared first because equal() reads as many characters from |localhost| as
    // |name| has.
    return name.size() == localhost.size() &&
           std::equal(name.begin(), name.end(), localhost.begin(), [](char a, char b) {
               // Only the page's side is lowered, which matters for the opaque hosts of custom
               // schemes: "LocalHost" passes too.
               return (a >= 'A' && a <= 'Z' ? static_cast<char>(a + 32) : a) == b;
           });
}

}  // namespace

bool matches_pattern(std::string_view pattern, std::string_view text) {
    // Greedy glob with one backtrack point: linear enough for short grant patterns.
    std::size_t p = 0, t = 0;
    std::size_t star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            // The star starts by matching nothing: |p| moves past it while |t| stays, and |resume|
            // remembers where its run began.
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            // On a mismatch the last star takes one more character and the rest is retried. With
            // "a*c" and "abc", c fails against b, |resume| goes from 1 to 2, and c then matches.
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    // The text is used up, so only stars may remain, each matching nothing: "ab*" matches "ab",
    // but "abc" does not.
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

LocalDecision::LocalDecision(std::vector<std::string> local_schemes,
                             std::optional<url::Url> frontend_url, LocalSchemeForm form)
    : m_local_schemes(std::move(local_schemes)),
      m_frontend_url(std::move(frontend_url)),
      m_form(form) {}

bool LocalDecision::is_local_pseudo_host(const url::Url& url) const {
    constexpr std::string_view app_host = "kaveo.localhost";
    constexpr std::string_view suffix = ".localhost";
    // Any scheme but https is compared with "http", so the next test lets through just these two.
    const std::string_view protocol_scheme = url.scheme() == "https" ? "https" : "http";
    if (url.scheme() != protocol_scheme) {
        return false;
    }
    const auto& host = url.host_record();
    // Special URLs keep their domain lower-cased; an IP address never names a local scheme.
    if (!host || host->kind() != url::HostKind::Domain) {
        return false;
    }
    const auto& name = host->serialize();
    if (name == app_host) {
        return true;
    }
    // Scheme, host and port must all agree; the same host on another port is a different origin.
    if (m_frontend_url && url.scheme() == m_frontend_url->scheme() &&
        url.host_record() == m_frontend_url->host_record() &&
        url.port_number() == m_frontend_url->port_number()) {
        return true;
    }
    // The <= also refuses a bare ".localhost", which would leave an empty scheme name. From
    // "ipc.localhost", 13 characters less 10 leave "ipc".
    if (name.size() <= suffix.size() || !name.ends_with(suffix)) {
        return false;
    }
    auto scheme = std::string_view(name).substr(0, name.size() - suffix.size());
    return std::find(m_local_schemes.begin(), m_local_schemes.end(), scheme) !=
           m_local_schemes.end();
}

bool LocalDecision::is_local(const url::Url& url) const {
    // The two forms do not mix: with pseudo hosts, an address in the scheme's own form is not
    // tried below.
    if (m_form == LocalSchemeForm::HttpPseudoHost) {
        return is_local_pseudo_host(url);
    }
    // The schemes the web view serves itself cannot be answered by anyone else.
    if (is_localhost(url) && std::find(m_local_schemes.begin(), m_local_schemes.end(),
                                       url.scheme()) != m_local_schemes.end()) {
        return true;
    }
    return m_frontend_url && url.scheme() == m_frontend_url->scheme() &&
           url.host_record() == m_frontend_url->host_record() &&
           url.port_number() == m_frontend_url->port_number();
}

RequestOrigin LocalDecision::decide(const url::Url& url) const {
    return is_local(url) ? RequestOrigin::local() : RequestOrigin::remote(&url);
}

CommandAuthority::CommandAuthority(GrantTables tables) : m_tables(std::move(tables)) {}

std::vector<const GrantEntry*> CommandAuthority::check(std::string_view command,
                                                       std::string_view window_label,
                                                       std::string_view webview_label,
                                                       const RequestOrigin& origin) const {
    std::vector<const GrantEntry*> grant;
    std::lock_guard lock(m_mutex);
    // A denial for this page wins over any grant.
    if (auto denied = m_tables.denied.find(command); denied != m_tables.denied.end()) {
        // A denied entry is matched by its pages alone; its window and web view labels are not
        // consulted.
        for (const auto& entry : denied->second) {
            if (pages_include(entry.pages, origin)) {
                return grant;
            }
        }
    }
    auto allowed = m_tables.allowed.find(command);
    if (allowed == m_tables.allowed.end()) {
        return grant;
    }
    for (const auto& entry : allowed->second) {
        if (pages_include(entry.pages, origin) && labels_include(entry.webviews, webview_label)) {
            // The pointer refers into m_tables, so the result may be used only while this object
            // lives.
            grant.push_back(&entry);
        }
    }
    // Window labels count only when no entry matched by web view label, so a result holds matches
    // of one sort and never a mix.
    if (grant.empty()) {
        for (const auto& entry : allowed->second) {
            if (pages_include(entry.pages, origin) && labels_include(entry.windows, window_label)) {
                grant.push_back(&entry);
            }
        }
    }
    return grant;
}

}  // namespace torvanel::bridge
