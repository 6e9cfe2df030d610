// Window settings from arbitrary JSON text: no crash on any input, deep values included, and
// settings that read write back to the same settings.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/window_settings.h"

using namespace torvanel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto settings = WindowSettings::from_json_text(text);
    if (!settings) {
        if (settings.error().message.empty()) {
            std::abort();
        }
        return 0;
    }
    const auto again = WindowSettings::from_json(settings->to_json());
    if (!again || !(*again == *settings)) {
        std::abort();
    }
    return 0;
}
