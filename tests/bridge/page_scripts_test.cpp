#include "bridge/page_scripts.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include "bridge/builtin_page_scripts.h"
#include "embedded/bridge_scripts.h"

namespace torvanel::bridge {
namespace {

// The template with each marker replaced as the page must get it, done here by hand so the
// whole rendered text can be compared.
std::string filled(std::string_view text,
                   std::initializer_list<std::pair<std::string_view, std::string>> values) {
    std::string out(text);
    for (const auto& [marker, value] : values) {
        for (auto at = out.find(marker); at != std::string::npos;
             at = out.find(marker, at + value.size())) {
            out.replace(at, marker.size(), value);
        }
    }
    return out;
}

std::string json_parse(std::string_view json) {
    return "JSON.parse('" + std::string(json) + "')";
}

// GCC 12 at -O3 sees an overlap in a literal + std::string (GCC bug 105329).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
std::string expected_bundle(std::string_view os_name, std::string_view scheme,
                            std::string_view freeze) {
    return filled(
        scripts::bundle,
        {{"__RAW_freeze_prototype__", std::string(freeze)},
         {"__RAW_pattern_script__",
          filled(scripts::pattern,
                 {{"__TEMPLATE_pattern__", json_parse(R"({"pattern":"brownfield"})")}})},
         {"__RAW_ipc_script__",
          filled(scripts::ipc_dispatch, {{"__TEMPLATE_isolation_origin__", json_parse(R"("")")}})},
         {"__RAW_core_script__",
          filled(
              scripts::core,
              {{"__TEMPLATE_os_name__", json_parse("\"" + std::string(os_name) + "\"")},
               {"__TEMPLATE_protocol_scheme__", json_parse("\"" + std::string(scheme) + "\"")}})},
         {"__RAW_event_initialization_script__", std::string(scripts::event_initialization)}});
}
#pragma GCC diagnostic pop

PageScriptInputs inputs() {
    PageScriptInputs in;
    in.invoke_script = "INVOKE";
    in.window_label = "main";
    in.webview_label = "view\"1";
    in.plugin_scripts = {"A()", "B()"};
    in.webview_scripts = {"C()"};
    in.platform = linux_page_platform;
    return in;
}

TEST(PageScripts, ListInOrder) {
    const auto list = build_page_scripts(inputs());
    ASSERT_EQ(list.size(), 7u);
    EXPECT_EQ(list[0].text, R"(Object.defineProperty(window, 'isKaveo', { value: true })

if (!('__KAVEO_INTERNALS__' in window)) {
  Object.defineProperty(window, '__KAVEO_INTERNALS__', { value: { plugins: {} } })
}
)");
    EXPECT_EQ(list[1].text, "INVOKE");
    // The labels as JSON strings.
    EXPECT_EQ(list[2].text, R"(Object.defineProperty(window.__KAVEO_INTERNALS__, 'metadata', {
  value: {
    currentWindow: { label: "main" },
    currentWebview: { label: "view\"1" }
  }
})
)");
    EXPECT_EQ(list[3].text, expected_bundle("linux", "http", ""));
    EXPECT_EQ(list[4].text, "(function () { A() })();");
    EXPECT_EQ(list[5].text, "(function () { B() })();");
    EXPECT_EQ(list[6].text, "C()");
    for (const auto& script : list) {
        EXPECT_TRUE(script.main_frame_only);
    }
}

TEST(PageScripts, BundleRunsItsPartsInOrderWithTheTargetsValues) {
    const auto bundle = build_page_scripts(inputs())[3].text;
    EXPECT_EQ(bundle, expected_bundle("linux", "http", ""));
    // Nothing left to fill, and the parts in their order.
    EXPECT_EQ(bundle.find("__TEMPLATE_"), std::string::npos);
    EXPECT_EQ(bundle.find("__RAW_"), std::string::npos);
    EXPECT_LT(bundle.find("'__KAVEO_PATTERN__'"), bundle.find("'ipc'"));
    EXPECT_LT(bundle.find("'ipc'"), bundle.find("define('invoke', invoke)"));
    EXPECT_LT(bundle.find("define('invoke', invoke)"),
              bundle.find("'__internal_unstable_listeners_function_id__'"));

    auto in = inputs();
    in.freeze_prototype = true;
    in.use_https_scheme = true;
    in.platform = windows_page_platform;
    const auto frozen = build_page_scripts(in)[3].text;
    EXPECT_EQ(frozen, expected_bundle("windows", "https", "Object.freeze(Object.prototype)\n"));
    EXPECT_LT(frozen.find("Object.freeze(Object.prototype)"), frozen.find("'__KAVEO_PATTERN__'"));
}

TEST(PageScripts, BundleCarriesEachSystemsName) {
    auto in = inputs();
    in.platform = linux_page_platform;
    EXPECT_EQ(build_page_scripts(in)[3].text, expected_bundle("linux", "http", ""));
    in.platform = windows_page_platform;
    EXPECT_EQ(build_page_scripts(in)[3].text, expected_bundle("windows", "http", ""));
}

TEST(BuiltinPageScripts, FilledForEachSystem) {
    EXPECT_EQ(path_plugin_script(linux_page_platform),
              R"(Object.defineProperty(window.__KAVEO_INTERNALS__.plugins, 'path', {
  value: { sep: JSON.parse('"/"'), delimiter: JSON.parse('":"') }
})
)");
    // The JSON text of a backslash is two of them, and the template rule doubles each.
    EXPECT_EQ(path_plugin_script(windows_page_platform),
              R"(Object.defineProperty(window.__KAVEO_INTERNALS__.plugins, 'path', {
  value: { sep: JSON.parse('"\\\\"'), delimiter: JSON.parse('";"') }
})
)");
    EXPECT_EQ(window_plugin_script(linux_page_platform),
              filled(scripts::window_plugin, {{"__TEMPLATE_os_name__", json_parse(R"("linux")")}}));
    EXPECT_EQ(
        window_plugin_script(windows_page_platform),
        filled(scripts::window_plugin, {{"__TEMPLATE_os_name__", json_parse(R"("windows")")}}));
    EXPECT_EQ(path_plugin_script(), path_plugin_script(target_page_platform()));
    EXPECT_EQ(event_plugin_script(),
              filled(scripts::event_plugin, {{"__RAW_unregister_listener_function__",
                                              std::string(scripts::unregister_listener)}}));
    EXPECT_NE(event_plugin_script().find("unregisterListener: function unregisterListener"),
              std::string::npos);
}

}  // namespace
}  // namespace torvanel::bridge
