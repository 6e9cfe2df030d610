/*
 * Looks up special schemes and builds strings from the parts of a parsed URL. The getters add
 * delimiters but encode nothing, since the parser stored the parts already encoded. Scheme lookups
 * compare exact bytes and so need lower case, which the parser supplies. Equality of two URLs
 * rests on href(), so changing its output also changes which URLs compare equal.
 */
#include "url/url.h"

#include <array>
#include <utility>

namespace torvanel::url {
namespace {

struct SpecialScheme {
    std::string_view name;
    std::optional<std::uint16_t> port;
};

constexpr std::array<SpecialScheme, 6> k_special_schemes{{
    {"ftp", 21},
    {"file", std::nullopt},
    {"http", 80},
    {"https", 443},
    {"ws", 80},
    {"wss", 443},
}};

}  // namespace

bool is_special_scheme(std::string_view scheme) {
    for (const auto& special : k_special_schemes) {
        if (special.name == scheme) {
            return true;
        }
    }
    return false;
}

// An empty result has two meanings: the scheme has no default port, as with "file", or it is not
// in the table.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
    for (const auto& special : k_special_schemes) {
        if (special.name == scheme) {
            return special.port;
        }
    }
    return std::nullopt;
}

bool Url::is_special() const {
    return is_special_scheme(m_scheme);
}

std::string Url::href() const {
    std::string out = m_scheme;
    out.push_back(':');
    if (m_host) {
        out += "//";
        // A password without a user name keeps its colon, giving ":pw@".
        if (!m_username.empty() || !m_password.empty()) {
            out += m_username;
            if (!m_password.empty()) {
                out.push_back(':');
                out += m_password;
            }
            out.push_back('@');
        }
        out += m_host->serialize();
        if (m_port) {
            out.push_back(':');
            out += std::to_string(*m_port);
        }
    }
    // Without "/." a path starting with an empty segment would read back as a host.
    if (!m_host && !m_has_opaque_path && m_path.size() > 1 && m_path.front().empty()) {
        out += "/.";
    }
    out += pathname();
    if (m_query) {
        out.push_back('?');
        out += *m_query;
    }
    if (m_fragment) {
        out.push_back('#');
        out += *m_fragment;
    }
    return out;
}

std::string Url::origin() const {
    // The path of a blob: URL is parsed as a URL of its own, without a base. The recursion ends
    // after one level because the inner scheme must be http or https.
    if (m_scheme == "blob") {
        const auto inner = parse(pathname());
        if (inner && (inner->m_scheme == "http" || inner->m_scheme == "https")) {
            return inner->origin();
        }
        return "null";
    }
    if (m_scheme == "http" || m_scheme == "https" || m_scheme == "ws" || m_scheme == "wss" ||
        m_scheme == "ftp") {
        std::string out = m_scheme + "://" + hostname();
        if (m_port) {
            out.push_back(':');
            out += std::to_string(*m_port);
        }
        return out;
    }
    // file: and every other scheme have an opaque origin.
    return "null";
}

std::string Url::host() const {
    if (!m_host) {
        return {};
    }
    if (!m_port) {
        return m_host->serialize();
    }
    return m_host->serialize() + ":" + std::to_string(*m_port);
}

std::string Url::hostname() const {
    return m_host ? m_host->serialize() : std::string();
}

std::string Url::port() const {
    return m_port ? std::to_string(*m_port) : std::string();
}

std::string Url::pathname() const {
    if (m_has_opaque_path) {
        return m_opaque_path;
    }
    // A trailing slash is an empty last segment: {"a", ""} gives "/a/", while an empty list gives
    // an empty string.
    std::string out;
    for (const auto& segment : m_path) {
        out.push_back('/');
        out += segment;
    }
    return out;
}

std::string Url::search() const {
    // Absent and empty queries look the same here; query() tells them apart.
    if (!m_query || m_query->empty()) {
        return {};
    }
    return "?" + *m_query;
}

std::string Url::hash() const {
    if (!m_fragment || m_fragment->empty()) {
        return {};
    }
    return "#" + *m_fragment;
}

}  // namespace torvanel::url
