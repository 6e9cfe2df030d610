#include "platform/gpu_painting.h"

#include <system_error>

namespace torvanel::platform {

GpuPainting choose_gpu_painting(const std::filesystem::path& root,
                                std::optional<std::string_view> user_setting) {
    if (user_setting) {
        return GpuPainting::Keep;
    }
    // Every GPU driver that can render offers a render node (renderD128 and on); a machine with
    // none (a virtual machine without 3D, a headless server) renders GL in software.
    std::error_code error;
    for (std::filesystem::directory_iterator entry(root / "dev/dri", error), end;
         !error && entry != end; entry.increment(error)) {
        if (entry->path().filename().string().starts_with("renderD")) {
            return GpuPainting::Keep;
        }
    }
    return GpuPainting::CpuOnly;
}

}  // namespace torvanel::platform
