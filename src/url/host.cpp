/*
 * Sorts host text into its kind and stores the serialised form. A leading bracket means IPv6 in
 * both modes; after that, opaque hosts are only checked and escaped, while special hosts become
 * ASCII domains and may then turn out to be IPv4. The first failing step ends the parse with its
 * error.
 */
#include "url/host.h"

#include <cstdint>

#include "url/idna.h"
#include "url/ip_address.h"
#include "url/percent_encoding.h"
#include "url/utf8.h"

namespace torvanel::url {
namespace {

// "%" is not listed, so an opaque host may carry percent-escapes.
bool is_forbidden_host_code_point(char c) {
    switch (c) {
        case '\0':
        case '\t':
        case '\n':
        case '\r':
        case ' ':
        case '#':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '@':
        case '[':
        case '\\':
        case ']':
        case '^':
        case '|':
            return true;
        default:
            return false;
    }
}

}  // namespace

tl::expected<Host, UrlError> Host::parse(std::string_view input, HostMode mode) {
    if (!input.empty() && input.front() == '[') {
        if (input.back() != ']' || input.size() < 2) {
            return tl::unexpected(UrlError::Ipv6Unclosed);
        }
        auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) {
            return tl::unexpected(address.error());
        }
        Host host(HostKind::Ipv6, serialize_ipv6(*address));
        host.m_ipv6 = *address;
        return host;
    }

    if (mode == HostMode::Opaque) {
        for (const char c : input) {
            if (is_forbidden_host_code_point(c)) {
                return tl::unexpected(UrlError::HostInvalidCodePoint);
            }
        }
        // Only an opaque host may be empty; in special mode, domain_to_ascii refuses empty text.
        if (input.empty()) {
            return empty();
        }
        return Host(HostKind::Opaque, percent_encode(input, PercentEncodeSet::C0Control));
    }

    // Only percent-decode (and re-validate UTF-8) when there is something to decode.
    std::string decoded;
    // May point into decoded, which is therefore declared outside the if block.
    std::string_view domain = input;
    if (input.find('%') != std::string_view::npos) {
        decoded = utf8_decode_lossy(percent_decode(input));
        domain = decoded;
    }
    auto ascii = domain_to_ascii(domain);
    if (!ascii) {
        return tl::unexpected(ascii.error());
    }
    // Tested after conversion, so digits written as escapes count too. A host that ends in a
    // number but is no valid IPv4 address is an error, not a domain.
    if (ends_in_a_number(*ascii)) {
        const auto address = parse_ipv4(*ascii);
        if (!address) {
            return tl::unexpected(address.error());
        }
        Host host(HostKind::Ipv4, serialize_ipv4(*address));
        host.m_ipv4 = *address;
        return host;
    }
    return Host(HostKind::Domain, std::move(*ascii));
}

}  // namespace torvanel::url
