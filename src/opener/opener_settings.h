// The opener's settings, from its entry in the configuration's plug-in settings.
#pragma once

#include <nlohmann/json.hpp>

#include "util/result.h"

namespace torvanel::opener {

enum class PathOpening { Refused, Allowed };

struct OpenerSettings {
    // Whether open_path and reveal_item_in_dir may hand local files to the desktop.
    PathOpening paths = PathOpening::Refused;
};

// Null keeps the defaults; otherwise an object whose only known key is "openPaths" (a flag).
[[nodiscard]] Result<OpenerSettings> parse_opener_settings(const nlohmann::json& settings);

}  // namespace torvanel::opener
