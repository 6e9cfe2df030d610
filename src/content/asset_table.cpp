/*
 * Finds an asset by exact key in a linear scan and decompresses it anew on each call.
 */
#include "content/asset_table.h"

#include "content/brotli_decode.h"

namespace torvanel::content {

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view key) const {
    for (const auto& entry : m_entries) {
        if (entry.key == key) {
            return brotli_decode(entry.compressed);
        }
    }
    return std::nullopt;
}

}  // namespace torvanel::content
