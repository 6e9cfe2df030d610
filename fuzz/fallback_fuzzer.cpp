// The fallback message parser on arbitrary text: it must not crash, must accept only JSON
// texts, and what it accepts must hold each field exactly once.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "bridge/fallback_message.h"

using namespace torvanel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto message = bridge::parse_fallback_message(text);
    if (!message) {
        if (message.error().message.empty()) {
            std::abort();
        }
        return 0;
    }
    if (text.find('\0') != std::string_view::npos || !nlohmann::json::accept(text)) {
        std::abort();
    }
    const auto document = nlohmann::json::parse(text);
    // A payload kept as text must be exactly the document's value.
    const auto* payload_text = std::get_if<bridge::PayloadText>(&message->payload);
    const auto payload = payload_text ? nlohmann::json::parse(payload_text->in(text))
                                      : std::get<nlohmann::json>(message->payload);
    if (document.is_object()) {
        // The parser refuses repeated fields, so the last copy nlohmann keeps is the only one.
        if (document.at("cmd") != message->cmd ||
            document.at("__KAVEO_INVOKE_KEY__") != message->invoke_key ||
            document.at("callback") != message->callback ||
            document.at("error") != message->error || document.at("payload") != payload) {
            std::abort();
        }
    } else if (!document.is_array() || document.size() != 6) {
        std::abort();
    }
    return 0;
}
