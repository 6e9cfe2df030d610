// The opener: catches link clicks that should leave the application and asks the host to
// open them with the desktop's handler.
#pragma once

#include <memory>
#include <string_view>

#include "bridge/plugin.h"
#include "opener/external_opener.h"

namespace torvanel::opener {

inline constexpr std::string_view plugin_name = "opener";

// The addresses open_url hands to the desktop; every other scheme could start a local program
// or read local files, so it is refused.
[[nodiscard]] bool is_openable_scheme(std::string_view scheme);

// With the xdg-open launcher.
[[nodiscard]] std::unique_ptr<bridge::Plugin> make_opener_plugin();
[[nodiscard]] std::unique_ptr<bridge::Plugin> make_opener_plugin(
    std::shared_ptr<ExternalOpener> launcher);

}  // namespace torvanel::opener
