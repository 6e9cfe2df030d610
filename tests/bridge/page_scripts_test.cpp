/*
 * Builds the list of scripts injected into a page and searches their text, without running any
 * JavaScript. One sample input feeds the checks on list order, on the bundle at index 3 and on its
 * platform values. The built-in plugin scripts are checked separately for each system. Both groups
 * also make sure that no template placeholder is left unfilled.
 */
#include "bridge/page_scripts.h"

#include <string>

#include <gtest/gtest.h>

#include "bridge/builtin_page_scripts.h"

namespace torvanel::bridge {
namespace {

bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// Each script has its own marker so that its place in the list can be recognised, and the quote in
// the webview label tests escaping. Fields not set here keep their defaults, which the bundle test
// relies on for the "http" scheme and the unfrozen prototype.
PageScriptInputs inputs() {
    PageScriptInputs in;
    in.invoke_script = "INVOKE";
    in.window_label = "main";
    in.webview_label = "view\"1";
    in.plugin_scripts = {"A()", "B()"};
    in.webview_scripts = {"C()"};
    return in;
}

TEST(PageScripts, ListInOrder) {
    const auto list = build_page_scripts(inputs());
    // Four fixed scripts, two from plugins and one for the web view.
    ASSERT_EQ(list.size(), 7u);
    EXPECT_TRUE(contains(list[0].text, "'isKaveo'"));
    EXPECT_EQ(list[1].text, "INVOKE");
    EXPECT_TRUE(contains(list[2].text, R"(currentWindow: { label: "main" })"));
    EXPECT_TRUE(contains(list[2].text, R"(currentWebview: { label: "view\"1" })"));
    EXPECT_TRUE(contains(list[3].text, "'__KAVEO_PATTERN__'"));
    // Plugin scripts are wrapped in a function of their own, which keeps their variables out of
    // the global scope, while the web view's script at the end is passed on verbatim.
    EXPECT_EQ(list[4].text, "(function () { A() })();");
    EXPECT_EQ(list[5].text, "(function () { B() })();");
    EXPECT_EQ(list[6].text, "C()");
    for (const auto& script : list) {
        EXPECT_TRUE(script.main_frame_only);
        EXPECT_FALSE(contains(script.text, "__TEMPLATE_")) << script.text;
        EXPECT_FALSE(contains(script.text, "__RAW_")) << script.text;
    }
}

TEST(PageScripts, BundleRunsItsPartsInOrderWithTheTargetsValues) {
    // The bundle follows the isKaveo, invoke and label scripts, so its index is 3.
    const auto bundle = build_page_scripts(inputs())[3].text;
    const auto pattern = bundle.find("'__KAVEO_PATTERN__'");
    const auto ipc = bundle.find("'ipc'");
    const auto core = bundle.find("define('invoke', invoke)");
    const auto events = bundle.find("'__internal_unstable_listeners_function_id__'");
    EXPECT_LT(pattern, ipc);
    EXPECT_LT(ipc, core);
    EXPECT_LT(core, events);
    // A text that is not found gives npos, the largest value, so the comparison above would pass
    // with the events part missing. For the earlier parts a missing text already fails the next
    // comparison.
    EXPECT_NE(events, std::string::npos);
    EXPECT_TRUE(contains(bundle, R"(JSON.parse('{"pattern":"brownfield"}'))"));
    EXPECT_TRUE(contains(bundle, R"(const protocolScheme = JSON.parse('"http"'))"));
    EXPECT_TRUE(contains(bundle, "const osName = JSON.parse('\"" +
                                     std::string(target_page_platform().os_name) + "\"')"));
    EXPECT_FALSE(contains(bundle, "Object.freeze(Object.prototype)"));

    auto in = inputs();
    in.freeze_prototype = true;
    in.use_https_scheme = true;
    const auto frozen = build_page_scripts(in)[3].text;
    // Freezing has to come before the other parts. If the freeze were absent, its position would
    // be npos and the comparison would fail.
    EXPECT_LT(frozen.find("Object.freeze(Object.prototype)"), frozen.find("'__KAVEO_PATTERN__'"));
    EXPECT_TRUE(contains(frozen, R"(const protocolScheme = JSON.parse('"https"'))"));
}

TEST(PageScripts, BundleCarriesEachSystemsName) {
    // Sets the platform by hand, so both names are checked on whichever system the tests run.
    auto in = inputs();
    in.platform = linux_page_platform;
    EXPECT_TRUE(
        contains(build_page_scripts(in)[3].text, R"(const osName = JSON.parse('"linux"'))"));
    in.platform = windows_page_platform;
    EXPECT_TRUE(
        contains(build_page_scripts(in)[3].text, R"(const osName = JSON.parse('"windows"'))"));
}

TEST(BuiltinPageScripts, FilledForEachSystem) {
    EXPECT_TRUE(contains(path_plugin_script(linux_page_platform),
                         R"(sep: JSON.parse('"/"'), delimiter: JSON.parse('":"'))"));
    EXPECT_TRUE(contains(window_plugin_script(linux_page_platform),
                         R"(const osName = JSON.parse('"linux"'))"));
    // The JSON text of a backslash is two of them, and the template rule doubles each.
    EXPECT_TRUE(contains(path_plugin_script(windows_page_platform),
                         R"(sep: JSON.parse('"\\\\"'), delimiter: JSON.parse('";"'))"));
    EXPECT_TRUE(contains(window_plugin_script(windows_page_platform),
                         R"(const osName = JSON.parse('"windows"'))"));
    // Called without an argument, the builder fills in the platform the program is built for.
    EXPECT_EQ(path_plugin_script(), path_plugin_script(target_page_platform()));
    EXPECT_TRUE(contains(event_plugin_script(), "unregisterListener: function unregisterListener"));
    for (const auto& script :
         {path_plugin_script(), event_plugin_script(), window_plugin_script()}) {
        EXPECT_FALSE(contains(script, "__TEMPLATE_")) << script;
        EXPECT_FALSE(contains(script, "__RAW_")) << script;
    }
}

}  // namespace
}  // namespace torvanel::bridge
