// Reads one "ipc" scheme request into a page call.
#pragma once

#include "bridge/page_call.h"
#include "platform/web_types.h"
#include "util/result.h"

namespace torvanel::bridge {

// Decodes in a fixed order and stops at the first failure, whose text goes to the page as it
// is. Takes the request's headers and body over.
[[nodiscard]] Result<PageCall> decode_scheme_request(platform::SchemeRequest&& request);

// The command of an "ipc://localhost/<percent-encoded command>" URL, decoded.
[[nodiscard]] std::string command_from_url(std::string_view url);

}  // namespace torvanel::bridge
