/*
 * Converts between bytes and Z85 text one group at a time, 4 big-endian bytes to 5 base-85 digits,
 * most significant digit first. Empty input gives an empty result, not nullopt.
 */
#include "util/z85.h"

#include <array>

namespace torvanel::z85 {

std::optional<std::string> encode(std::span<const std::uint8_t> bytes) {
    if (bytes.size() % 4 != 0) {
        return std::nullopt;
    }
    std::string text;
    text.reserve(bytes.size() / 4 * 5);
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        std::uint32_t value = (std::uint32_t{bytes[i]} << 24) |
                              (std::uint32_t{bytes[i + 1]} << 16) |
                              (std::uint32_t{bytes[i + 2]} << 8) | std::uint32_t{bytes[i + 3]};
        std::array<char, 5> group{};
        // The remainder gives the least significant digit first, so the group is filled from its
        // end.
        for (std::size_t d = 5; d-- > 0;) {
            group[d] = alphabet[value % 85];
            value /= 85;
        }
        text.append(group.data(), group.size());
    }
    return text;
}

std::optional<std::vector<std::uint8_t>> decode(std::string_view text) {
    if (text.size() % 5 != 0) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 5 * 4);
    for (std::size_t i = 0; i < text.size(); i += 5) {
        // Five digits reach 85^5 - 1 = 4437053124, which is more than 32 bits hold, so the sum
        // needs a wider type for the range check below to see the overflow.
        std::uint64_t value = 0;
        for (std::size_t d = 0; d < 5; ++d) {
            auto digit = alphabet.find(text[i + d]);
            if (digit == std::string_view::npos) {
                return std::nullopt;
            }
            value = value * 85 + digit;
        }
        if (value > 0xFFFFFFFFu) {
            return std::nullopt;
        }
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    }
    return bytes;
}

}  // namespace torvanel::z85
