#pragma once

#include <string>
#include <string_view>

namespace torvanel::url {

// The WHATWG percent-encode sets; each one contains the one before it, except that the
// query sets branch off after Fragment. Every set holds all bytes outside printable ASCII.
enum class PercentEncodeSet {
    C0Control,
    Fragment,
    Query,
    SpecialQuery,
    Path,
    Userinfo,
    Component,
    FormUrlencoded,
};

[[nodiscard]] bool in_percent_encode_set(char byte, PercentEncodeSet set);

// Appends `bytes` to `out`, writing each byte of the set as "%XX" (upper-case hex). Bytes,
// not code points, are encoded: for UTF-8 input this equals encoding each code point's UTF-8.
void percent_encode_append(std::string& out, std::string_view bytes, PercentEncodeSet set);

[[nodiscard]] std::string percent_encode(std::string_view bytes, PercentEncodeSet set);

// Turns each "%XX" (two hex digits, either case) into its byte; any other "%" stays as it is.
// The result is bytes and need not be valid UTF-8.
[[nodiscard]] std::string percent_decode(std::string_view input);

}  // namespace torvanel::url
