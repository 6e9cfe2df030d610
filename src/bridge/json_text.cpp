/*
 * Checks JSON in one forward pass without building a document, parses it with nlohmann-json when
 * the document is needed, and writes values back as JSON text. The checking functions each run a
 * fresh Checker, whose cursor moves over the text while a stack of open brackets stands in for
 * recursion. Inside strings it leans on plain_run to skip ordinary bytes in blocks and looks
 * closely only at quotes, escapes and multi-byte sequences. Parsing refuses NUL bytes first and
 * turns the library's exceptions into error results. Writing tries the direct string path first
 * and leaves everything else to dump().
 */
#include "bridge/json_text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "bridge/header_values.h"
#include "url/utf8.h"

namespace torvanel::bridge {
namespace {

// Whether none of the eight bytes of |word| ends a plain ASCII run of a string: no byte below
// 0x20, no quote, no backslash, none from 0x80.
constexpr bool plain_word(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t highs = 0x8080808080808080;
    // The lowest byte below |n| (n <= 0x80) always sets its high bit here.
    auto any_below = [](std::uint64_t v, std::uint64_t n) { return (v - ones * n) & ~v & highs; };
    // The XOR turns each byte equal to the quote or backslash into zero, so "below 1" finds it. A
    // borrow from a matching byte can also mark the byte above it, which is harmless: only zero
    // against non-zero is read, and the lowest mark is a real match.
    return ((word & highs) | any_below(word, 0x20) | any_below(word ^ (ones * '"'), 1) |
            any_below(word ^ (ones * '\\'), 1)) == 0;
}

// The length of the run of plain string bytes (as plain_word) from |at|, taken a block at a
// time: payloads can be megabytes of them. Up to seven bytes of the run may be left over.
std::size_t plain_run(std::string_view text, std::size_t at) {
    const auto start = at;
#if defined(__SSE2__)
    const auto quote = _mm_set1_epi8('"');
    const auto backslash = _mm_set1_epi8('\\');
    // Signed, so bytes from 0x80 count as below 0x20 too.
    const auto space = _mm_set1_epi8(0x20);
    // Gives 0xFF in each of the 16 byte positions that holds a quote, a backslash, a control byte
    // or a byte from 0x80, and 0 elsewhere.
    auto stops = [&](const char* p) {
        const auto bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote),
                                         _mm_cmpeq_epi8(bytes, backslash)),
                            _mm_cmplt_epi8(bytes, space));
    };
    while (text.size() - at >= 64) {
        const char* p = text.data() + at;
        // The four results are merged so that 64 bytes cost one test. On a hit |at| stays at the
        // block's start and the smaller steps below narrow it down. With a quote 37 bytes in, this
        // loop stops at 0, the next at 32, and the eight-byte loop goes no further, so 32 is
        // returned and the caller walks the last five bytes.
        const auto any = _mm_or_si128(_mm_or_si128(stops(p), stops(p + 16)),
                                      _mm_or_si128(stops(p + 32), stops(p + 48)));
        if (_mm_movemask_epi8(any) != 0) {
            break;
        }
        at += 64;
    }
    while (text.size() - at >= 16 && _mm_movemask_epi8(stops(text.data() + at)) == 0) {
        at += 16;
    }
#endif
    while (text.size() - at >= 8) {
        std::uint64_t word;
        // Copied rather than read through a cast pointer, since |at| can have any alignment.
        std::memcpy(&word, text.data() + at, sizeof word);
        if (!plain_word(word)) {
            break;
        }
        at += 8;
    }
    return at - start;
}

// A cursor over the text. Each helper starts at m_at and, on success, leaves it just past what it
// read; after a failure the position means nothing. Nothing resets the state, so an object serves
// for one run.
class Checker {
public:
    explicit Checker(std::string_view text) : m_text(text) {}

    // One value, the whole text (with its optional BOM) or only its start; |end()| then tells
    // where the value ends.
    enum class Extent { Whole, Prefix };

    JsonCheck run(Extent extent = Extent::Whole) {
        if (extent == Extent::Whole && m_text.starts_with("\xEF\xBB\xBF")) {
            m_at = 3;
        }
        // Containers still open: '[' or '{'.
        std::string stack;
        // Each turn reads one value or opens one container. For {"a":[1,2]} the brace is pushed
        // and key() takes "a":, then the bracket is pushed, 1 is read and the comma starts another
        // turn for 2; the inner loop then pops both containers and finds the stack empty at the
        // end of the text.
        for (;;) {
            skip_space();
            // A value.
            if (!peek_is('[') && !peek_is('{')) {
                if (auto check = scalar(); check != JsonCheck::Valid) {
                    return check;
                }
            } else {
                const char open = m_text[m_at++];
                skip_space();
                // An empty container is a finished value and is never pushed. This is the one
                // place where a closing bracket may come straight after the opening one.
                if (peek_is(open == '[' ? ']' : '}')) {
                    ++m_at;
                } else {
                    stack.push_back(open);
                    if (open == '{' && !key()) {
                        return JsonCheck::Invalid;
                    }
                    continue;
                }
            }
            // After a value: close containers until one goes on with a comma.
            for (;;) {
                // Tested before spaces are skipped, so that end() lands right after the value and
                // not after the blanks behind it.
                if (extent == Extent::Prefix && stack.empty()) {
                    return m_result;
                }
                skip_space();
                if (stack.empty()) {
                    return m_at == m_text.size() ? m_result : JsonCheck::Invalid;
                }
                const char open = stack.back();
                if (peek_is(',')) {
                    ++m_at;
                    if (open == '{') {
                        skip_space();
                        if (!key()) {
                            return JsonCheck::Invalid;
                        }
                    }
                    // Goes back to the outer loop, which now demands a value. That is what refuses
                    // a trailing comma: in [1,] the bracket reaches scalar() and fails as a
                    // number.
                    break;
                }
                if (!peek_is(open == '[' ? ']' : '}')) {
                    return JsonCheck::Invalid;
                }
                ++m_at;
                stack.pop_back();
            }
        }
    }

    std::size_t end() const { return m_at; }

private:
    bool peek_is(char c) const { return m_at < m_text.size() && m_text[m_at] == c; }

    void skip_space() {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\t' ||
                                        m_text[m_at] == '\n' || m_text[m_at] == '\r')) {
            ++m_at;
        }
    }

    // "name" then ':'.
    bool key() {
        if (!peek_is('"') || !string()) {
            return false;
        }
        skip_space();
        if (!peek_is(':')) {
            return false;
        }
        ++m_at;
        return true;
    }

    JsonCheck scalar() {
        if (m_at >= m_text.size()) {
            return JsonCheck::Invalid;
        }
        switch (m_text[m_at]) {
            case '"':
                return string() ? JsonCheck::Valid : JsonCheck::Invalid;
            case 't':
                return literal("true");
            case 'f':
                return literal("false");
            case 'n':
                return literal("null");
            default:
                return number();
        }
    }

    JsonCheck literal(std::string_view word) {
        // A text that ends too early gives a shorter piece and so a mismatch. Letters right after
        // the word are left for the caller to refuse.
        if (m_text.substr(m_at, word.size()) != word) {
            return JsonCheck::Invalid;
        }
        m_at += word.size();
        return JsonCheck::Valid;
    }

    std::size_t digits() {
        auto start = m_at;
        while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9') {
            ++m_at;
        }
        return m_at - start;
    }

    JsonCheck number() {
        const auto start = m_at;
        if (peek_is('-')) {
            ++m_at;
        }
        // A leading zero stands alone. In 01 the number ends after the 0, and a check of the whole
        // text then fails on the 1 left over.
        if (peek_is('0')) {
            ++m_at;
        } else if (digits() == 0) {
            return JsonCheck::Invalid;
        }
        bool integer = true;
        if (peek_is('.')) {
            ++m_at;
            integer = false;
            if (digits() == 0) {
                return JsonCheck::Invalid;
            }
        }
        if (peek_is('e') || peek_is('E')) {
            ++m_at;
            integer = false;
            if (peek_is('+') || peek_is('-')) {
                ++m_at;
            }
            if (digits() == 0) {
                return JsonCheck::Invalid;
            }
        }
        // Integers that overflow 64 bits become doubles, and a double can overflow: only
        // long integers and numbers with a fraction or exponent need a look at their size.
        if (!integer || m_at - start > 18) {
            double value = 0;
            auto [end, error] = std::from_chars(m_text.data() + start, m_text.data() + m_at, value);
            if (error != std::errc() || end != m_text.data() + m_at) {
                m_result = JsonCheck::Unsure;
            }
        }
        return JsonCheck::Valid;
    }

    bool hex4(std::uint32_t& value) {
        if (m_at + 4 > m_text.size()) {
            return false;
        }
        value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_text[m_at++];
            std::uint32_t digit;
            if (c >= '0' && c <= '9') {
                digit = static_cast<std::uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                digit = static_cast<std::uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                digit = static_cast<std::uint32_t>(c - 'A' + 10);
            } else {
                return false;
            }
            // For D83D the value goes 13, 216, 3459, 55357, which is 0xD83D.
            value = value * 16 + digit;
        }
        return true;
    }

    bool escape() {
        if (m_at >= m_text.size()) {
            return false;
        }
        switch (m_text[m_at++]) {
            case '"':
            case '\\':
            case '/':
            case 'b':
            case 'f':
            case 'n':
            case 'r':
            case 't':
                return true;
            case 'u': {
                std::uint32_t unit;
                if (!hex4(unit)) {
                    return false;
                }
                // A low surrogate is legal only as the second half of a pair, which the branch
                // below reads itself; one met here has no partner.
                if (unit >= 0xDC00 && unit <= 0xDFFF) {
                    return false;
                }
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    std::uint32_t low;
                    if (m_text.substr(m_at, 2) != "\\u") {
                        return false;
                    }
                    m_at += 2;
                    return hex4(low) && low >= 0xDC00 && low <= 0xDFFF;
                }
                return true;
            }
            default:
                return false;
        }
    }

    // At the opening quote.
    bool string() {
        ++m_at;
        for (;;) {
            m_at += plain_run(m_text, m_at);
            // Finishes the few bytes plain_run may leave, so that the byte examined next is a real
            // stopping byte or the text has run out, which means an unclosed string.
            while (m_at < m_text.size()) {
                const auto byte = static_cast<unsigned char>(m_text[m_at]);
                if (byte < 0x20 || byte == '"' || byte == '\\' || byte >= 0x80) {
                    break;
                }
                ++m_at;
            }
            if (m_at >= m_text.size()) {
                return false;
            }
            const auto byte = static_cast<unsigned char>(m_text[m_at]);
            if (byte == '"') {
                ++m_at;
                return true;
            }
            if (byte < 0x20) {
                return false;
            }
            if (byte == '\\') {
                ++m_at;
                if (!escape()) {
                    return false;
                }
                continue;
            }
            if (!utf8_sequence()) {
                return false;
            }
        }
    }

    // One multi-byte UTF-8 sequence: no overlong forms, no surrogates, nothing past U+10FFFF.
    bool utf8_sequence() {
        const auto lead = static_cast<unsigned char>(m_text[m_at]);
        std::size_t length;
        // Bounds for the second byte only; later bytes take the full 0x80 to 0xBF. They narrow for
        // four lead bytes: E0 and F0 to shut out overlong forms, ED surrogates, and F4 values past
        // U+10FFFF. ED A0 80 would be U+D800 and fails because A0 is above 9F. Leads C0 and C1
        // could only start overlong forms, so they match no branch.
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (m_at + length > m_text.size()) {
            return false;
        }
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(m_text[m_at + i]);
            if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) {
                return false;
            }
        }
        m_at += length;
        return true;
    }

    std::string_view m_text;
    std::size_t m_at = 0;
    // Turns to Unsure at the first doubtful number and stays so, while the walk goes on: a syntax
    // error found later still returns Invalid.
    JsonCheck m_result = JsonCheck::Valid;
};

}  // namespace

JsonCheck check_json(std::string_view text) {
    return Checker(text).run();
}

JsonValueCheck check_json_value(std::string_view text) {
    Checker checker(text);
    const auto check = checker.run(Checker::Extent::Prefix);
    // An Unsure value still has a known end, so its length is reported; after Invalid the cursor
    // is just where the walk gave up.
    return {check, check == JsonCheck::Invalid ? 0 : checker.end()};
}

Result<> refuse_nul(std::string_view text) {
    const auto at = text.find('\0');
    if (at == std::string_view::npos) {
        return {};
    }
    const auto before = text.substr(0, at);
    const auto line = 1 + std::count(before.begin(), before.end(), '\n');
    const auto line_start = before.rfind('\n');
    const auto column = at - (line_start == std::string_view::npos ? 0 : line_start + 1) + 1;
    return make_error("parse error at line " + std::to_string(line) + ", column " +
                      std::to_string(column) +
                      ": syntax error - invalid character U+0000 (NUL); a JSON text holds none");
}

Result<nlohmann::json> parse_json(std::string_view text) {
    if (auto clean = refuse_nul(text); !clean) {
        return tl::unexpected(std::move(clean.error()));
    }
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& failure) {
        return make_error(json_error_message(failure));
    }
}

bool append_json_string(std::string& out, std::string_view text) {
    // Must come before the first append, since a refusal promises to leave |out| as it was.
    if (!url::is_valid_utf8(text)) {
        return false;
    }
    static constexpr char hex[] = "0123456789abcdef";
    out.reserve(out.size() + text.size() + 2);
    out += '"';
    std::size_t run = 0;  // start of the characters not yet written
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Bytes from 0x80 are copied as they are, as are the slash and 0x7F.
        if (byte >= 0x20 && byte != '"' && byte != '\\') {
            continue;
        }
        // Copies the pending stretch in one go, then starts the next one after the escaped byte.
        // For a"b this writes a, then the escape, and the append after the loop writes b.
        out.append(text, run, i - run);
        run = i + 1;
        switch (byte) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += "\\u00";
                out += hex[byte >> 4];
                out += hex[byte & 0xF];
        }
    }
    out.append(text, run);
    out += '"';
    return true;
}

Result<std::string> to_json_text(const nlohmann::json& value) {
    if (value.is_string()) {
        std::string text;
        // On invalid UTF-8 nothing was written, and control falls through to dump(), which throws
        // on such a string and so supplies the error message.
        if (append_json_string(text, value.get_ref<const std::string&>())) {
            return text;
        }
    }
    try {
        return value.dump();
    } catch (const nlohmann::json::exception& failure) {
        return make_error(json_error_message(failure));
    }
}

}  // namespace torvanel::bridge
