/*
 * Checks the two steps that decide whether a page may run a command: LocalDecision sorts the
 * page's URL into local or remote, then CommandAuthority looks for a grant that fits the command,
 * window, web view and that origin. The URL tables run under both LocalSchemeForm values, and the
 * app's own addresses swap answers between them. The authority tests share one fixture whose
 * tables mix local, remote, window and web view entries. Pattern matching is tested by itself at
 * the end.
 */
#include "bridge/command_authority.h"

#include <gtest/gtest.h>

namespace torvanel::bridge {
namespace {

// The text must be a URL that parses. ASSERT_TRUE cannot be used here, as it needs a function
// returning void.
url::Url parse(std::string_view text) {
    auto parsed = url::Url::parse(text);
    EXPECT_TRUE(parsed) << text;
    return *parsed;
}

// One URL and the answer expected for it; both URL suites use this type with their own
// expectations.
struct LocalCase {
    const char* url;
    bool local;
};

class LocalDecisionTest : public testing::TestWithParam<LocalCase> {};

TEST_P(LocalDecisionTest, OnlyTheWebViewsOwnSchemesAtLocalhostAreLocal) {
    // No front-end URL is given, so the scheme list and the form alone decide.
    const LocalDecision decision({"ipc", "kaveo"}, std::nullopt, LocalSchemeForm::OwnScheme);
    const auto url = parse(GetParam().url);
    EXPECT_EQ(decision.is_local(url), GetParam().local);
    // decide must agree with is_local, so both are held to the same expected value.
    EXPECT_EQ(decision.decide(url).kind,
              GetParam().local ? RequestOrigin::Kind::Local : RequestOrigin::Kind::Remote);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, LocalDecisionTest,
    testing::Values(
        LocalCase{"kaveo://localhost", true}, LocalCase{"kaveo://localhost/any/path?q", true},
        LocalCase{"KAVEO://LOCALHOST/", true}, LocalCase{"ipc://localhost/", true},
        // Ordinary network addresses here: any local process could serve them.
        LocalCase{"http://kaveo.localhost/", false}, LocalCase{"https://kaveo.localhost/", false},
        LocalCase{"http://ipc.localhost/", false}, LocalCase{"kaveo://127.0.0.1/", false},
        LocalCase{"kaveo://other/", false}, LocalCase{"kaveo://localhost.evil/", false},
        LocalCase{"asset://localhost/", false}, LocalCase{"https://app.torvanel.com", false},
        LocalCase{"http://localhost/", false}));

class PseudoHostDecisionTest : public testing::TestWithParam<LocalCase> {};

TEST_P(PseudoHostDecisionTest, TheAppHostAndTheWebViewsSchemeHostsAreLocal) {
    // The schemes are the same as in the suite above; in this form they are recognised as the
    // label before .localhost, under http or https.
    const LocalDecision decision({"ipc", "kaveo"}, std::nullopt, LocalSchemeForm::HttpPseudoHost);
    const auto url = parse(GetParam().url);
    EXPECT_EQ(decision.is_local(url), GetParam().local);
}

// The port does not matter here, as the 8080 case shows. The host must be exactly one listed
// scheme followed by .localhost, so both x.kaveo.localhost and .localhost are refused.
INSTANTIATE_TEST_SUITE_P(
    Urls, PseudoHostDecisionTest,
    testing::Values(
        LocalCase{"http://kaveo.localhost", true},
        LocalCase{"http://kaveo.localhost/a/b?c#d", true},
        LocalCase{"https://kaveo.localhost/", true}, LocalCase{"HTTP://KAVEO.LOCALHOST/", true},
        LocalCase{"http://kaveo.localhost:8080/", true}, LocalCase{"http://ipc.localhost/", true},
        LocalCase{"https://ipc.localhost/x", true},
        // Names the web view does not serve, other schemes, and addresses go to the network.
        LocalCase{"http://asset.localhost/", false}, LocalCase{"http://localhost/", false},
        LocalCase{"http://.localhost/", false}, LocalCase{"http://x.kaveo.localhost/", false},
        LocalCase{"http://kaveo.localhost.evil/", false}, LocalCase{"ws://kaveo.localhost/", false},
        LocalCase{"kaveo://localhost/", false}, LocalCase{"ipc://localhost/", false},
        LocalCase{"http://127.0.0.1/", false}, LocalCase{"http://[::1]/", false},
        LocalCase{"https://app.torvanel.com", false}));

TEST(LocalDecision, TheFrontEndsOwnOriginIsLocalWhenItIsAUrl) {
    for (auto form : {LocalSchemeForm::OwnScheme, LocalSchemeForm::HttpPseudoHost}) {
        // Scheme, host and port are compared with the front end's URL but the path is not: /other
        // passes against /app/, while port 1421 and https each fail. The form makes no difference.
        const LocalDecision decision({"kaveo"}, parse("http://localhost:1420/app/"), form);
        EXPECT_TRUE(decision.is_local(parse("http://localhost:1420/other")));
        EXPECT_FALSE(decision.is_local(parse("http://localhost:1421/")));
        EXPECT_FALSE(decision.is_local(parse("https://localhost:1420/")));
    }
}

class CommandAuthorityTest : public testing::Test {
protected:
    CommandAuthorityTest() : m_authority(make_tables()) {}

    // Static because the constructor calls it to initialise m_authority, before the fixture is
    // fully built.
    static GrantTables make_tables() {
        GrantTables tables;
        // An entry lists its pages, then windows, then web views. GrantPages holds a flag for
        // local pages and the URL patterns for remote ones. Here local pages need window main,
        // while pages of the app site need web view main, in whatever window.
        tables.allowed["plugin:window|start_dragging"] = {
            {GrantPages{true, {}}, {"main"}, {}},
            {GrantPages{false, {"https://app.torvanel.com/*"}}, {}, {"main"}},
        };
        tables.allowed["plugin:opener|open_url"] = {
            {GrantPages{false, {"https://*.torvanel.com/*"}}, {"*"}, {}},
        };
        // This names no window or web view, yet it still applies: the page alone is enough for a
        // denial. It cuts one host out of the wider grant above.
        tables.denied["plugin:opener|open_url"] = {
            {GrantPages{false, {"https://evil.torvanel.com/*"}}, {}, {}},
        };
        tables.allowed["bare"] = {{GrantPages{true, {}}, {}, {"side"}}};
        return tables;
    }

    // Window comes before web view. Both are strings, so a swapped call still compiles.
    bool allows(std::string_view command, std::string_view window, std::string_view webview,
                const RequestOrigin& origin) {
        return m_authority.allows(command, window, webview, origin);
    }

    CommandAuthority m_authority;
};

TEST_F(CommandAuthorityTest, GrantsOnlyWhatAnEntryNames) {
    const auto local = RequestOrigin::local();
    const auto app = parse("https://app.torvanel.com/study");
    const auto other = parse("https://other.test/");
    const auto remote_app = RequestOrigin::remote(&app);
    const auto remote_other = RequestOrigin::remote(&other);

    EXPECT_TRUE(allows("plugin:window|start_dragging", "main", "x", local));
    EXPECT_FALSE(allows("plugin:window|start_dragging", "second", "x", local));
    EXPECT_TRUE(allows("plugin:window|start_dragging", "second", "main", remote_app));
    // The page fits only the second entry, and that one asks for web view main, not window main.
    EXPECT_FALSE(allows("plugin:window|start_dragging", "main", "x", remote_app));
    EXPECT_FALSE(allows("plugin:window|start_dragging", "main", "main", remote_other));
    // A remote origin without a URL has nothing for a page pattern to match.
    EXPECT_FALSE(
        allows("plugin:window|start_dragging", "main", "main", RequestOrigin::remote(nullptr)));
    // Keys match exactly: no prefix, case or partial matches.
    EXPECT_FALSE(allows("plugin:window|start_dragging2", "main", "main", local));
    EXPECT_FALSE(allows("plugin:Window|start_dragging", "main", "main", local));
    EXPECT_FALSE(allows("plugin:window|internal_toggle_maximize", "main", "main", local));

    // This entry names only web view side, so the swapped names on the next line must fail.
    EXPECT_TRUE(allows("bare", "w", "side", local));
    EXPECT_FALSE(allows("bare", "side", "w", local));
}

TEST_F(CommandAuthorityTest, WebViewEntriesComeBeforeWindowEntries) {
    const auto app = parse("https://app.torvanel.com/");
    const auto origin = RequestOrigin::remote(&app);
    // The first entry is for local pages, so only the second fits this origin; its web view list
    // shows which one came back.
    auto grant = m_authority.check("plugin:window|start_dragging", "main", "main", origin);
    ASSERT_EQ(grant.size(), 1u);
    EXPECT_EQ(grant[0]->webviews, std::vector<std::string>{"main"});
}

// Both pages match the allowed pattern for *.torvanel.com, so the different answers can come only
// from the denied table.
TEST_F(CommandAuthorityTest, ADenialForThePageWins) {
    const auto good = parse("https://app.torvanel.com/");
    const auto evil = parse("https://evil.torvanel.com/x");
    EXPECT_TRUE(allows("plugin:opener|open_url", "main", "main", RequestOrigin::remote(&good)));
    EXPECT_FALSE(allows("plugin:opener|open_url", "main", "main", RequestOrigin::remote(&evil)));
}

// Being local gives no permission by itself; a command without an entry is refused.
TEST(CommandAuthority, EmptyTablesGrantNothing) {
    const CommandAuthority authority{GrantTables{}};
    EXPECT_FALSE(
        authority.allows("plugin:opener|open_url", "main", "main", RequestOrigin::local()));
    EXPECT_FALSE(authority.allows("anything", "main", "main", RequestOrigin::local()));
}

TEST(MatchesPattern, StarMatchesAnyRun) {
    EXPECT_TRUE(matches_pattern("*", ""));
    // A star may cover dots and slashes as well as nothing at all.
    EXPECT_TRUE(matches_pattern("https://*.test/*", "https://a.b.test/x/y"));
    EXPECT_FALSE(matches_pattern("https://*.test/*", "https://a.test.evil/x"));
    // The text fits with the first star empty and the second covering xb. The next line adds a d
    // after the c, and a pattern must match to the very end.
    EXPECT_TRUE(matches_pattern("a*b*c", "abxbc"));
    EXPECT_FALSE(matches_pattern("a*b*c", "abxbcd"));
    EXPECT_FALSE(matches_pattern("main", "main2"));
}

}  // namespace
}  // namespace torvanel::bridge
