// The invoke initialization script: rendered once per run with that run's invoke key.
#pragma once

#include <string>
#include <string_view>

namespace torvanel::bridge {

// The operating-system name the page scripts are rendered for.
inline constexpr std::string_view page_os_name = "linux";

inline constexpr std::string_view channel_plugin_name = "__KAVEO_CHANNEL__";
inline constexpr std::string_view fetch_channel_data_command = "plugin:__KAVEO_CHANNEL__|fetch";

[[nodiscard]] std::string render_invoke_script(std::string_view invoke_key);

}  // namespace torvanel::bridge
