#include "bridge/script_template.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include "bridge/invoke_script.h"
#include "bridge/page_platform.h"
#include "embedded/bridge_scripts.h"

namespace torvanel::bridge {
namespace {

TEST(ScriptTemplate, EscapesBackslashAndSingleQuoteInsideJsonParse) {
    EXPECT_EQ(json_parse_literal("linux"), R"(JSON.parse('"linux"'))");
    // JSON writes a backslash as \\ and keeps ' as it is; both then get one more backslash.
    EXPECT_EQ(json_parse_literal("a\\b'c"), R"(JSON.parse('"a\\\\b\'c"'))");
    EXPECT_EQ(json_parse_literal(nlohmann::json{{"pattern", "brownfield"}}),
              R"(JSON.parse('{"pattern":"brownfield"}'))");
}

TEST(ScriptTemplate, ReplacesEveryOccurrenceInOrderIncludingInsertedMarkers) {
    const std::array replacements{
        TemplateReplacement::raw("__RAW_fn__", "f(__TEMPLATE_x__)"),
        TemplateReplacement::json("__TEMPLATE_x__", 1),
        TemplateReplacement::json("__TEMPLATE_absent__", 2),
    };
    EXPECT_EQ(render_template("__RAW_fn__; __TEMPLATE_x__ + __TEMPLATE_x__; __TEMPLATE_unset__",
                              replacements),
              "f(JSON.parse('1')); JSON.parse('1') + JSON.parse('1'); __TEMPLATE_unset__");
}

TEST(ScriptTemplate, LaterReplacementDoesNotReachBackIntoEarlierOnes) {
    // The raw step runs first, so a marker inserted by a later step stays as it is.
    const std::array replacements{
        TemplateReplacement::raw("__RAW_a__", "A"),
        TemplateReplacement::raw("__RAW_b__", "__RAW_a__"),
    };
    EXPECT_EQ(render_template("__RAW_a__ __RAW_b__", replacements), "A __RAW_a__");
}

TEST(InvokeScript, HoldsTheKeyOnlyInItsOwnScope) {
    const std::string key = "0123456789abcdefABCD";
    const auto script = render_invoke_script(key, linux_page_platform);

    // The whole text: the template with its four markers filled, the raw function first.
    std::string expected(scripts::invoke);
    const std::pair<std::string_view, std::string> values[] = {
        {"__RAW_process_ipc_message_fn__", std::string(scripts::process_ipc_message)},
        {"__TEMPLATE_os_name__", R"(JSON.parse('"linux"'))"},
        {"__TEMPLATE_fetch_channel_data_command__",
         R"(JSON.parse('"plugin:__KAVEO_CHANNEL__|fetch"'))"},
        {"__TEMPLATE_invoke_key__", "JSON.parse('\"" + key + "\"')"},
    };
    for (const auto& [marker, value] : values) {
        const auto at = expected.find(marker);
        ASSERT_NE(at, std::string::npos) << marker;
        expected.replace(at, marker.size(), value);
        ASSERT_EQ(expected.find(marker), std::string::npos) << marker;
    }
    EXPECT_EQ(script, expected);

    // The key appears once, in a constant at the top of the script's own function scope:
    // every function that could become page-visible is defined after it and names it only.
    const auto declaration = "const invokeKey = JSON.parse('\"" + key + "\"')";
    const auto at = script.find(declaration);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(script.find(key), at + declaration.find(key));
    EXPECT_EQ(script.find(key, at + declaration.size()), std::string::npos);
    const auto scope = script.find("(function () {");
    ASSERT_LT(scope, at);
    EXPECT_EQ(script.substr(scope + 2, at - scope - 2).find("function"), std::string::npos);
}

}  // namespace
}  // namespace torvanel::bridge
