// Whether the browser engine paints web content with the GPU on this machine. Without a GPU
// render node its GPU painting runs on a software GL, whose buffers and caches keep growing the
// web process of a page that lives for hours (several MB an hour); painting on the CPU does not.
// Pure: it reads files under a root it is given, so a test can hand it a fake one.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace torvanel::platform {

enum class GpuPainting { Keep, CpuOnly };

// |root| is the file system's root ("/" outside tests). |user_setting| is the value of the
// engine's own switch (WEBKIT_SKIA_ENABLE_CPU_RENDERING) when the user set it: their choice,
// either way, is kept.
[[nodiscard]] GpuPainting choose_gpu_painting(const std::filesystem::path& root,
                                              std::optional<std::string_view> user_setting);

}  // namespace torvanel::platform
