/*
 * Checks the parser and serialiser for MIME types against a table of inputs, then the accessors
 * and the error codes. Each table entry that parses is written out, compared with the expected
 * text and parsed again, so the serialised form must also be stable.
 */
#include "url/mime_type.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvanel::url {
namespace {

// The views refer to string literals, which outlive the table.
struct MimeCase {
    std::string_view input;
    std::optional<std::string_view> serialized;  // nullopt: the input must fail
};

TEST(MimeType, ParsesAndSerialisesLikeTheMimeSniffingStandard) {
    // Blanks around the whole input are trimmed before parameters are read, so "charset= " ends up
    // empty and is dropped, while "charset= gbk" keeps its inner space and is written in quotes. A
    // quoted empty value is kept, so in a="";a=b the empty one wins. Quotes are written back only
    // where needed: "g\bk" loses its escape, becomes gbk and is written bare. A backslash that
    // ends an unclosed quoted string stands for itself and is written escaped. Bytes above 0x7F
    // are accepted in a parameter value but not in a type.
    const std::vector<MimeCase> cases = {
        // Valid types, trimming and case folding.
        {"text/html", "text/html"},
        {"TEXT/HTML;CHARSET=GBK", "text/html;charset=GBK"},
        {" \t\r\ntext/plain \n", "text/plain"},
        {"text/html ;charset=gbk", "text/html;charset=gbk"},
        {"*/*", "*/*"},
        {"image/svg+xml", "image/svg+xml"},
        {"text/html;", "text/html"},
        {"text/html;;;charset=gbk", "text/html;charset=gbk"},
        {"text/html;  charset=gbk", "text/html;charset=gbk"},
        // Parameters: first name wins (after lower-casing), bad ones are skipped.
        {"text/html;charset=gbk;charset=windows-1255", "text/html;charset=gbk"},
        {"text/html;a=b;A=c;b=d", "text/html;a=b;b=d"},
        {"text/html;charset", "text/html"},
        {"text/html;charset;a=b", "text/html;a=b"},
        {"text/html;charset=", "text/html"},
        {"text/html;charset= ", "text/html"},
        {"text/html;charset =gbk", "text/html"},
        {"text/html;ch@rset=gbk", "text/html"},
        {"text/html;charset=gbk ", "text/html;charset=gbk"},
        {"text/html;charset= gbk", "text/html;charset=\" gbk\""},
        {"text/html;a=b c", "text/html;a=\"b c\""},
        {"text/html;a=\x7F", "text/html"},
        {"text/html;a=\x01", "text/html"},
        {"text/html;a=\xC3\xA9", "text/html;a=\"\xC3\xA9\""},
        // Quoted strings with escapes.
        {"text/html;charset=\"gbk\"", "text/html;charset=gbk"},
        {"text/html;charset=\"gbk", "text/html;charset=gbk"},
        {"text/html;charset=\"gbk\"junk;a=b", "text/html;charset=gbk;a=b"},
        {"text/html;charset=\"g\\\"bk\"", "text/html;charset=\"g\\\"bk\""},
        {"text/html;charset=\"g\\bk\"", "text/html;charset=gbk"},
        {"text/html;charset=\"\\", "text/html;charset=\"\\\\\""},
        {"text/html;charset=\"\"", "text/html;charset=\"\""},
        {"text/html;a=\"b;c\";d=e", "text/html;a=\"b;c\";d=e"},
        {"text/html;a=\"\";a=b", "text/html;a=\"\""},
        // Invalid types.
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"text", std::nullopt},
        {"text/", std::nullopt},
        {"text/;a=b", std::nullopt},
        {"/html", std::nullopt},
        {"te xt/html", std::nullopt},
        {"text /html", std::nullopt},
        {"text/ html", std::nullopt},
        {"text/ht ml", std::nullopt},
        {"text/html/", std::nullopt},
        {"text/html(", std::nullopt},
        {"\"text\"/html", std::nullopt},
        {"t\xC3\xA9xt/html", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto parsed = MimeType::parse(c.input);
        if (!c.serialized) {
            // The message is evaluated only when the expectation fails, which is when parsed holds
            // a value to serialise.
            EXPECT_FALSE(parsed) << c.input << " parsed as " << parsed->serialize();
            continue;
        }
        ASSERT_TRUE(parsed) << c.input << ": " << describe(parsed.error());
        EXPECT_EQ(parsed->serialize(), *c.serialized) << c.input;
        // Parsing the output must give an equal value, which catches a missing quote or escape
        // that would change the meaning on a second reading.
        const auto again = MimeType::parse(parsed->serialize());
        ASSERT_TRUE(again) << c.input;
        EXPECT_EQ(*again, *parsed) << c.input;
    }
}

TEST(MimeType, ExposesEssenceAndParameters) {
    // The type, subtype and parameter names are lower-cased, but the value keeps its case. The
    // space after each semicolon is skipped.
    const auto parsed = MimeType::parse("Application/JSON; Charset=\"UTF-8\"; q=1");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->type(), "application");
    EXPECT_EQ(parsed->subtype(), "json");
    EXPECT_EQ(parsed->essence(), "application/json");
    EXPECT_EQ(parsed->parameter("charset"), "UTF-8");
    EXPECT_EQ(parsed->parameter("q"), "1");
    // Lookup does not fold case: names are stored in lower case, so callers must ask for them that
    // way.
    EXPECT_EQ(parsed->parameter("Charset"), std::nullopt);
    ASSERT_EQ(parsed->parameters().size(), 2U);
    // Parameters keep the order of the input.
    EXPECT_EQ(parsed->parameters()[0].first, "charset");
}

TEST(MimeType, ReportsWhyATypeFails) {
    // A bad character before the slash, no slash at all, and nothing after the slash give three
    // different errors.
    EXPECT_EQ(MimeType::parse("te xt/html").error(), MimeTypeError::InvalidType);
    EXPECT_EQ(MimeType::parse("text").error(), MimeTypeError::MissingSubtype);
    EXPECT_EQ(MimeType::parse("text/").error(), MimeTypeError::InvalidSubtype);
}

}  // namespace
}  // namespace torvanel::url
