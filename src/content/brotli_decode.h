// Decoding of brotli (RFC 7932) streams, as the embedded assets are stored.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace torvanel::content {

// The decoded bytes of one complete stream; absent when the stream is corrupt, truncated or
// followed by anything. Thread-safe: every call uses its own decoder.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> brotli_decode(std::string_view stream);

}  // namespace torvanel::content
