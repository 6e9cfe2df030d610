/*
 * Each switch is settled the same way: the user's own value, if there is one, goes with |root| to
 * a chooser, and the environment is written only on the one answer that calls for it.
 */
#include "platform/gtk/engine_switches.h"

#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/dmabuf_renderer.h"
#include "platform/gpu_painting.h"
#include "util/log.h"

namespace torvanel::platform::gtk {
namespace {

// Keeps unset apart from set but empty: `VAR=` gives a view of length 0, not nullopt. The view
// points into the environment, so use it before changing that variable.
std::optional<std::string_view> user_setting(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr ? std::optional<std::string_view>(value) : std::nullopt;
}

}  // namespace

void switch_off_dmabuf_where_it_fails(const std::filesystem::path& root) {
    constexpr char variable[] = "WEBKIT_DISABLE_DMABUF_RENDERER";
    if (choose_dmabuf_renderer(root, user_setting(variable)) != DmabufRenderer::Disable) {
        return;
    }
    // The 0 means no overwrite: a value already present stays, whatever the chooser answered.
    setenv(variable, "1", 0);
    log_line(
        "NVIDIA's proprietary driver is loaded: %s=1, since the engine's DMA-BUF "
        "renderer can leave the window blank with it",
        variable);
}

void paint_on_the_cpu_without_a_gpu(const std::filesystem::path& root) {
    constexpr char variable[] = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
    // Any answer but CpuOnly leaves the variable as it was, set or unset.
    if (choose_gpu_painting(root, user_setting(variable)) == GpuPainting::CpuOnly) {
        setenv(variable, "1", 0);
    }
}

}  // namespace torvanel::platform::gtk
