// Turns a window's settings into what the platform builds: the window, then its web view.
#pragma once

#include <string>
#include <string_view>

#include "platform/window.h"
#include "shell/shell_config.h"

namespace torvanel {

class Application;

// The environment variable that lets a WebDriver client drive the program, and its one value.
inline constexpr char automation_variable[] = "KAVEO_WEBVIEW_AUTOMATION";
inline constexpr std::string_view automation_enabled_value = "true";

// On only for exactly "true": any other value, or none, leaves automation off.
[[nodiscard]] platform::AutomationMode automation_mode(const char* variable_value);

[[nodiscard]] platform::WindowOptions make_window_options(const WindowSettings& settings,
                                                          const ShellContext& context);

// The address the web view loads first: an external URL as it is, an app page on the app scheme
// (or below the development address when there is one).
[[nodiscard]] std::string first_page_url(const WindowSettings& settings, const ShellConfig& config);

[[nodiscard]] platform::WebViewOptions make_web_view_options(const WindowSettings& settings,
                                                             const Application& application,
                                                             platform::AutomationMode automation);

}  // namespace torvanel
