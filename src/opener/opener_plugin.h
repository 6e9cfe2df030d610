// The opener: catches link clicks that should leave the application and asks the host to
// open them with the desktop's handler.
#pragma once

#include <memory>

#include "bridge/plugin.h"

namespace torvanel::opener {

[[nodiscard]] std::unique_ptr<bridge::Plugin> make_opener_plugin();

}
