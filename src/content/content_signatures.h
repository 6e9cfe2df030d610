// Recognises a body's format from its first bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace torvanel::content {

// The media type of the first matching signature. Families are tried in a fixed order of
// preference: executables and binary code, e-books, images, video, audio, fonts, office
// documents, archives, then HTML, XML and shell-script text. Text that is none of those three
// gives no match, so plain text falls through to the caller's own rule.
[[nodiscard]] std::optional<std::string_view> sniff_content_type(
    std::span<const std::uint8_t> body);

}  // namespace torvanel::content
