// Built only into the end-to-end tests' program: a plug-in whose exit hook says on stderr that
// it ran, the one sign a test can see that an end went through the exit path.
#pragma once

#include <memory>

#include "bridge/plugin.h"

namespace torvanel {

[[nodiscard]] std::unique_ptr<bridge::Plugin> make_exit_probe_plugin();

}  // namespace torvanel
