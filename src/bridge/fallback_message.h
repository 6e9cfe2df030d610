// Reads the invocation message that a page posts when the custom protocol is unavailable.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "bridge/page_call.h"
#include "util/result.h"

namespace torvanel::bridge {

// Where the payload's checked JSON text lies in the message text, left there unparsed: most
// calls are refused before a command needs it, and a large payload then costs neither a tree
// nor a copy.
struct PayloadText {
    std::size_t offset = 0;
    std::size_t size = 0;

    std::string_view in(std::string_view message) const { return message.substr(offset, size); }
};

// Parsed by the full reading; from the short one, the place of its text.
using FallbackPayload = std::variant<nlohmann::json, PayloadText>;

struct FallbackMessage {
    std::string cmd;
    std::uint32_t callback = 0;
    std::uint32_t error = 0;
    FallbackPayload payload;
    HeaderList headers;  // options.headers
    bool custom_protocol_ipc_blocked = false;
    std::string invoke_key;
};

// A JSON object {cmd, callback, error, payload, options?, __KAVEO_INVOKE_KEY__} (other keys
// ignored) or the same six fields as an array in that order. The error names the missing or
// duplicate field, the field of the wrong type, or the position of a syntax error.
[[nodiscard]] Result<FallbackMessage> parse_fallback_message(std::string_view text);

}  // namespace torvanel::bridge
