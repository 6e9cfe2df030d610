// Page scripts of the shell's built-in plug-ins, already filled in.
#pragma once

#include <string>

#include "bridge/page_platform.h"

namespace torvanel::bridge {

[[nodiscard]] std::string path_plugin_script(const PagePlatform& platform = target_page_platform());
[[nodiscard]] std::string event_plugin_script();
[[nodiscard]] std::string window_plugin_script(
    const PagePlatform& platform = target_page_platform());

}  // namespace torvanel::bridge
