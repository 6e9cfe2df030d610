/*
 * Turns GLib errors into the few outcomes a failed load can have, and certificate flags into
 * readable text. classify_load_error tests the error's domain and code from the specific to the
 * general, so whatever no earlier test claims counts as Network.
 */
#include "platform/gtk/load_errors.h"

#include <webkit2/webkit2.h>

#include <array>
#include <utility>

namespace torvanel::platform::gtk {

LoadErrorKind classify_load_error(const GError* error) {
    // Without an error there is nothing to blame on the network.
    if (error == nullptr) {
        return LoadErrorKind::Other;
    }
    // Has to come before the domain test below, where a cancelled load would hit the default and
    // count as Network.
    if ((error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED) ||
        (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CANCELLED)) {
        return LoadErrorKind::Cancelled;
    }
    if (error->domain == WEBKIT_NETWORK_ERROR) {
        switch (error->code) {
            case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL:  // nothing a network could fix
            case WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST:
                return LoadErrorKind::Other;
            default:
                return LoadErrorKind::Network;
        }
    }
    // A navigation that became a download, or that a policy decision stopped.
    if (error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_DOWNLOAD_ERROR ||
        error->domain == WEBKIT_PLUGIN_ERROR) {
        return LoadErrorKind::Other;
    }
    // Resolver, socket, proxy and TLS errors, and whatever else stopped the document arriving.
    return LoadErrorKind::Network;
}

std::string describe_tls_errors(GTlsCertificateFlags flags) {
    static constexpr std::array names{
        std::pair{G_TLS_CERTIFICATE_UNKNOWN_CA, "unknown-ca"},
        std::pair{G_TLS_CERTIFICATE_BAD_IDENTITY, "bad-identity"},
        std::pair{G_TLS_CERTIFICATE_NOT_ACTIVATED, "not-activated"},
        std::pair{G_TLS_CERTIFICATE_EXPIRED, "expired"},
        std::pair{G_TLS_CERTIFICATE_REVOKED, "revoked"},
        std::pair{G_TLS_CERTIFICATE_INSECURE, "insecure"},
        std::pair{G_TLS_CERTIFICATE_GENERIC_ERROR, "generic-error"},
    };
    std::string text;
    for (auto [flag, name] : names) {
        // Names follow the table's order: REVOKED with EXPIRED gives "expired, revoked".
        if ((flags & flag) != 0) {
            text += text.empty() ? "" : ", ";
            text += name;
        }
    }
    // Also the result when only bits outside the table are set.
    return text.empty() ? "no flags" : text;
}

}  // namespace torvanel::platform::gtk
