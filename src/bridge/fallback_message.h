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

// Parsed by the full reading; from the short one, the value's checked JSON text as bytes, the
// form a request body waits in, parsed only if a command needs it (most calls are refused
// before that, and a large payload costs no tree).
using FallbackPayload = std::variant<nlohmann::json, Bytes>;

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
