#include "platform/download_name.h"

namespace torvanel::platform {

namespace {
constexpr std::string_view fallback_name = "download";
}

std::string safe_download_name(std::string_view suggested) {
    // Only the last path component: a server must not pick the folder a file lands in.
    if (auto slash = suggested.find_last_of("/\\"); slash != std::string_view::npos) {
        suggested.remove_prefix(slash + 1);
    }
    std::string name;
    for (char c : suggested) {
        name += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '_' : c;
    }
    auto first = name.find_first_not_of(". ");
    if (first == std::string::npos) {
        return std::string(fallback_name);
    }
    name.erase(0, first);
    while (!name.empty() && (name.back() == ' ' || name.back() == '.')) {
        name.pop_back();
    }
    return name;
}

std::string numbered_file_name(std::string_view name, unsigned n) {
    if (n == 0) {
        return std::string(name);
    }
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        dot = name.size();
    }
    return std::string(name.substr(0, dot)) + " (" + std::to_string(n) + ")" +
           std::string(name.substr(dot));
}

std::string first_free_file_name(std::string_view name,
                                 const std::function<bool(const std::string&)>& exists) {
    for (unsigned n = 0;; ++n) {
        auto candidate = numbered_file_name(name, n);
        if (!exists(candidate)) {
            return candidate;
        }
    }
}

}  // namespace torvanel::platform
