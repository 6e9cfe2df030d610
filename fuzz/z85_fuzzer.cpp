// Z85 both ways: encoded bytes decode to themselves, and decoded text encodes to itself.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "util/z85.h"

using namespace torvanel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const auto encoded = z85::encode(bytes);
    if (encoded.has_value() != (size % 4 == 0)) {
        std::abort();
    }
    if (encoded) {
        if (encoded->size() != size / 4 * 5 ||
            encoded->find_first_not_of(z85::alphabet) != std::string::npos) {
            std::abort();
        }
        const auto decoded = z85::decode(*encoded);
        if (!decoded || !std::equal(decoded->begin(), decoded->end(), bytes.begin(), bytes.end())) {
            std::abort();
        }
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto decoded = z85::decode(text)) {
        const auto again = z85::encode(*decoded);
        if (!again || *again != text) {
            std::abort();
        }
    }
    return 0;
}
