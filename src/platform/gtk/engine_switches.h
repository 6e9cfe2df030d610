// The engine's environment switches that this machine's graphics call for. Main thread, before
// the engine starts: the engine reads them when it starts, and its web processes inherit them.
#pragma once

#include <filesystem>

namespace torvanel::platform::gtk {

// Sets WEBKIT_DISABLE_DMABUF_RENDERER=1, and says so on stderr, where the driver under |root|
// shows the engine's windows blank with its DMA-BUF renderer and the user has not set the switch;
// does nothing otherwise.
void switch_off_dmabuf_where_it_fails(const std::filesystem::path& root = "/");

// Sets WEBKIT_SKIA_ENABLE_CPU_RENDERING=1 where the machine under |root| has no GPU to paint
// with and the user has not set the switch; does nothing otherwise. Silent: nothing is wrong.
void paint_on_the_cpu_without_a_gpu(const std::filesystem::path& root = "/");

}  // namespace torvanel::platform::gtk
