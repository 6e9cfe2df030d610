/*
 * Fills templates by plain text search, with one full pass over the text for each replacement.
 * JSON values are escaped when their replacement is built, so render_template only finds and
 * copies.
 */
#include "bridge/script_template.h"

namespace torvanel::bridge {

// The JS string literal consumes one level of escapes before JSON.parse sees the text, hence the
// doubled backslashes. The string it's dumps as "it's" and comes out as JSON.parse('"it\'s"').
std::string json_parse_literal(const nlohmann::json& value) {
    auto text = value.dump();
    std::string out = "JSON.parse('";
    out.reserve(out.size() + text.size() + 2);
    for (char c : text) {
        if (c == '\\' || c == '\'') {
            out += '\\';
        }
        out += c;
    }
    out += "')";
    return out;
}

TemplateReplacement TemplateReplacement::json(std::string marker, const nlohmann::json& value) {
    return {std::move(marker), json_parse_literal(value)};
}

TemplateReplacement TemplateReplacement::raw(std::string marker, std::string text) {
    return {std::move(marker), std::move(text)};
}

std::string render_template(std::string_view text,
                            std::span<const TemplateReplacement> replacements) {
    std::string current(text);
    for (auto& replacement : replacements) {
        // An empty marker would match at from without moving it on, and the loop below would never
        // end.
        if (replacement.marker.empty()) {
            continue;
        }
        std::string next;
        next.reserve(current.size());
        std::size_t from = 0;
        for (auto at = current.find(replacement.marker); at != std::string::npos;
             at = current.find(replacement.marker, from)) {
            next.append(current, from, at - from);
            next += replacement.text;
            from = at + replacement.marker.size();
        }
        next.append(current, from);
        current = std::move(next);
    }
    return current;
}

}  // namespace torvanel::bridge
