#include "platform/download_name.h"

#include <cstdint>
#include <optional>

namespace torvanel::platform {

namespace {
constexpr std::string_view fallback_name = "download";
// An extension longer than this is not one worth keeping whole: it is part of the name.
constexpr std::size_t longest_kept_extension = 32;

// The code point at the start of |text| and its length in bytes; nothing for a malformed
// sequence (its first byte then counts as one byte).
std::optional<std::pair<char32_t, std::size_t>> decode(std::string_view text) {
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    auto lead = byte(0);
    std::size_t length = lead < 0x80           ? 1
                         : (lead >> 5) == 0x6  ? 2
                         : (lead >> 4) == 0xe  ? 3
                         : (lead >> 3) == 0x1e ? 4
                                               : 0;
    if (length == 0 || text.size() < length) {
        return std::nullopt;
    }
    char32_t point = length == 1 ? lead : lead & (0x7f >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xc0) != 0x80) {
            return std::nullopt;
        }
        point = (point << 6) | (byte(i) & 0x3f);
    }
    static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < smallest[length] || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff)) {
        return std::nullopt;
    }
    return std::pair{point, length};
}

bool is_removed(char32_t c) {
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) ||
           // Marks and overrides that change the order in which a name is shown.
           c == 0x061c || c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e) ||
           (c >= 0x2066 && c <= 0x2069);
}

// |text| cut to at most |max_bytes| without splitting a character.
std::string_view cut(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) {
        return text;
    }
    std::size_t end = max_bytes;
    while (end > 0 && (static_cast<std::uint8_t>(text[end]) & 0xc0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

// The position of the extension's dot, or the name's size when it has none worth keeping.
std::size_t extension_start(std::string_view name) {
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || name.size() - dot > longest_kept_extension) {
        return name.size();
    }
    return dot;
}

std::string fitted(std::string_view stem, std::string_view suffix, std::string_view extension,
                   std::size_t max_bytes) {
    std::size_t room = max_bytes > suffix.size() + extension.size()
                           ? max_bytes - suffix.size() - extension.size()
                           : 0;
    return std::string(cut(stem, room)) + std::string(suffix) + std::string(extension);
}

void trim_dots_and_spaces(std::string& name) {
    auto first = name.find_first_not_of(". ");
    name.erase(0, first == std::string::npos ? name.size() : first);
    while (!name.empty() && (name.back() == ' ' || name.back() == '.')) {
        name.pop_back();
    }
}

}  // namespace

std::string safe_download_name(std::string_view suggested, std::size_t max_bytes) {
    // Only the last path component: a server must not pick the folder a file lands in.
    if (auto slash = suggested.find_last_of("/\\"); slash != std::string_view::npos) {
        suggested.remove_prefix(slash + 1);
    }
    std::string name;
    while (!suggested.empty()) {
        auto decoded = decode(suggested);
        if (!decoded) {
            name += '_';
            suggested.remove_prefix(1);
            continue;
        }
        if (!is_removed(decoded->first)) {
            name += suggested.substr(0, decoded->second);
        }
        suggested.remove_prefix(decoded->second);
    }
    trim_dots_and_spaces(name);
    if (name.empty()) {
        return std::string(fallback_name);
    }
    if (name.size() > max_bytes) {
        auto dot = extension_start(name);
        std::string_view view(name);
        name = fitted(view.substr(0, dot), "", view.substr(dot), max_bytes);
        trim_dots_and_spaces(name);
    }
    return name.empty() ? std::string(fallback_name) : name;
}

std::string numbered_file_name(std::string_view name, unsigned n, std::size_t max_bytes) {
    auto dot = extension_start(name);
    std::string suffix = n == 0 ? "" : " (" + std::to_string(n) + ")";
    return fitted(name.substr(0, dot), suffix, name.substr(dot), max_bytes);
}

std::string first_free_file_name(std::string_view name,
                                 const std::function<bool(const std::string&)>& taken,
                                 std::size_t max_bytes) {
    for (unsigned n = 0;; ++n) {
        auto candidate = numbered_file_name(name, n, max_bytes);
        if (!taken(candidate)) {
            return candidate;
        }
    }
}

}  // namespace torvanel::platform
