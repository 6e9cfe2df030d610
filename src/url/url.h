#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "url/host.h"
#include "url/url_error.h"

namespace torvanel::url {

class Url;
using UrlResult = tl::expected<Url, UrlError>;

// A URL record as the WHATWG URL Standard defines it, made only by `parse`. The string
// getters return what the standard's JavaScript API getters of the same names return.
class Url {
public:
    // The basic URL parser without state override. Input is read as UTF-8; invalid sequences
    // count as U+FFFD. Never throws for bad input: failure is the error value.
    [[nodiscard]] static UrlResult parse(std::string_view input, const Url* base = nullptr);

    [[nodiscard]] std::string href() const;
    // The serialised origin: scheme://host[:port] for http(s), ws(s) and ftp, the inner URL's
    // origin for blob: URLs wrapping http(s), else "null" (an opaque origin).
    [[nodiscard]] std::string origin() const;
    [[nodiscard]] std::string protocol() const { return m_scheme + ":"; }
    [[nodiscard]] const std::string& username() const { return m_username; }
    [[nodiscard]] const std::string& password() const { return m_password; }
    [[nodiscard]] std::string host() const;
    [[nodiscard]] std::string hostname() const;
    [[nodiscard]] std::string port() const;
    [[nodiscard]] std::string pathname() const;
    [[nodiscard]] std::string search() const;
    [[nodiscard]] std::string hash() const;

    [[nodiscard]] const std::string& scheme() const { return m_scheme; }
    // Absent when the URL has no port or names its scheme's default port.
    [[nodiscard]] std::optional<std::uint16_t> port_number() const { return m_port; }
    [[nodiscard]] const std::optional<Host>& host_record() const { return m_host; }
    [[nodiscard]] bool is_special() const;
    [[nodiscard]] bool has_opaque_path() const { return m_has_opaque_path; }
    // Path segments; empty for an opaque path.
    [[nodiscard]] const std::vector<std::string>& path_segments() const { return m_path; }
    [[nodiscard]] const std::optional<std::string>& query() const { return m_query; }
    [[nodiscard]] const std::optional<std::string>& fragment() const { return m_fragment; }

    friend bool operator==(const Url& a, const Url& b) { return a.href() == b.href(); }

private:
    friend class UrlParser;
    Url() = default;

    std::string m_scheme;
    std::string m_username;
    std::string m_password;
    std::optional<Host> m_host;
    std::optional<std::uint16_t> m_port;
    std::vector<std::string> m_path;
    std::string m_opaque_path;
    bool m_has_opaque_path = false;
    std::optional<std::string> m_query;
    std::optional<std::string> m_fragment;
};

// The default port of a special scheme, if it has one ("file" has none).
[[nodiscard]] std::optional<std::uint16_t> default_port(std::string_view scheme);
[[nodiscard]] bool is_special_scheme(std::string_view scheme);

}  // namespace torvanel::url
