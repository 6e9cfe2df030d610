#include "platform/dmabuf_renderer.h"

#include <system_error>

namespace torvanel::platform {

DmabufRenderer choose_dmabuf_renderer(const std::filesystem::path& root,
                                      std::optional<std::string_view> user_setting) {
    if (user_setting) {
        return DmabufRenderer::Keep;
    }
    // The kernel lists every loaded module there, so the proprietary driver (and NVIDIA's open
    // kernel module, which serves the same user-space driver) shows as "nvidia"; nouveau does not.
    std::error_code error;
    return std::filesystem::is_directory(root / "sys/module/nvidia", error)
               ? DmabufRenderer::Disable
               : DmabufRenderer::Keep;
}

}  // namespace torvanel::platform
