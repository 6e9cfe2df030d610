#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace torvanel::url {

// RFC 3492 Punycode of one label, without the "xn--" prefix. Empty when the label is not
// valid UTF-8 or its deltas overflow 32 bits, as RFC 3492 has them.
[[nodiscard]] std::optional<std::string> punycode_encode(std::u32string_view label);
[[nodiscard]] std::optional<std::string> punycode_encode(std::string_view utf8_label);

// The code points of a Punycode label (without "xn--"). Empty on a character that is not a
// Punycode digit, an overflow, or a code point beyond U+10FFFF.
[[nodiscard]] std::optional<std::u32string> punycode_decode(std::string_view encoded);

}  // namespace torvanel::url
