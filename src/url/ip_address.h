#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "url/url_error.h"

namespace torvanel::url {

using Ipv6Address = std::array<std::uint16_t, 8>;

// True when the last dot-separated label (ignoring one trailing empty label) is a number,
// which makes the host parser read the whole domain as IPv4.
[[nodiscard]] bool ends_in_a_number(std::string_view domain);

// Accepts one to four parts, each decimal, octal ("0" prefix) or hex ("0x" prefix).
[[nodiscard]] tl::expected<std::uint32_t, UrlError> parse_ipv4(std::string_view input);
// Takes the text between the brackets.
[[nodiscard]] tl::expected<Ipv6Address, UrlError> parse_ipv6(std::string_view input);

[[nodiscard]] std::string serialize_ipv4(std::uint32_t address);
// With brackets, lower-case hex and the first longest run of two or more zero pieces as "::".
[[nodiscard]] std::string serialize_ipv6(const Ipv6Address& address);

}  // namespace torvanel::url
