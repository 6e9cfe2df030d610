// Z85 text encoding (ZeroMQ RFC 32): 4 bytes become 5 printable characters.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace torvanel::z85 {

// The 85 characters, in digit order. None is a quote or a backslash.
inline constexpr std::string_view alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

// The input length must be a multiple of 4; otherwise nothing is encoded.
[[nodiscard]] std::optional<std::string> encode(std::span<const std::uint8_t> bytes);

// The input length must be a multiple of 5 and every character from the alphabet.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> decode(std::string_view text);

}  // namespace torvanel::z85
