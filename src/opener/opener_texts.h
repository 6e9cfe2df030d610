// The opener's fixed texts, as a page receives them in a rejected call.
#pragma once

#include <string>
#include <string_view>

namespace torvanel::opener::texts {

// Builds the opener's failure texts by putting a value straight after a fixed beginning, without
// quotes or escaping, so that beginning must bring its own separator: "invalid url: " and "a b"
// give "invalid url: a b".
inline std::string with_value(std::string_view text, std::string_view value) {
    std::string filled(text);
    filled += value;
    return filled;
}

inline std::string url_not_allowed(std::string_view url) {
    return with_value("Not allowed to open url ", url);
}
inline std::string path_not_allowed(std::string_view path) {
    return with_value("Not allowed to open path ", path);
}
inline std::string invalid_url(std::string_view url) {
    return with_value("invalid url: ", url);
}
inline std::string invalid_path(std::string_view path) {
    return with_value("not an absolute path: ", path);
}
// |command| is the name the page called, as in "invalid args for command open_url".
inline std::string invalid_arguments(std::string_view command) {
    return with_value("invalid args for command ", command);
}

}  // namespace torvanel::opener::texts
