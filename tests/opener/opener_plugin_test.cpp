/*
 * Sends commands to the opener plugin as a page would and checks two things: what is answered, and
 * which addresses reach the launcher. A fake launcher records addresses in place of starting
 * programs, so a refusal shows as a failure answer with nothing recorded. Tests on the fixture
 * share one plugin initialised with null settings, which leaves local paths refused; the test that
 * allows paths builds its own. Initialisation comes before any command.
 */
#include "opener/opener_plugin.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "embedded/opener_scripts.h"
#include "opener/opener_settings.h"

namespace torvanel::opener {
namespace {

class FakeOpener final : public ExternalOpener {
public:
    // Records the address before looking at failure, so a launch that fails still counts as an
    // attempt and stays distinct from a refusal by the plugin, which records nothing.
    Result<> open(const std::string& uri) override {
        opened.push_back(uri);
        if (failure) {
            return make_error(*failure);
        }
        return {};
    }
    std::vector<std::string> opened;
    // While set, open returns this text as its error.
    std::optional<std::string> failure;
};

struct Call {
    bridge::CommandHandling handling;
    // Stays empty when the plugin never called the responder, as happens for an unknown command.
    std::optional<bridge::PageCallOutcome> outcome;
};

// The responder writes to a local variable by reference, so this helper suits commands that answer
// before handle_command returns; a later answer would write to a variable that is gone.
Call call(bridge::Plugin& plugin, std::string_view command, nlohmann::json payload) {
    bridge::PageCall page_call;
    page_call.cmd = "plugin:opener|" + std::string(command);
    page_call.body = std::move(payload);
    std::optional<bridge::PageCallOutcome> outcome;
    bridge::PageCallResponder respond = [&](bridge::PageCallOutcome o) { outcome = std::move(o); };
    auto handling = plugin.handle_command(command, page_call, respond);
    return {handling, std::move(outcome)};
}

// Empty both when no answer came and when the answer was not a failure. Tests that must tell these
// apart check outcome first.
std::optional<nlohmann::json> failure_of(const Call& c) {
    if (!c.outcome) {
        return std::nullopt;
    }
    if (const auto* failure = std::get_if<bridge::PageCallOutcome::Failure>(&c.outcome->value)) {
        return failure->value;
    }
    return std::nullopt;
}

class OpenerPluginTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(plugin->initialise(nlohmann::json())); }

    // Declared before plugin because members are initialised in order and the plugin is built from
    // it. The test keeps its own reference to read what was opened.
    std::shared_ptr<FakeOpener> launcher = std::make_shared<FakeOpener>();
    std::unique_ptr<bridge::Plugin> plugin = make_opener_plugin(launcher);
};

TEST_F(OpenerPluginTest, IsNamedOpenerAndCarriesItsPageScript) {
    EXPECT_EQ(plugin->name(), "opener");
    EXPECT_EQ(plugin->page_script(), scripts::opener);
    EXPECT_NE(plugin->page_script().find("'plugin:opener|open_url'"), std::string::npos);
    // An address unrelated to the opener is let through, so the plugin does not restrict where the
    // page may go.
    EXPECT_TRUE(plugin->allows_navigation("https://anywhere.test/"));
}

TEST_F(OpenerPluginTest, KnowsOnlyItsThreeCommands) {
    // Names must match exactly: another case, a trailing space or a shortened form is unknown. The
    // responder is then left uncalled, although the payload is a valid one.
    for (const char* unknown : {"open", "openUrl", "OPEN_URL", "", "open_url ", "launch"}) {
        auto c = call(*plugin, unknown, {{"url", "https://example.com"}});
        EXPECT_EQ(c.handling, bridge::CommandHandling::UnknownCommand) << unknown;
        EXPECT_FALSE(c.outcome) << unknown;
    }
    // Handled means the name was recognised, not that it succeeded. An empty object lacks the
    // address or path, yet the call still gets an answer and nothing is opened.
    for (const char* known : {"open_url", "open_path", "reveal_item_in_dir"}) {
        auto c = call(*plugin, known, nlohmann::json::object());
        EXPECT_EQ(c.handling, bridge::CommandHandling::Handled) << known;
        EXPECT_TRUE(c.outcome) << known;
    }
    EXPECT_TRUE(launcher->opened.empty());
}

// The launcher receives the parsed and rewritten address, not the page's text: a bare host gains a
// final slash, a space becomes %20, and the scheme and host become lower case.
TEST_F(OpenerPluginTest, OpensOnlyWebMailAndTelephoneAddresses) {
    struct Case {
        std::string url;
        std::optional<std::string> opened;  // absent: refused
    };
    const std::vector<Case> cases = {
        {"https://example.com", "https://example.com/"},
        {"http://example.com/a b?q=1#f", "http://example.com/a%20b?q=1#f"},
        {"HTTPS://EXAMPLE.com/x", "https://example.com/x"},
        {"mailto:someone@example.com", "mailto:someone@example.com"},
        {"tel:+33123456789", "tel:+33123456789"},
        {"file:///etc/passwd", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"ftp://example.com/", std::nullopt},
        {"data:text/html,<p>x</p>", std::nullopt},
        {"smb://server/share", std::nullopt},
        {"kaveo://localhost/", std::nullopt},
        {"blob:https://example.com/1", std::nullopt},
    };
    for (const auto& c : cases) {
        // All cases share one launcher, so its record is emptied to keep an earlier address from
        // counting for this case.
        launcher->opened.clear();
        auto result = call(*plugin, "open_url", {{"url", c.url}});
        ASSERT_TRUE(result.outcome) << c.url;
        if (c.opened) {
            EXPECT_FALSE(failure_of(result)) << c.url;
            // Comparing the whole list also proves that the address was opened exactly once.
            EXPECT_EQ(launcher->opened, std::vector<std::string>{*c.opened}) << c.url;
        } else {
            auto failure = failure_of(result);
            ASSERT_TRUE(failure) << c.url;
            EXPECT_TRUE(failure->is_string()) << c.url;
            // The refusal quotes the address just as the page sent it.
            EXPECT_EQ(failure->get<std::string>(), "Not allowed to open url " + c.url);
            EXPECT_TRUE(launcher->opened.empty()) << c.url;
        }
    }
}

TEST_F(OpenerPluginTest, RefusesMalformedArgumentsWithoutOpening) {
    // Covers a missing, misnamed or wrongly typed url, payloads that are not objects, and strings
    // that do not parse as an address.
    const std::vector<nlohmann::json> payloads = {
        nlohmann::json(),
        nlohmann::json::object(),
        {{"url", 5}},
        {{"href", "https://x.test"}},
        nlohmann::json::array({"https://x.test"}),
        "https://x.test",
        {{"url", "not a url"}},
        {{"url", ""}},
    };
    for (const auto& payload : payloads) {
        auto c = call(*plugin, "open_url", payload);
        EXPECT_TRUE(failure_of(c)) << payload;
    }
    // Built by hand because call takes a JSON payload, while this body is raw bytes. It must be
    // answered with a failure too, not reported as an unknown command.
    bridge::PageCall bytes_call;
    bytes_call.body = bridge::Bytes{'h', 't'};
    std::optional<bridge::PageCallOutcome> outcome;
    bridge::PageCallResponder respond = [&](bridge::PageCallOutcome o) { outcome = std::move(o); };
    EXPECT_EQ(plugin->handle_command("open_url", bytes_call, respond),
              bridge::CommandHandling::Handled);
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(std::holds_alternative<bridge::PageCallOutcome::Failure>(outcome->value));
    EXPECT_TRUE(launcher->opened.empty());
}

TEST_F(OpenerPluginTest, PassesOnALauncherFailure) {
    launcher->failure = "failed to run xdg-open: No such file or directory";
    auto c = call(*plugin, "open_url", {{"url", "https://example.com/"}});
    // The launcher's reason reaches the page unchanged, as a plain JSON string.
    EXPECT_EQ(failure_of(c), nlohmann::json("failed to run xdg-open: No such file or directory"));
}

TEST_F(OpenerPluginTest, RefusesLocalPathsByDefault) {
    // Both commands obey the same setting and share one refusal text, even though the second would
    // open a folder rather than the file itself.
    for (const char* command : {"open_path", "reveal_item_in_dir"}) {
        auto c = call(*plugin, command, {{"path", "/home/user/file.pdf"}});
        EXPECT_EQ(failure_of(c), nlohmann::json("Not allowed to open path /home/user/file.pdf"));
    }
    EXPECT_TRUE(launcher->opened.empty());
}

TEST(OpenerPlugin, OpensLocalPathsOnlyWhenTheSettingsAllowIt) {
    auto launcher = std::make_shared<FakeOpener>();
    auto plugin = make_opener_plugin(launcher);
    ASSERT_TRUE(plugin->initialise({{"openPaths", true}}));

    // The path is taken literally, so its own percent sign is escaped: %41 becomes %2541, which
    // decodes back to %41 and not to A. Likewise # becomes %23, or the rest would be read as a
    // fragment.
    EXPECT_FALSE(failure_of(call(*plugin, "open_path", {{"path", "/tmp/a b/%41#1.pdf"}})));
    EXPECT_FALSE(failure_of(call(*plugin, "reveal_item_in_dir", {{"path", "/tmp/dir/file.pdf"}})));
    EXPECT_FALSE(failure_of(call(*plugin, "reveal_item_in_dir", {{"path", "/tmp/dir/"}})));
    EXPECT_EQ(launcher->opened, (std::vector<std::string>{"file:///tmp/a%20b/%2541%231.pdf",
                                                          "file:///tmp/dir/", "file:///tmp/"}));
    // A relative path is refused even with paths allowed, and the record stays at the three
    // earlier addresses.
    EXPECT_TRUE(failure_of(call(*plugin, "open_path", {{"path", "relative/file"}})));
    EXPECT_EQ(launcher->opened.size(), 3u);
}

TEST(OpenerSettings, NullKeepsTheDefaultsAndMistakesFailInitialisation) {
    auto defaults = parse_opener_settings(nlohmann::json());
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->paths, PathOpening::Refused);
    auto empty = parse_opener_settings(nlohmann::json::object());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->paths, PathOpening::Refused);

    // Settings that are not an object, a value of the wrong type and an unknown key are all
    // errors. The plugin must report them from initialise instead of falling back to the defaults.
    for (const auto& bad :
         {nlohmann::json(true), nlohmann::json("x"), nlohmann::json::array(),
          nlohmann::json({{"openPaths", "yes"}}), nlohmann::json({{"other", 1}})}) {
        EXPECT_FALSE(parse_opener_settings(bad)) << bad;
        EXPECT_FALSE(make_opener_plugin(std::make_shared<FakeOpener>())->initialise(bad)) << bad;
    }
}

}  // namespace
}  // namespace torvanel::opener
