/*
 * Percent-encodes bytes according to a chosen set, and decodes such text again. in_set defines the
 * sets, and make_table evaluates it at compile time into k_table, which in_percent_encode_set
 * reads for the encoding functions. Decoding needs no set and does not use the table.
 */
#include "url/percent_encoding.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace torvanel::url {
namespace {

// Larger sets are built by calling in_set on a smaller one, so a character added to Query also
// reaches SpecialQuery, Path, Userinfo, Component and FormUrlencoded. Fragment stands apart.
constexpr bool in_set(std::uint8_t byte, PercentEncodeSet set) {
    if (byte < 0x20 || byte > 0x7E) {
        return true;
    }
    const char c = static_cast<char>(byte);
    switch (set) {
        case PercentEncodeSet::C0Control:
            return false;
        case PercentEncodeSet::Fragment:
            return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
        case PercentEncodeSet::Query:
            return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
        case PercentEncodeSet::SpecialQuery:
            return in_set(byte, PercentEncodeSet::Query) || c == '\'';
        case PercentEncodeSet::Path:
            return in_set(byte, PercentEncodeSet::Query) || c == '?' || c == '`' || c == '{' ||
                   c == '}';
        case PercentEncodeSet::Userinfo:
            return in_set(byte, PercentEncodeSet::Path) || c == '/' || c == ':' || c == ';' ||
                   c == '=' || c == '@' || (c >= '[' && c <= '^') || c == '|';
        case PercentEncodeSet::Component:
            // The range from '$' to '&' includes '%', which the smaller sets leave out. Encoding
            // "%20" with Path therefore leaves it unchanged, while Component gives "%2520".
            return in_set(byte, PercentEncodeSet::Userinfo) || (c >= '$' && c <= '&') || c == '+' ||
                   c == ',';
        case PercentEncodeSet::FormUrlencoded:
            return in_set(byte, PercentEncodeSet::Component) || c == '!' ||
                   (c >= '\'' && c <= ')') || c == '~';
    }
    return true;
}

// Enumerator values serve as bit positions, so they must lie in 0 to 7; a ninth set would also
// need a wider table element than std::uint8_t.
constexpr std::size_t k_set_count = 8;

// One bit per set for every byte, so that the encoder does a single lookup per byte.
constexpr std::array<std::uint8_t, 256> make_table() {
    std::array<std::uint8_t, 256> table{};
    for (std::size_t byte = 0; byte < table.size(); ++byte) {
        std::uint8_t bits = 0;
        for (std::size_t set = 0; set < k_set_count; ++set) {
            if (in_set(static_cast<std::uint8_t>(byte), static_cast<PercentEncodeSet>(set))) {
                bits = static_cast<std::uint8_t>(bits | (1U << set));
            }
        }
        table[byte] = bits;
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> k_table = make_table();

int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

}  // namespace

bool in_percent_encode_set(char byte, PercentEncodeSet set) {
    const auto bit = 1U << static_cast<unsigned>(set);
    // The cast to an unsigned byte keeps the index in 0 to 255 where char is signed.
    return (k_table[static_cast<std::uint8_t>(byte)] & bit) != 0;
}

// `bytes` must not view `out` itself, since appending may reallocate its buffer. A byte in the set
// becomes three characters: 0xC3 gives "%C3".
void percent_encode_append(std::string& out, std::string_view bytes, PercentEncodeSet set) {
    static constexpr std::string_view k_hex = "0123456789ABCDEF";
    for (const char c : bytes) {
        if (!in_percent_encode_set(c, set)) {
            out.push_back(c);
            continue;
        }
        const auto byte = static_cast<std::uint8_t>(c);
        out.push_back('%');
        out.push_back(k_hex[byte >> 4U]);
        out.push_back(k_hex[byte & 0x0FU]);
    }
}

std::string percent_encode(std::string_view bytes, PercentEncodeSet set) {
    std::string out;
    out.reserve(bytes.size());
    percent_encode_append(out, bytes, set);
    return out;
}

std::string percent_decode(std::string_view input) {
    std::string out;
    out.reserve(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        // Both hex digits must exist, so a trailing "%4" is copied as it stands, as is "%zz".
        if (input[i] == '%' && i + 2 < input.size()) {
            const int high = hex_value(input[i + 1]);
            const int low = hex_value(input[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                // Together with the loop increment this skips the whole triplet. Decoded output is
                // not scanned again: "%2541" gives "%41", not "A".
                i += 2;
                continue;
            }
        }
        out.push_back(input[i]);
    }
    return out;
}

}  // namespace torvanel::url
