// How the backend judges a failed load: the network's fault (the window shows the stand-by
// page) or not (left to the engine). Main thread.
#pragma once

#include <gio/gio.h>

#include <string>

namespace torvanel::platform::gtk {

enum class LoadErrorKind {
    Network,    // name resolution, connection, time-out, proxy, TLS: the stand-by page's case
    Cancelled,  // stopped by the user, the page or a newer load: nothing to show
    Other,      // a download, a policy decision, an unknown scheme: the engine's to handle
};

[[nodiscard]] LoadErrorKind classify_load_error(const GError* error);

// "unknown-ca, expired" for the flags of a certificate the engine refused.
[[nodiscard]] std::string describe_tls_errors(GTlsCertificateFlags flags);

}  // namespace torvanel::platform::gtk
