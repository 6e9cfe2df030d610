// Reads a request body from a stream without blocking the main loop, and never holds more than
// the limit: a page decides how much it sends, not how much the host keeps.
#pragma once

#include <gio/gio.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <variant>
#include <vector>

#include "platform/web_types.h"

namespace torvanel::platform::gtk {

// The whole body, or the answer that refuses the request: "413 Payload Too Large" past
// |limit|, "400 Bad Request" with the failure's text when the stream fails (a body cut short is
// not a shorter body). Both answers are plain text that any origin may read.
using BodyRead = std::variant<std::vector<std::uint8_t>, SchemeResponse>;

// Main thread. A small body that is already there (the engine hands most bodies over in
// memory) is read and |done| run before this returns; otherwise |done| runs later on the main
// loop, as the data arrives, a bounded amount per turn of the loop. Holds its own reference to
// |stream|.
void read_body_now_or_later(GInputStream* stream, std::size_t limit,
                            std::string_view too_large_text, std::function<void(BodyRead)> done);

}  // namespace torvanel::platform::gtk
