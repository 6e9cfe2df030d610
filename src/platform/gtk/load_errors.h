// How the backend judges a failed load: the network's fault (the window shows the stand-by
// page) or not (left to the engine). Main thread.
#pragma once

#include <gio/gio.h>

#include <string>

namespace torvanel::platform::gtk {

// True for name resolution, connection, time-out, proxy and TLS failures; false for a load
// that was cancelled, became a download, was refused by policy, or names an unknown scheme.
[[nodiscard]] bool is_network_failure(const GError* error);

// "unknown-ca, expired" for the flags of a certificate the engine refused.
[[nodiscard]] std::string describe_tls_errors(GTlsCertificateFlags flags);

}  // namespace torvanel::platform::gtk
