// Compresses test assets the way the build compresses dist/.
#pragma once

#include <brotli/encode.h>

#include <string>
#include <string_view>

namespace torvanel::content::testing {

// The buffer starts at the library's upper bound; size goes in as that capacity and comes back as
// the length written. An empty result means failure, since even empty text compresses to at least
// one byte.
inline std::string brotli_compress(std::string_view text) {
    std::string out(BrotliEncoderMaxCompressedSize(text.size()), '\0');
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(11, 22, BROTLI_MODE_GENERIC, text.size(),
                               reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                               reinterpret_cast<std::uint8_t*>(out.data()))) {
        return {};
    }
    out.resize(size);
    return out;
}

// Only a view: the vector must outlive it.
inline std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace torvanel::content::testing
