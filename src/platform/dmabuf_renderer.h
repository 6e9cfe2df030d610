// Whether the browser engine may draw through DMA-BUF buffers on this machine. With NVIDIA's
// proprietary driver that renderer leaves many of the engine's windows blank or grey ("Failed
// to create GBM buffer"); without it the engine composites in software, slower but visible.
// Pure: it reads files under a root it is given, so a test can hand it a fake one.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace torvanel::platform {

enum class DmabufRenderer { Keep, Disable };

// |root| is the file system's root ("/" outside tests). |user_setting| is the value of the
// engine's own switch (WEBKIT_DISABLE_DMABUF_RENDERER) when the user set it: their choice, either
// way, is kept.
[[nodiscard]] DmabufRenderer choose_dmabuf_renderer(const std::filesystem::path& root,
                                                    std::optional<std::string_view> user_setting);

}  // namespace torvanel::platform
