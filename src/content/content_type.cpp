/*
 * Picks a media type from a body's signature or, failing that, from the name's suffix.
 */
#include "content/content_type.h"

#include <array>
#include <utility>

#include "content/content_signatures.h"

namespace torvanel::content {
namespace {

// Matched exactly, so "CSS" gets the fallback. The array's size must equal the number of entries:
// a spare slot would be an empty pair, which a name ending in "." would match.
constexpr std::array<std::pair<std::string_view, std::string_view>, 16> suffix_types{{
    {"css", "text/css"},
    {"less", "text/css"},
    {"sass", "text/css"},
    {"styl", "text/css"},
    {"csv", "text/csv"},
    {"ico", "image/vnd.microsoft.icon"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"json", "application/json"},
    {"jsonld", "application/ld+json"},
    {"mp4", "video/mp4"},
    {"bin", "application/octet-stream"},
    {"rtf", "application/rtf"},
    {"svg", "image/svg+xml"},
    {"txt", "text/plain"},
    {"html", "text/html"},
}};

constexpr std::string_view fallback_type = "text/html";

}  // namespace

std::string_view content_type_for_suffix(std::string_view name) {
    auto dot = name.rfind('.');
    // "app.min.js" gives "js". Without a dot the whole name is looked up, so a file called "json"
    // counts as JSON.
    auto suffix = dot == std::string_view::npos ? name : name.substr(dot + 1);
    for (const auto& [known, type] : suffix_types) {
        if (suffix == known) {
            return type;
        }
    }
    return fallback_type;
}

std::string_view choose_content_type(std::string_view name, std::span<const std::uint8_t> body) {
    // The test is case-sensitive: "logo.SVG" is still sniffed.
    if (!name.ends_with(".svg")) {
        if (auto sniffed = sniff_content_type(body)) {
            return *sniffed;
        }
    }
    return content_type_for_suffix(name);
}

}  // namespace torvanel::content
