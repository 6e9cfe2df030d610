/*
 * Fills the embedded page scripts with the values they depend on and returns each as a new string.
 * Platform values go in through the JSON form of replacement, script source through the raw form.
 */
#include "bridge/builtin_page_scripts.h"

#include <array>

#include "bridge/invoke_script.h"
#include "bridge/script_template.h"
#include "embedded/bridge_scripts.h"

namespace torvanel::bridge {

std::string path_plugin_script(const PagePlatform& platform) {
    const std::array values{
        TemplateReplacement::json("__TEMPLATE_sep__", platform.path_separator),
        TemplateReplacement::json("__TEMPLATE_delimiter__", platform.path_delimiter),
    };
    return render_template(scripts::path_plugin, values);
}

std::string event_plugin_script() {
    // The value is itself JavaScript that has to stay code, so it goes in raw rather than as a
    // JSON string.
    const std::array values{TemplateReplacement::raw("__RAW_unregister_listener_function__",
                                                     std::string(scripts::unregister_listener))};
    return render_template(scripts::event_plugin, values);
}

std::string window_plugin_script(const PagePlatform& platform) {
    const std::array values{TemplateReplacement::json("__TEMPLATE_os_name__", platform.os_name)};
    return render_template(scripts::window_plugin, values);
}

}  // namespace torvanel::bridge
