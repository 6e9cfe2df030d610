#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace torvanel::url {

// RFC 3492 Punycode of one label given as valid UTF-8, without the "xn--" prefix.
// Empty when the label is not valid UTF-8.
[[nodiscard]] std::optional<std::string> punycode_encode(std::string_view utf8_label);

}  // namespace torvanel::url
