// The list of scripts every document of a web view receives before its own scripts run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bridge/page_platform.h"

namespace torvanel::bridge {

struct PageScript {
    std::string text;
    // Every script of the list asks for the top document only; the web view layer decides
    // whether its engine can honour that.
    bool main_frame_only = true;
};

struct PageScriptInputs {
    std::string_view invoke_script;  // rendered once per run
    std::string_view window_label;
    std::string_view webview_label;
    bool freeze_prototype = false;
    std::string_view pattern = "brownfield";
    bool use_https_scheme = false;
    // Page scripts of the registered plug-ins that have one, in registration order.
    std::vector<std::string_view> plugin_scripts;
    // Scripts given with the web view's own creation settings, in their order.
    std::vector<std::string_view> webview_scripts = {};
    PagePlatform platform = target_page_platform();
};

// In order: the flag and bridge global, the invoke script, the metadata, the initialization
// bundle, the plug-in scripts (each in its own function scope), the web view's own scripts.
[[nodiscard]] std::vector<PageScript> build_page_scripts(const PageScriptInputs& inputs);

}  // namespace torvanel::bridge
