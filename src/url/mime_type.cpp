/*
 * Parses a MIME type string into a type, a subtype and a parameter list, and writes such a record
 * back as text. MimeType::parse moves one position forward through the trimmed input;
 * collect_until stops on a delimiter without consuming it, so the caller has to step over it. A
 * bad type or subtype ends the parse with an error, while a bad parameter is dropped and parsing
 * goes on.
 */
#include "url/mime_type.h"

#include <cstddef>
#include <cstdint>

namespace torvanel::url {
namespace {

bool is_http_whitespace(char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

bool is_token_code_point(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    switch (c) {
        case '!':
        case '#':
        case '$':
        case '%':
        case '&':
        case '\'':
        case '*':
        case '+':
        case '-':
        case '.':
        case '^':
        case '_':
        case '`':
        case '|':
        case '~':
            return true;
        default:
            return false;
    }
}

// The cast matters where char is signed: bytes from 0x80 up would otherwise compare as negative.
// Control characters other than tab are refused, as is 0x7F.
bool is_quoted_string_token_code_point(char c) {
    const auto byte = static_cast<std::uint8_t>(c);
    return byte == 0x09 || (byte >= 0x20 && byte <= 0x7E) || byte >= 0x80;
}

bool all_token_code_points(std::string_view text) {
    for (const char c : text) {
        if (!is_token_code_point(c)) {
            return false;
        }
    }
    return true;
}

std::string ascii_lowercase(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

std::string_view trim_trailing_whitespace(std::string_view text) {
    while (!text.empty() && is_http_whitespace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Reads from `position` up to (not including) the first byte of `stops`, or to the end.
std::string_view collect_until(std::string_view input, std::size_t& position,
                               std::string_view stops) {
    const std::size_t start = position;
    // `position` may equal the input size, which gives an empty result, but must not exceed it, or
    // substr throws.
    std::size_t end = input.find_first_of(stops, start);
    if (end == std::string_view::npos) {
        end = input.size();
    }
    position = end;
    return input.substr(start, end - start);
}

// "collect an HTTP quoted string" with extract-value; `position` is at the opening quote.
std::string collect_quoted_string(std::string_view input, std::size_t& position) {
    std::string value;
    ++position;
    while (true) {
        value += collect_until(input, position, "\"\\");
        if (position >= input.size()) {
            break;
        }
        const char quote_or_backslash = input[position];
        ++position;
        // An unescaped quote ends the value, and `position` is left just after it. A missing
        // closing quote is tolerated: the value then runs to the end of the input.
        if (quote_or_backslash != '\\') {
            break;
        }
        // A backslash as the last byte has nothing to escape and is kept as itself.
        if (position >= input.size()) {
            value.push_back('\\');
            break;
        }
        value.push_back(input[position]);
        ++position;
    }
    return value;
}

}  // namespace

std::string_view describe(MimeTypeError error) {
    switch (error) {
        case MimeTypeError::InvalidType:
            return "invalid MIME type";
        case MimeTypeError::MissingSubtype:
            return "MIME type without a subtype";
        case MimeTypeError::InvalidSubtype:
            return "invalid MIME subtype";
    }
    return "invalid MIME type";
}

tl::expected<MimeType, MimeTypeError> MimeType::parse(std::string_view input) {
    while (!input.empty() && is_http_whitespace(input.front())) {
        input.remove_prefix(1);
    }
    input = trim_trailing_whitespace(input);

    std::size_t position = 0;
    const std::string_view type = collect_until(input, position, "/");
    if (type.empty() || !all_token_code_points(type)) {
        return tl::unexpected(MimeTypeError::InvalidType);
    }
    // No "/" was found, as in "text", so the first collect_until ran to the end.
    if (position >= input.size()) {
        return tl::unexpected(MimeTypeError::MissingSubtype);
    }
    ++position;
    const std::string_view subtype = trim_trailing_whitespace(collect_until(input, position, ";"));
    if (subtype.empty() || !all_token_code_points(subtype)) {
        return tl::unexpected(MimeTypeError::InvalidSubtype);
    }

    // From here on there is no error return; what follows can only add parameters or skip them.
    MimeType mime_type(ascii_lowercase(type), ascii_lowercase(subtype));
    while (position < input.size()) {
        ++position;  // the ";"
        while (position < input.size() && is_http_whitespace(input[position])) {
            ++position;
        }
        std::string name = ascii_lowercase(collect_until(input, position, ";="));
        if (position < input.size()) {
            // A name without "=" is skipped. `position` stays on the ";", which the next round
            // steps over.
            if (input[position] == ';') {
                continue;
            }
            ++position;  // the "="
        }
        // Covers both "a/b;x" and "a/b;x=": nothing follows the name, so no parameter is added.
        if (position >= input.size()) {
            break;
        }
        std::string value;
        if (input[position] == '"') {
            value = collect_quoted_string(input, position);
            // Discards what stands between the closing quote and the next ";", so x="1"2;y=3 gives
            // x the value 1.
            collect_until(input, position, ";");
        } else {
            value = trim_trailing_whitespace(collect_until(input, position, ";"));
            // An empty unquoted value drops the parameter, whereas the quoted form x="" is kept
            // with an empty value.
            if (value.empty()) {
                continue;
            }
        }
        bool value_ok = true;
        for (const char c : value) {
            value_ok = value_ok && is_quoted_string_token_code_point(c);
        }
        // The lookup for an existing name is what makes the first occurrence win; it must run
        // before `name` is moved from.
        if (!name.empty() && all_token_code_points(name) && value_ok &&
            !mime_type.parameter(name)) {
            mime_type.m_parameters.emplace_back(std::move(name), std::move(value));
        }
    }
    return mime_type;
}

std::optional<std::string_view> MimeType::parameter(std::string_view name) const {
    for (const auto& [key, value] : m_parameters) {
        if (key == name) {
            // The view points into m_parameters, so it must not be used after this MimeType is
            // destroyed or assigned to.
            return std::string_view(value);
        }
    }
    return std::nullopt;
}

std::string MimeType::serialize() const {
    std::string out = essence();
    for (const auto& [name, value] : m_parameters) {
        out.push_back(';');
        out += name;
        out.push_back('=');
        if (!value.empty() && all_token_code_points(value)) {
            out += value;
            continue;
        }
        out.push_back('"');
        for (const char c : value) {
            // Quotes and backslashes get a backslash in front, which collect_quoted_string removes
            // again, so a"b is written as "a\"b" and parses back to the same value.
            if (c == '"' || c == '\\') {
                out.push_back('\\');
            }
            out.push_back(c);
        }
        out.push_back('"');
    }
    return out;
}

}  // namespace torvanel::url
