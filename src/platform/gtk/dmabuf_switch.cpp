/*
 * Hands the driver root and the user's own environment value to choose_dmabuf_renderer, and sets
 * and logs the variable only when the answer is Disable.
 */
#include "platform/gtk/dmabuf_switch.h"

#include <cstdlib>

#include "platform/dmabuf_renderer.h"
#include "util/log.h"

namespace torvanel::platform::gtk {

void switch_off_dmabuf_where_it_fails(const std::filesystem::path& root) {
    constexpr char variable[] = "WEBKIT_DISABLE_DMABUF_RENDERER";
    const char* user_setting = std::getenv(variable);
    // An unset variable goes in as nullopt and an empty one as an empty string, so the two remain
    // distinct for the choice.
    auto choice = choose_dmabuf_renderer(root, user_setting != nullptr
                                                   ? std::optional<std::string_view>(user_setting)
                                                   : std::nullopt);
    if (choice != DmabufRenderer::Disable) {
        return;
    }
    // The engine reads it when it starts; its web processes inherit it.
    setenv(variable, "1", 0);
    log_line(
        "NVIDIA's proprietary driver is loaded: %s=1, since the engine's DMA-BUF "
        "renderer can leave the window blank with it",
        variable);
}

}  // namespace torvanel::platform::gtk
