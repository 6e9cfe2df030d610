#include "url/punycode.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "url/utf8.h"

namespace torvanel::url {
namespace {

TEST(Punycode, EncodesLabelsAsRfc3492Does) {
    struct Case {
        std::string_view label;
        std::string_view encoded;
    };
    const std::vector<Case> cases = {
        {"\xC3\xBC", "tda"},
        {"b\xC3\xBC"
         "cher",
         "bcher-kva"},
        {"-\xC3\xBC", "--eha"},
        {"ab--\xC3\xBC-", "ab----nva"},
        {"a\xC4\xB7"
         "b-",
         "ab--7ua"},
        {"\xE2\x98\x83-\xE2\x8C\x98", "--dqo34k"},
        {"\xF0\x9F\x92\xA9", "ls8h"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(punycode_encode(c.label), c.encoded) << c.encoded;
        const auto decoded = punycode_decode(c.encoded);
        EXPECT_EQ(decoded, code_points(c.label)) << c.encoded;
    }
    EXPECT_EQ(punycode_encode("\xFF"), std::nullopt);
}

TEST(Punycode, RefusesWhatDoesNotDecode) {
    // Not a digit, a leading delimiter with nothing before it, non-ASCII, deltas past 32 bits,
    // a code point past U+10FFFF, a digit sequence cut short.
    for (const std::string_view encoded :
         {"ls8h=", "-abc", "te\xC5\xA1la", "99999999999", "zzzzzzz9", "a9999"}) {
        EXPECT_EQ(punycode_decode(encoded), std::nullopt) << encoded;
    }
    EXPECT_EQ(punycode_decode(""), std::u32string());
}

}  // namespace
}  // namespace torvanel::url
