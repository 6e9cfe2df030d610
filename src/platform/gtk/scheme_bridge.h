// Translates requests of the web view's own schemes between WebKit and the core's plain values.
#pragma once

#include <webkit2/webkit2.h>

#include "platform/web_types.h"

namespace torvanel::platform::gtk {

// Main thread. Reads method, URI (already "<scheme>://localhost/…", path still percent-encoded),
// headers and body.
[[nodiscard]] SchemeRequest read_scheme_request(WebKitURISchemeRequest* request);

// A responder that finishes |request| on the main loop, whatever thread answers; dropping it
// unanswered just releases the request.
[[nodiscard]] SchemeResponder make_scheme_responder(WebKitURISchemeRequest* request);

}  // namespace torvanel::platform::gtk
