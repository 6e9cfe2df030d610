// The invoke initialization script: rendered once per run with that run's invoke key.
#pragma once

#include <string>
#include <string_view>

#include "bridge/page_platform.h"
#include "bridge/wire.h"

namespace torvanel::bridge {

[[nodiscard]] std::string render_invoke_script(
    std::string_view invoke_key, const PagePlatform& platform = target_page_platform());

}  // namespace torvanel::bridge
