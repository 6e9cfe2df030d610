/*
 * Draws the key's bytes and encodes them, passing on any random source error.
 */
#include "shell/invoke_key.h"

#include <array>
#include <cstdint>

#include "util/secure_random.h"
#include "util/z85.h"

namespace torvanel {

Result<std::string> generate_invoke_key() {
    std::array<std::uint8_t, 16> bytes{};
    if (auto filled = fill_secure_random(bytes); !filled) {
        return tl::unexpected(filled.error());
    }
    // Z85 needs a multiple of four bytes; 16 give 20 characters.
    return *z85::encode(bytes);
}

}  // namespace torvanel
