#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <tl/expected.hpp>

#include "url/url_error.h"

namespace torvanel::url {

enum class HostKind { Domain, Ipv4, Ipv6, Opaque, Empty };

// Whether the host belongs to a special scheme (domain, IPv4 or IPv6) or not (opaque or IPv6).
enum class HostMode { Special, Opaque };

// A parsed host. Immutable; the serialisation is computed once at parse time.
class Host {
public:
    // The host parser: `input` is the raw host text of a URL, valid UTF-8, possibly with
    // percent-escapes; IPv6 addresses come with their brackets.
    [[nodiscard]] static tl::expected<Host, UrlError> parse(std::string_view input, HostMode mode);
    [[nodiscard]] static Host empty() { return Host(HostKind::Empty, {}); }

    [[nodiscard]] HostKind kind() const { return m_kind; }
    // Lower-case ASCII domain, dotted IPv4, bracketed compressed IPv6, or opaque text.
    [[nodiscard]] const std::string& serialize() const { return m_serialized; }
    [[nodiscard]] std::uint32_t ipv4() const { return m_ipv4; }
    [[nodiscard]] const std::array<std::uint16_t, 8>& ipv6() const { return m_ipv6; }

    friend bool operator==(const Host& a, const Host& b) {
        return a.m_kind == b.m_kind && a.m_serialized == b.m_serialized;
    }

private:
    Host(HostKind kind, std::string serialized)
        : m_kind(kind), m_serialized(std::move(serialized)) {}

    HostKind m_kind;
    std::string m_serialized;
    std::uint32_t m_ipv4 = 0;
    std::array<std::uint16_t, 8> m_ipv6{};
};

}  // namespace torvanel::url
