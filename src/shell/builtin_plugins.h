// The shell's own command groups. No page is granted any of their commands, so none of them
// carries a command here; "path", "event" and "window" contribute their page scripts.
#pragma once

#include <memory>
#include <vector>

#include "bridge/plugin.h"

namespace torvanel {

// In registration order: path, event, window, webview, app, resources, image, menu.
[[nodiscard]] std::vector<std::unique_ptr<bridge::Plugin>> make_builtin_plugins();

}  // namespace torvanel
