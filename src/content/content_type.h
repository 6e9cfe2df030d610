// The "Content-Type" of an app-scheme answer.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace torvanel::content {

// By the text after the last "." of |name| (the whole name without one); "text/html" for
// every suffix the table does not list.
[[nodiscard]] std::string_view content_type_for_suffix(std::string_view name);

// The body's signature decides first, unless |name| ends with ".svg" (SVG is XML text and
// would otherwise be sent as "text/xml"); then the suffix. |name| is the requested name, not
// the asset that answered it.
[[nodiscard]] std::string_view choose_content_type(std::string_view name,
                                                   std::span<const std::uint8_t> body);

}  // namespace torvanel::content
