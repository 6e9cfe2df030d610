#include "bridge/builtin_page_scripts.h"

// Placeholders until the bridge's page scripts land.
namespace torvanel::bridge {

std::string path_plugin_script() { return {}; }
std::string event_plugin_script() { return {}; }
std::string window_plugin_script() { return {}; }

}  // namespace torvanel::bridge
