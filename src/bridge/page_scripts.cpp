#include "bridge/page_scripts.h"

namespace torvanel::bridge {

// Placeholder until the bridge's scripts land: the invoke script and the plug-in scripts.
std::vector<PageScript> build_page_scripts(const PageScriptInputs& inputs) {
    std::vector<PageScript> scripts;
    scripts.push_back({std::string(inputs.invoke_script)});
    for (auto script : inputs.plugin_scripts) {
        scripts.push_back({"(function () { " + std::string(script) + " })();"});
    }
    return scripts;
}

}  // namespace torvanel::bridge
