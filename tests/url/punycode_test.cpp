/*
 * Compares punycode_encode with known answers for UTF-8 labels; the results carry no "xn--"
 * prefix.
 */
#include "url/punycode.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace torvanel::url {
namespace {

TEST(Punycode, EncodesLabelsAsRfc3492Does) {
    struct Case {
        std::string_view label;
        std::string_view encoded;
    };
    // ASCII characters come first, then a hyphen, then the digits for the rest: "bcher", "-",
    // "kva". A label without ASCII gets no hyphen, as in "tda".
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
    }
    // Invalid UTF-8 gives nullopt, not an encoded U+FFFD.
    EXPECT_EQ(punycode_encode("\xFF"), std::nullopt);
}

}  // namespace
}  // namespace torvanel::url
