/*
 * Assembles the ordered list of scripts that a document receives. The metadata and the
 * initialization bundle are rendered from embedded templates; the other entries are copied as they
 * are, apart from plug-in texts, which are wrapped first. The inputs are mostly views, so the
 * texts behind them must live until build_page_scripts returns, while the result owns its strings.
 */
#include "bridge/page_scripts.h"

#include <array>

#include <nlohmann/json.hpp>

#include "bridge/invoke_script.h"
#include "bridge/script_template.h"
#include "embedded/bridge_scripts.h"

namespace torvanel::bridge {
namespace {

std::string metadata_script(std::string_view window_label, std::string_view webview_label) {
    // dump() supplies the quotes and escapes, so the label main arrives in the script as "main", a
    // complete string literal. It throws on a label that is not valid UTF-8.
    const std::array replacements{
        TemplateReplacement::raw("__RAW_window_label__", nlohmann::json(window_label).dump()),
        TemplateReplacement::raw("__RAW_webview_label__", nlohmann::json(webview_label).dump()),
    };
    return render_template(scripts::metadata, replacements);
}

std::string initialization_bundle(const PageScriptInputs& inputs) {
    const auto protocol_scheme = TemplateReplacement::json(
        "__TEMPLATE_protocol_scheme__", inputs.use_https_scheme ? "https" : "http");
    const auto os_name = TemplateReplacement::json("__TEMPLATE_os_name__", inputs.platform.os_name);

    // The nested braces build a JSON object: the default pattern becomes
    // JSON.parse('{"pattern":"brownfield"}').
    const std::array pattern_values{
        TemplateReplacement::json("__TEMPLATE_pattern__", {{"pattern", inputs.pattern}})};
    const std::array ipc_values{TemplateReplacement::json("__TEMPLATE_isolation_origin__", "")};
    // The core never sees the invoke key: only the invoke script may hold it.
    const std::array core_values{os_name, protocol_scheme};

    // The inner templates are rendered before they enter the bundle. With freezing off, its marker
    // is still replaced, by nothing, because a marker without a replacement would stay in the
    // script.
    const std::array parts{
        TemplateReplacement::raw(
            "__RAW_freeze_prototype__",
            inputs.freeze_prototype ? std::string(scripts::freeze_prototype) : std::string()),
        TemplateReplacement::raw("__RAW_pattern_script__",
                                 render_template(scripts::pattern, pattern_values)),
        TemplateReplacement::raw("__RAW_ipc_script__",
                                 render_template(scripts::ipc_dispatch, ipc_values)),
        TemplateReplacement::raw("__RAW_core_script__",
                                 render_template(scripts::core, core_values)),
        TemplateReplacement::raw("__RAW_event_initialization_script__",
                                 std::string(scripts::event_initialization)),
    };
    return render_template(scripts::bundle, parts);
}

}  // namespace

std::vector<PageScript> build_page_scripts(const PageScriptInputs& inputs) {
    std::vector<PageScript> list;
    list.reserve(4 + inputs.plugin_scripts.size() + inputs.webview_scripts.size());
    list.push_back({std::string(scripts::bridge_global)});
    list.push_back({std::string(inputs.invoke_script)});
    list.push_back({metadata_script(inputs.window_label, inputs.webview_label)});
    list.push_back({initialization_bundle(inputs)});
    for (auto script : inputs.plugin_scripts) {
        // A plug-in text of a() becomes (function () { a() })(); so its top-level var and function
        // declarations stay local to it.
        std::string wrapped = "(function () { ";
        wrapped.append(script).append(" })();");
        list.push_back({std::move(wrapped)});
    }
    for (auto script : inputs.webview_scripts) {
        list.push_back({std::string(script)});
    }
    return list;
}

}  // namespace torvanel::bridge
