// Feeds arbitrary bytes to the MIME type parser and checks that a serialised MIME type parses
// back to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "url/mime_type.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using torvanel::url::MimeType;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto mime_type = MimeType::parse(input);
    if (!mime_type) {
        return 0;
    }
    const auto again = MimeType::parse(mime_type->serialize());
    if (!again || *again != *mime_type) {
        std::abort();
    }
    return 0;
}
