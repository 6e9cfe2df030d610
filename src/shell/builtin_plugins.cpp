/*
 * Makes the built-in plug-ins from one small class that holds just a name and a page script; the
 * order of the pushes is the order in which the application registers and initialises them.
 */
#include "shell/builtin_plugins.h"

#include "bridge/builtin_page_scripts.h"

namespace torvanel {
namespace {

class BuiltinPlugin final : public bridge::Plugin {
public:
    BuiltinPlugin(std::string_view name, std::string page_script)
        : m_name(name), m_page_script(std::move(page_script)) {}

    std::string_view name() const override { return m_name; }
    std::string page_script() const override { return m_page_script; }

private:
    // A view, not a copy: the names passed in are string literals, which live as long as the
    // process. A name built at run time would dangle.
    std::string_view m_name;
    std::string m_page_script;
};

}  // namespace

std::vector<std::unique_ptr<bridge::Plugin>> make_builtin_plugins() {
    std::vector<std::unique_ptr<bridge::Plugin>> plugins;
    plugins.push_back(std::make_unique<BuiltinPlugin>("path", bridge::path_plugin_script()));
    plugins.push_back(std::make_unique<BuiltinPlugin>("event", bridge::event_plugin_script()));
    plugins.push_back(std::make_unique<BuiltinPlugin>("window", bridge::window_plugin_script()));
    for (auto name : {"webview", "app", "resources", "image", "menu"}) {
        plugins.push_back(std::make_unique<BuiltinPlugin>(name, std::string()));
    }
    return plugins;
}

}  // namespace torvanel
