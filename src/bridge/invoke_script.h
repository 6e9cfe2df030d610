// The invoke initialization script: rendered once per run with that run's invoke key.
#pragma once

#include <string>
#include <string_view>

#include "bridge/wire.h"

namespace torvanel::bridge {

// The operating-system name the page scripts are rendered for.
inline constexpr std::string_view page_os_name = "linux";

[[nodiscard]] std::string render_invoke_script(std::string_view invoke_key);

}  // namespace torvanel::bridge
