/*
 * Checks lossy UTF-8 decoding and UTF-8 validation against one shared table. Each row is decoded
 * and compared, then the validator must accept the input exactly when decoding left it unchanged.
 * The decoded text must also be valid, whatever the input was.
 */
#include "url/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace torvanel::url {
namespace {

// A macro and not a constant, because only string literals join with their neighbours at compile
// time. The break between literals also ends a hex escape before the text that follows.
#define FFFD "\xEF\xBF\xBD"

struct Utf8Case {
    std::string_view name;
    // Owns its text so that a row can hold a NUL, given with an explicit length.
    std::string input;
    std::string expected;
};

// Bytes that could begin a valid sequence share one U+FFFD, so the cut-off E2 82 gives one. ED A0
// 80 gives three, because A0 may not follow ED and each byte then fails by itself.
TEST(Utf8DecodeLossy, ReplacesEachMaximalInvalidSubpart) {
    const std::vector<Utf8Case> cases = {
        {"empty", "", ""},
        {"ascii with NUL", std::string("a\0b", 3), std::string("a\0b", 3)},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
         "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"byte order mark kept", "\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},
        {"0xFF", "a\xFF-", "a" FFFD "-"},
        {"0xFE and 0xFF", "\xFE\xFF", FFFD FFFD},
        {"lone continuation", "\x80", FFFD},
        {"overlong two-byte slash", "\xC0\xAF", FFFD FFFD},
        {"overlong three-byte", "\xE0\x80\xAF", FFFD FFFD FFFD},
        {"overlong four-byte", "\xF0\x80\x80\xAF", FFFD FFFD FFFD FFFD},
        {"high surrogate", "\xED\xA0\x80", FFFD FFFD FFFD},
        {"low surrogate", "\xED\xBF\xBF", FFFD FFFD FFFD},
        {"last before surrogates", "\xED\x9F\xBF", "\xED\x9F\xBF"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", FFFD FFFD FFFD FFFD},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"lead 0xF5", "\xF5\x80", FFFD FFFD},
        {"truncated three-byte at end", "a\xE2\x82", "a" FFFD},
        {"truncated four-byte then ASCII", "\xF0\x9F\x98x", FFFD "x"},
        {"truncated sequence then a valid one", "\xE2\x82\xC3\xA9", FFFD "\xC3\xA9"},
        {"two truncated leads", "\xE2\xE2", FFFD FFFD},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8_decode_lossy(c.input), c.expected) << c.name;
        EXPECT_EQ(is_valid_utf8(c.input), c.input == c.expected) << c.name;
        EXPECT_TRUE(is_valid_utf8(utf8_decode_lossy(c.input))) << c.name;
    }
}

}  // namespace
}  // namespace torvanel::url
