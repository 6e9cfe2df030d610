// A read-only table of brotli-compressed assets, keyed by absolute path ("/index.html").
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace torvanel::content {

class AssetTable {
public:
    struct Entry {
        std::string_view key;         // "/" + path with "/" separators, case-sensitive
        std::string_view compressed;  // one brotli stream
    };

    // |entries| and the bytes they view must outlive the table.
    explicit AssetTable(std::span<const Entry> entries) : m_entries(entries) {}

    // Decodes on every read; the bytes belong to the caller. A stream that does not decode
    // counts as absent. Thread-safe: the table never changes.
    [[nodiscard]] std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;

    [[nodiscard]] std::span<const Entry> entries() const { return m_entries; }

private:
    std::span<const Entry> m_entries;
};

// The files of dist/ as compiled into the program.
[[nodiscard]] const AssetTable& embedded_assets();

}  // namespace torvanel::content
