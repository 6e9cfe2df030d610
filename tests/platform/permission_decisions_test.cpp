/*
 * Checks the store of permission answers, keyed by origin and kind, and its text form: a header
 * line, then one "answer kind origin" line per entry, each ended by a newline. Answers go in
 * through remember, come out through find and origins_with, and must survive serialise followed by
 * parse. Both ways in are strict: remember refuses an origin that would break the line format, and
 * parse rejects the whole text for one bad line.
 */
#include "platform/permission_decisions.h"

#include <gtest/gtest.h>

namespace torvanel::platform {
namespace {

TEST(PermissionDecisions, RoundTripsEveryKindAndAnswer) {
    PermissionDecisions decisions;
    // The loop walks the enumerators from 0 to Other, so Other has to stay last; a kind declared
    // after it would go untested.
    for (int i = 0; i <= static_cast<int>(PermissionKind::Other); ++i) {
        auto kind = static_cast<PermissionKind>(i);
        ASSERT_TRUE(decisions.remember("https://a.example", kind, PermissionAnswer::Allow));
        ASSERT_TRUE(decisions.remember("http://127.0.0.1:8080", kind, PermissionAnswer::Deny));
        EXPECT_EQ(permission_kind_from_name(permission_kind_name(kind)), kind);
    }
    auto parsed = PermissionDecisions::parse(decisions.serialise());
    ASSERT_TRUE(parsed) << parsed.error().message;
    // Comparing the two texts covers the entries of all kinds at once; the lookups below only
    // sample Camera.
    EXPECT_EQ(parsed->serialise(), decisions.serialise());
    EXPECT_EQ(parsed->find("https://a.example", PermissionKind::Camera), PermissionAnswer::Allow);
    EXPECT_EQ(parsed->find("http://127.0.0.1:8080", PermissionKind::Camera),
              PermissionAnswer::Deny);
    EXPECT_EQ(parsed->find("https://b.example", PermissionKind::Camera), std::nullopt);
}

TEST(PermissionDecisions, KeepsAnswersApartByOriginAndKind) {
    PermissionDecisions decisions;
    decisions.remember("https://a.example", PermissionKind::Notifications, PermissionAnswer::Allow);
    decisions.remember("https://b.example", PermissionKind::Notifications, PermissionAnswer::Deny);
    decisions.remember("https://c.example", PermissionKind::Notifications, PermissionAnswer::Allow);
    decisions.remember("https://a.example", PermissionKind::Geolocation, PermissionAnswer::Deny);
    // The Deny given to b.example and the Geolocation answer of a.example must both stay out of
    // this list.
    EXPECT_EQ(decisions.origins_with(PermissionKind::Notifications, PermissionAnswer::Allow),
              (std::vector<std::string>{"https://a.example", "https://c.example"}));
    EXPECT_EQ(decisions.origins_with(PermissionKind::Notifications, PermissionAnswer::Deny),
              (std::vector<std::string>{"https://b.example"}));
    // A later answer replaces the earlier one.
    decisions.remember("https://a.example", PermissionKind::Geolocation, PermissionAnswer::Allow);
    EXPECT_EQ(decisions.find("https://a.example", PermissionKind::Geolocation),
              PermissionAnswer::Allow);
}

TEST(PermissionDecisions, RefusesOriginsItCouldNotWriteBack) {
    PermissionDecisions decisions;
    for (std::string origin : {std::string(), std::string("https://a b"),
                               std::string("https://a\nallow camera https://b"),
                               std::string(PermissionDecisions::max_origin_length + 1, 'a')}) {
        EXPECT_FALSE(decisions.remember(origin, PermissionKind::Camera, PermissionAnswer::Allow))
            << origin;
    }
    EXPECT_TRUE(decisions.empty());
}

TEST(PermissionDecisions, AnyDamageMakesTheWholeFileAnError) {
    // A missing final newline counts as damage even when the line reads well, because a file cut
    // short can look like that.
    const char* bad[] = {
        "",
        "torvanel-permissions 2\n",
        "torvanel-permissions 1",
        "torvanel-permissions 1\nallow camera https://a.example",
        "torvanel-permissions 1\nmaybe camera https://a.example\n",
        "torvanel-permissions 1\nallow teleport https://a.example\n",
        "torvanel-permissions 1\nallow camera\n",
        "torvanel-permissions 1\nallow camera \n",
        "torvanel-permissions 1\nallow camera https://a example\n",
        "torvanel-permissions 1\nallow  camera https://a.example\n",
        "torvanel-permissions 1\n\n",
        "\x89PNG\r\n\x1a\n",
    };
    for (const char* text : bad) {
        EXPECT_FALSE(PermissionDecisions::parse(text)) << text;
    }
    EXPECT_FALSE(PermissionDecisions::parse(std::string("torvanel-permissions 1\n") +
                                            std::string(PermissionDecisions::max_file_size, 'x')));
    // The header alone is valid and means no answers yet, unlike the empty text above.
    auto empty = PermissionDecisions::parse("torvanel-permissions 1\n");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

}  // namespace
}  // namespace torvanel::platform
