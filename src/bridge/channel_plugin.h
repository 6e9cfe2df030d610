// The channel plug-in: its one command hands a parked answer to the page that fetches it.
#pragma once

#include <memory>

#include "bridge/plugin.h"

namespace torvanel::bridge {

[[nodiscard]] std::unique_ptr<Plugin> make_channel_plugin();

}
