// Reading header values the way the bridge's wire format expects them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace torvanel::bridge {

// Printable ASCII, space and tab: what a header value must be to be read as text.
[[nodiscard]] bool is_visible_ascii(std::string_view value);

// A decimal unsigned 32-bit number with an optional leading "+", and nothing else.
[[nodiscard]] std::optional<std::uint32_t> parse_u32(std::string_view text);

// The parser's message without the library's "[json.exception…] " tag.
[[nodiscard]] std::string json_error_message(const nlohmann::json::exception& error);

// Compares two texts in time that depends only on their lengths, so the key check tells an
// attacker nothing about how much of a guess was right.
[[nodiscard]] bool equal_constant_time(std::string_view a, std::string_view b);

}  // namespace torvanel::bridge
