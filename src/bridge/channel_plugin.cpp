#include "bridge/channel_plugin.h"

#include "bridge/invoke_script.h"

namespace torvanel::bridge {
namespace {

// Placeholder until the transport lands.
class ChannelPlugin final : public Plugin {
public:
    std::string_view name() const override { return channel_plugin_name; }
};

}  // namespace

std::unique_ptr<Plugin> make_channel_plugin() { return std::make_unique<ChannelPlugin>(); }

}  // namespace torvanel::bridge
