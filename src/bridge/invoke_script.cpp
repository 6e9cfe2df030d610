#include "bridge/invoke_script.h"

#include <array>

#include "bridge/script_template.h"
#include "embedded/bridge_scripts.h"

namespace torvanel::bridge {

std::string render_invoke_script(std::string_view invoke_key, const PagePlatform& platform) {
    // The order matters: the raw function is inserted first, so any marker it carries is
    // filled by the later steps too.
    const std::array replacements{
        TemplateReplacement::raw("__RAW_process_ipc_message_fn__",
                                 std::string(scripts::process_ipc_message)),
        TemplateReplacement::json("__TEMPLATE_os_name__", platform.os_name),
        TemplateReplacement::json("__TEMPLATE_fetch_channel_data_command__",
                                  fetch_channel_data_command),
        TemplateReplacement::json("__TEMPLATE_invoke_key__", invoke_key),
    };
    return render_template(scripts::invoke, replacements);
}

}  // namespace torvanel::bridge
