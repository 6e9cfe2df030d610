/*
 * Turns the window settings, the configuration and the application's scripts into the option
 * structs the platform layer takes: make_window_options for the window, make_web_view_options for
 * the page inside it. The second gets its address from first_page_url and its scripts from the
 * bridge and the plug-ins. Nothing here opens a window or keeps state; each function works from
 * its arguments alone.
 */
#include "shell/window_host.h"

#include <string_view>
#include <vector>

#include "bridge/page_scripts.h"
#include "shell/application.h"

namespace torvanel {

// Automation is on only when the value equals automation_enabled_value exactly. The null test has
// to come first, since a string_view must not be built from a null pointer.
platform::AutomationMode automation_mode(const char* variable_value) {
    return variable_value != nullptr && std::string_view(variable_value) == automation_enabled_value
               ? platform::AutomationMode::On
               : platform::AutomationMode::Off;
}

// Most fields are carried over unchanged; the layer, the theme and the icon are worked out here. A
// new window setting has no effect on the window until it gets a line of its own.
platform::WindowOptions make_window_options(const WindowSettings& settings,
                                            const ShellContext& context) {
    platform::WindowOptions options;
    options.label = settings.label;
    options.title = settings.title;
    options.width = settings.width;
    options.height = settings.height;
    options.min_width = settings.min_width;
    options.min_height = settings.min_height;
    options.max_width = settings.max_width;
    options.max_height = settings.max_height;
    options.x = settings.x;
    options.y = settings.y;
    options.center = settings.center;
    options.resizable = settings.resizable;
    options.maximizable = settings.maximizable;
    options.minimizable = settings.minimizable;
    options.closable = settings.closable;
    options.decorations = settings.decorations;
    options.shadow = settings.shadow;
    options.transparent = settings.transparent;
    options.skip_taskbar = settings.skip_taskbar;
    options.content_protected = settings.content_protected;
    options.fullscreen = settings.fullscreen;
    options.maximized = settings.maximized;
    options.visible = settings.visible;
    options.focus = settings.focus;
    options.focusable = settings.focusable;
    // Two flags become one layer, and always_on_top wins if both are set.
    options.layer = settings.always_on_top      ? platform::WindowLayer::AlwaysOnTop
                    : settings.always_on_bottom ? platform::WindowLayer::AlwaysOnBottom
                                                : platform::WindowLayer::Normal;
    // No theme in the settings means following the system; a theme other than Dark gives Light.
    options.theme = !settings.theme                  ? platform::ThemePreference::System
                    : *settings.theme == Theme::Dark ? platform::ThemePreference::Dark
                                                     : platform::ThemePreference::Light;
    // The settings name no icon of their own, so every window carries the program's icon.
    options.icon = {context.default_window_icon.width, context.default_window_icon.height,
                    context.default_window_icon.pixels};
    return options;
}

// An external URL is returned as it stands. Any other value is a path, joined to the development
// URL if the configuration has one and to the app scheme's localhost otherwise.
std::string first_page_url(const WindowSettings& settings, const ShellConfig& config) {
    if (settings.url.kind == WindowUrl::Kind::External) {
        return settings.url.value;
    }
    std::string_view path = settings.url.value;
    // Both bases below end in a slash, so leading ones are dropped here: "//a/b.html" becomes
    // "a/b.html", and "/" becomes empty, which gives the root page.
    while (!path.empty() && path.front() == '/') {
        path.remove_prefix(1);
    }
    if (config.development_url) {
        std::string base = *config.development_url;
        // The slash is added only where it is missing. The empty test comes first because back()
        // must not be called on an empty string.
        if (base.empty() || base.back() != '/') {
            base += '/';
        }
        return base + std::string(path);
    }
    return std::string(app_scheme) + "://localhost/" + std::string(path);
}

platform::WebViewOptions make_web_view_options(const WindowSettings& settings,
                                               const Application& application,
                                               platform::AutomationMode automation) {
    const auto& config = application.config();
    platform::WebViewOptions options;
    options.label = settings.label;
    options.url = first_page_url(settings, config);

    std::vector<std::string> plugin_scripts;
    for (auto& plugin : application.plugins()) {
        // A plug-in with no script for the page returns an empty one and gets no entry; the others
        // keep the plug-ins' order.
        if (auto script = plugin->page_script(); !script.empty()) {
            plugin_scripts.push_back(std::move(script));
        }
    }
    // The web view shares its window's label, so both label fields get the same value.
    bridge::PageScriptInputs inputs{
        .invoke_script = application.invoke_script(),
        .window_label = settings.label,
        .webview_label = settings.label,
        .freeze_prototype = config.freeze_prototype,
        .pattern = config.pattern == BridgePattern::Brownfield ? "brownfield" : "isolation",
        .use_https_scheme = settings.use_https_scheme,
        .plugin_scripts = {plugin_scripts.begin(), plugin_scripts.end()},
    };
    for (auto& script : bridge::build_page_scripts(inputs)) {
        options.page_scripts.push_back(std::move(script.text));
    }

    // WebViewRouter::on_scheme_request serves exactly these two schemes; one added here without a
    // branch there would be answered with 404.
    options.schemes = {std::string(ipc_scheme), std::string(app_scheme)};
    // The profile is named after the application identifier and not the label, so web views built
    // from the same configuration get the same profile name.
    options.profile_name = config.identifier;
    options.data_directory = settings.data_directory;
    options.profile =
        settings.incognito ? platform::ProfileMode::Ephemeral : platform::ProfileMode::Persistent;
    options.user_agent = settings.user_agent;
    // The setting says disabled and the option says enabled, hence the negation.
    options.javascript_enabled = !settings.javascript_disabled;
    options.zoom_hotkeys_enabled = settings.zoom_hotkeys_enabled;
    options.general_autofill_enabled = settings.general_autofill_enabled;
    options.drag_drop_enabled = settings.drag_drop_enabled;
    options.focus = settings.focus;
    options.transparent = settings.transparent;
    // With no colour in the settings the option keeps its default.
    if (settings.background_color) {
        auto& c = *settings.background_color;
        options.background_color = platform::Color{c.red, c.green, c.blue, c.alpha};
    }
    options.proxy_url = settings.proxy_url;
    options.automation = automation;
    return options;
}

}  // namespace torvanel
