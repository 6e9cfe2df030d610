#include "platform/gtk/dmabuf_switch.h"

#include <cstdio>
#include <cstdlib>

#include "platform/dmabuf_renderer.h"

namespace torvanel::platform::gtk {

void switch_off_dmabuf_where_it_fails(const std::filesystem::path& root) {
    constexpr char variable[] = "WEBKIT_DISABLE_DMABUF_RENDERER";
    const char* user_setting = std::getenv(variable);
    auto choice = choose_dmabuf_renderer(root, user_setting != nullptr
                                                   ? std::optional<std::string_view>(user_setting)
                                                   : std::nullopt);
    if (choice != DmabufRenderer::Disable) {
        return;
    }
    // The engine reads it when it starts; its web processes inherit it.
    setenv(variable, "1", 0);
    std::fprintf(stderr,
                 "NVIDIA's graphics driver is loaded: drawing without DMA-BUF buffers "
                 "(%s=1), which it shows as a blank window\n",
                 variable);
}

}  // namespace torvanel::platform::gtk
