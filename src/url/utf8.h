#pragma once

#include <string>
#include <string_view>

namespace torvanel::url {

// U+FFFD REPLACEMENT CHARACTER in UTF-8.
inline constexpr std::string_view k_replacement_character = "\xEF\xBF\xBD";

// Reads bytes as UTF-8 and replaces each maximal invalid subpart with U+FFFD, as the
// WHATWG "UTF-8 decode without BOM" does; a leading BOM is kept. The result is valid UTF-8.
[[nodiscard]] std::string utf8_decode_lossy(std::string_view bytes);

[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

// The code points of `bytes`, which must be valid UTF-8.
[[nodiscard]] std::u32string code_points(std::string_view bytes);

}  // namespace torvanel::url
