#include "opener/opener_settings.h"

namespace torvanel::opener {

Result<OpenerSettings> parse_opener_settings(const nlohmann::json& settings) {
    OpenerSettings parsed;
    if (settings.is_null()) {
        return parsed;
    }
    if (!settings.is_object()) {
        return make_error("opener settings must be an object");
    }
    for (const auto& [key, value] : settings.items()) {
        // The configuration is compiled in: a key we do not know is a mistake, not a future field.
        if (key != "openPaths") {
            return make_error("unknown opener setting \"" + key + "\"");
        }
        if (!value.is_boolean()) {
            return make_error("opener setting \"openPaths\" must be true or false");
        }
        parsed.paths = value.get<bool>() ? PathOpening::Allowed : PathOpening::Refused;
    }
    return parsed;
}

}  // namespace torvanel::opener
