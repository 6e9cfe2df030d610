// Translates requests of the web view's own schemes between WebKit and the core's plain values.
#pragma once

#include <webkit2/webkit2.h>

#include <cstddef>
#include <functional>
#include <string_view>

#include "platform/web_types.h"

namespace torvanel::platform::gtk {

// The largest request body the web view takes from a page; a larger one is refused.
inline constexpr std::size_t max_scheme_request_body = 64 * 1024 * 1024;
inline constexpr std::string_view scheme_body_too_large_text =
    "request body too large: the limit is 64 MiB";

// Main thread. Reads method, URI (already "<scheme>://localhost/…", path still percent-encoded)
// and headers, then the body without blocking the loop, and hands the record and a responder
// for |request| to |done| on the main thread: before this returns when the body is already
// there, as it usually is. A body that fails to read is answered "400 Bad
// Request" with the failure's text, one over the limit "413 Payload Too Large"; |done| is then
// not called.
void read_scheme_request(WebKitURISchemeRequest* request,
                         std::function<void(SchemeRequest, SchemeResponder)> done);

// A responder that finishes |request| on the main loop, whatever thread answers; dropping it
// unanswered just releases the request.
[[nodiscard]] SchemeResponder make_scheme_responder(WebKitURISchemeRequest* request);

}  // namespace torvanel::platform::gtk
