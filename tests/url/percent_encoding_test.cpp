/*
 * Pins down percent decoding with a fixed table and percent encoding with one probe string run
 * through eight encode sets. Each encoded probe is also decoded again and must give the probe
 * back, so the two directions check each other. Separate checks at the end cover bytes the probe
 * leaves out: NUL, another control byte, the backslash and "%" itself.
 */
#include "url/percent_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace torvanel::url {
namespace {

// Decoding is a single pass over the input, so "%2541" gives "%41" and not "A". In "%%41" the
// first "%" has no two hex digits after it, so it stays as it is and the next "%" starts a fresh
// attempt.
TEST(PercentDecode, DecodesOnlyPercentFollowedByTwoHexDigits) {
    struct Case {
        std::string_view input;
        // Owns its text because the "%00" row builds its value from a temporary string, which a
        // view would outlive.
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"plain", "plain"},
        {"%", "%"},
        {"%4", "%4"},
        {"a%2", "a%2"},
        {"%zz", "%zz"},
        {"%4g", "%4g"},
        {"%41", "A"},
        {"%4a%4A", "JJ"},
        {"%%41", "%A"},
        {"100%", "100%"},
        {"%2541", "%41"},
        {"%C3%A9", "\xC3\xA9"},
        {"%ff%FE", "\xFF\xFE"},
        {"%00", std::string(1, '\0')},
        {"plugin%3Aevent%7Clisten", "plugin:event|listen"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(percent_decode(c.input), c.expected) << c.input;
    }
}

TEST(PercentEncode, EachSetEncodesItsOwnCodePoints) {
    // Printable ASCII that some set leaves alone, plus a non-ASCII letter and DEL.
    const std::string_view probe = "a \"#'<>?`{}/:;=@[]^|$&+,!~\xC3\xA9\x7F";
    struct Case {
        PercentEncodeSet set;
        std::string_view expected;
    };
    const std::vector<Case> cases = {
        {PercentEncodeSet::C0Control, "a \"#'<>?`{}/:;=@[]^|$&+,!~%C3%A9%7F"},
        {PercentEncodeSet::Fragment, "a%20%22#'%3C%3E?%60{}/:;=@[]^|$&+,!~%C3%A9%7F"},
        {PercentEncodeSet::Query, "a%20%22%23'%3C%3E?`{}/:;=@[]^|$&+,!~%C3%A9%7F"},
        {PercentEncodeSet::SpecialQuery, "a%20%22%23%27%3C%3E?`{}/:;=@[]^|$&+,!~%C3%A9%7F"},
        {PercentEncodeSet::Path, "a%20%22%23'%3C%3E%3F%60%7B%7D/:;=@[]^|$&+,!~%C3%A9%7F"},
        {PercentEncodeSet::Userinfo,
         "a%20%22%23'%3C%3E%3F%60%7B%7D%2F%3A%3B%3D%40%5B%5D%5E%7C$&+,!~%C3%A9%7F"},
        {PercentEncodeSet::Component,
         "a%20%22%23'%3C%3E%3F%60%7B%7D%2F%3A%3B%3D%40%5B%5D%5E%7C%24%26%2B%2C!~%C3%A9%7F"},
        {PercentEncodeSet::FormUrlencoded,
         "a%20%22%23%27%3C%3E%3F%60%7B%7D%2F%3A%3B%3D%40%5B%5D%5E%7C%24%26%2B%2C%21%7E%C3%A9%7F"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(percent_encode(probe, c.set), c.expected) << static_cast<int>(c.set);
        // The round trip works for all the sets only because the probe has no "%". C0Control
        // leaves "%" alone, so a literal "%41" would come back as "A".
        EXPECT_EQ(percent_decode(percent_encode(probe, c.set)), probe);
    }
    // The length is given because the literal starts with NUL; a view made from the bare pointer
    // would be empty.
    EXPECT_EQ(percent_encode(std::string_view("\0\x1F%", 3), PercentEncodeSet::C0Control),
              "%00%1F%");
    EXPECT_EQ(percent_encode("%\\", PercentEncodeSet::Path), "%\\");
    // Userinfo adds the backslash to what Path encodes but still leaves "%" alone, so only 0x5C is
    // escaped.
    EXPECT_EQ(percent_encode("%\\", PercentEncodeSet::Userinfo), "%%5C");
    EXPECT_EQ(percent_encode("%", PercentEncodeSet::Component), "%25");
}

}  // namespace
}  // namespace torvanel::url
