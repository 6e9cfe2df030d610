/*
 * Looks a header up by name, ignoring the case of ASCII letters only, and returns the first match
 * as a view into the list, which must outlive it.
 */
#include "platform/web_types.h"

#include <algorithm>

namespace torvanel::platform {

std::optional<std::string_view> find_header(const HeaderList& headers, std::string_view name) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    for (auto& [key, value] : headers) {
        if (key.size() == name.size() &&
            std::equal(key.begin(), key.end(), name.begin(),
                       [&](char a, char b) { return lower(a) == lower(b); })) {
            return std::string_view(value);
        }
    }
    return std::nullopt;
}

}  // namespace torvanel::platform
