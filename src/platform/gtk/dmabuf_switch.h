// Keeps the engine's windows visible on graphics drivers that show them blank with its DMA-BUF
// renderer. Main thread, before the engine starts (it sets the engine's environment switch).
#pragma once

#include <filesystem>

namespace torvanel::platform::gtk {

// Sets WEBKIT_DISABLE_DMABUF_RENDERER=1, and says so on stderr, where the driver under |root|
// needs it and the user has not set the switch; does nothing otherwise.
void switch_off_dmabuf_where_it_fails(const std::filesystem::path& root = "/");

}  // namespace torvanel::platform::gtk
