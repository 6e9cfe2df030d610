// Page scripts of the shell's built-in plug-ins, already filled in.
#pragma once

#include <string>

namespace torvanel::bridge {

[[nodiscard]] std::string path_plugin_script();
[[nodiscard]] std::string event_plugin_script();
[[nodiscard]] std::string window_plugin_script();

}  // namespace torvanel::bridge
