#include "bridge/json_text.h"

#include <string>

#include <gtest/gtest.h>

namespace torvanel::bridge {
namespace {

// The quick check must agree with the full parser wherever it gives a verdict.
TEST(CheckJson, AgreesWithTheFullParser) {
    // The expected verdict comes from nlohmann itself, so an input can be added without labelling
    // it. These are C strings and end at the first NUL; text holding one needs the sized literals
    // of the next test.
    const char* inputs[] = {
        "{}", "[]", " [ ] ", "0", "-0", "-0.5e+10", "1E5", "12345678901234567890123", "\"\"",
        "true", "false", "null", R"({"a":[1,{"b":null}],"c":"d"})", "\xEF\xBB\xBF{}",
        R"("\u00e9\ud83d\ude00\/\b\f\n\r\t\"\\")", "\"\xC3\xA9\xF0\x9F\x98\x80\"",
        "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]",
        // Invalid from here on.
        "", " ", "{", "}", "[1,]", "{\"a\":1,}", "{\"a\" 1}", "{1:2}", "[1 2]", "01", "-", "1.",
        ".5", "1e", "+1", "tru", "nul", "True", "[] []", "{}x", "\"a", "\"\x01\"", "\"\\x\"",
        "\"\\u12\"", R"("\ud800")", R"("\udc00")", R"("\ud800\u0041")", "\"\xC0\xAF\"",
        "\"\xED\xA0\x80\"", "\"\xF4\x90\x80\x80\"", "\"\xE2\x82\"", "\xEF\xBB{}", "'a'", "/*c*/1",
        "[\"a\"\"b\"]", "{\"a\":}",
        // Numbers only the full parser can judge.
        "1e400", "-1e400", "1e-400", "[1.7976931348623157e308]"};
    for (std::string_view input : inputs) {
        const auto check = check_json(input);
        if (check == JsonCheck::Unsure) {
            continue;
        }
        EXPECT_EQ(check == JsonCheck::Valid, nlohmann::json::accept(input)) << input;
    }
    // The loop skips unsure verdicts, so this one is pinned by itself. 1e400 is well formed but
    // exceeds a double, whose largest value is about 1.8e308.
    EXPECT_EQ(check_json("1e400"), JsonCheck::Unsure);
}

// Strings are scanned eight bytes at a time: every byte that ends a plain run must be seen
// wherever it falls in a word, at the start, the end or the tail of the text.
TEST(CheckJson, FindsEveryStopByteInLongStrings) {
    const std::string stops[] = {"\"",       "\\n",  "\x01", "\x1F", "\x7F",
                                 "\xC3\xA9", "\xC3", "\x80", "\xFF", std::string(1, '\0')};
    // Long enough for the stop byte to fall in every place of the blocks a scan may take.
    constexpr std::size_t span = 150;
    for (const auto& stop : stops) {
        for (std::size_t at = 0; at < span; ++at) {
            // GCC 12 at -O3 sees an overlap in a literal + std::string (GCC bug 105329).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
            std::string text =
                "\"" + std::string(at, 'a') + stop + std::string(span - at, 'b') + "\"";
#pragma GCC diagnostic pop
            const bool reference =
                text.find('\0') == std::string::npos && nlohmann::json::accept(text);
            EXPECT_EQ(check_json(text) == JsonCheck::Valid, reference) << at << " " << text;
        }
    }
}

// A value at the start of a longer text: where it ends, and a verdict on the value alone.
TEST(CheckJsonValue, FindsTheEndOfTheFirstValue) {
    struct Case {
        std::string_view text;
        JsonCheck check;
        std::size_t length;
    };
    const Case cases[] = {
        {R"({"a":[1,"}"]},"b":2)", JsonCheck::Valid, 13},
        {R"("x\"y",1)", JsonCheck::Valid, 6},
        {"-12.5e3}", JsonCheck::Valid, 7},
        {"null ,", JsonCheck::Valid, 4},
        {"[]]", JsonCheck::Valid, 2},
        {"1e400,", JsonCheck::Unsure, 5},
        {"[1,}", JsonCheck::Invalid, 0},
        {"\xEF\xBB\xBF{}", JsonCheck::Invalid, 0},
        {"tru,", JsonCheck::Invalid, 0},
        {"\"open", JsonCheck::Invalid, 0},
    };
    for (const auto& c : cases) {
        const auto value = check_json_value(c.text);
        EXPECT_EQ(value.check, c.check) << c.text;
        EXPECT_EQ(value.length, c.length) << c.text;
    }
}

// nlohmann-json's lexer ends the input at a NUL; the parser must not let that hide a tail.
TEST(ParseJson, RefusesTextHoldingNul) {
    using namespace std::string_view_literals;
    const std::string_view texts[] = {"{\"a\":1}\0{\"b\":["sv, "1\0"sv, "\0"sv, "[\n\"a\0\"]"sv};
    const char* messages[] = {
        "parse error at line 1, column 8:", "parse error at line 1, column 2:",
        "parse error at line 1, column 1:", "parse error at line 2, column 3:"};
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        EXPECT_EQ(check_json(texts[i]), JsonCheck::Invalid) << i;
        auto parsed = parse_json(texts[i]);
        ASSERT_FALSE(parsed) << i;
        EXPECT_TRUE(parsed.error().message.starts_with(messages[i])) << parsed.error().message;
    }
}

TEST(AppendJsonString, WritesWhatDumpWrites) {
    const char* texts[] = {"",
                           "plain",
                           "Command plugin:opener|open_url not allowed by ACL",
                           "q\"b\\s/",
                           "\b\f\n\r\t\x01\x1F\x7F",
                           "caf\xC3\xA9 \xF0\x9F\x98\x80"};
    for (std::string_view text : texts) {
        std::string out = "x";
        ASSERT_TRUE(append_json_string(out, text));
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
        EXPECT_EQ(out, "x" + nlohmann::json(text).dump()) << text;
#pragma GCC diagnostic pop
    }
    std::string out = "x";
    EXPECT_FALSE(append_json_string(out, "bad\xFF"));
    EXPECT_EQ(out, "x");
}

TEST(ToJsonText, FailsOnlyOnInvalidUtf8) {
    // nlohmann reads a list of pairs that start with a string as an object, while {1, "b"} starts
    // with a number and stays an array.
    EXPECT_EQ(*to_json_text(nlohmann::json{{"a", {1, "b"}}}), R"({"a":[1,"b"]})");
    EXPECT_EQ(*to_json_text("text"), "\"text\"");
    auto failed = to_json_text("\xFF");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "invalid UTF-8 byte at index 0: 0xFF");
}

}  // namespace
}  // namespace torvanel::bridge
