// Fast paths for the JSON that every page call meets: checking a request body without building
// it, and writing a string answer. Both agree with nlohmann-json, which stays the reference.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "util/result.h"

namespace torvanel::bridge {

enum class JsonCheck { Valid, Invalid, Unsure };

// RFC 8259 as nlohmann-json reads it: one value, an optional UTF-8 BOM, strings of valid UTF-8
// with paired surrogate escapes. Unsure when only the full parser can tell (a number that may
// not fit a double). Allocates nothing unless nesting runs deeper than 15 levels.
[[nodiscard]] JsonCheck check_json(std::string_view text);

// The JSON value at the start of |text| (no BOM, no space before it) and where it ends; what
// follows is not looked at. Valid means the value's text alone passes check_json.
struct JsonValueCheck {
    JsonCheck check = JsonCheck::Invalid;
    std::size_t length = 0;
};
[[nodiscard]] JsonValueCheck check_json_value(std::string_view text);

// Parses with nlohmann-json; the error is the parser's message.
[[nodiscard]] Result<nlohmann::json> parse_json(std::string_view text);

// Fails, in the parser's words, on a text holding a NUL byte: nlohmann-json's lexer takes a NUL
// for the end of the input, so "{}\0junk" would pass as "{}" and whatever follows go unread.
[[nodiscard]] Result<> refuse_nul(std::string_view text);

// Appends |text| as a JSON string literal, escaped as nlohmann-json's dump() does. False, with
// |out| unchanged, when |text| is not valid UTF-8.
[[nodiscard]] bool append_json_string(std::string& out, std::string_view text);

// The JSON text of an answer value. Fails only on a string that is not UTF-8.
[[nodiscard]] Result<std::string> to_json_text(const nlohmann::json& value);

}  // namespace torvanel::bridge
