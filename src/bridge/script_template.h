// Filling page-script templates. "__TEMPLATE_x__" markers take a JSON value wrapped as
// JSON.parse('…'); "__RAW_x__" markers take a text verbatim.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace torvanel::bridge {

struct TemplateReplacement {
    std::string marker;
    std::string text;  // what replaces every occurrence of the marker

    // A "__TEMPLATE_" value: its JSON, escaped for a single-quoted JS string, inside JSON.parse.
    static TemplateReplacement json(std::string marker, const nlohmann::json& value);
    // A "__RAW_" value: the text as it is.
    static TemplateReplacement raw(std::string marker, std::string text);
};

// JSON.parse('<json with \ and ' escaped>')
[[nodiscard]] std::string json_parse_literal(const nlohmann::json& value);

// Applies the replacements in order, each to every occurrence, so text inserted by an earlier
// replacement is subject to the later ones. Markers with no replacement stay as they are.
[[nodiscard]] std::string render_template(std::string_view text,
                                          std::span<const TemplateReplacement> replacements);

}  // namespace torvanel::bridge
