// The channel plug-in: its one command hands a parked answer to the page that fetches it.
#pragma once

#include <memory>

#include "bridge/answer_channel.h"
#include "bridge/plugin.h"

namespace torvanel::bridge {

// |pending| is the store the invoke transport parks large answers in.
[[nodiscard]] std::unique_ptr<Plugin> make_channel_plugin(
    std::shared_ptr<PendingChannelPayloads> pending);

}  // namespace torvanel::bridge
