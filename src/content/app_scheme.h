// The app scheme "kaveo": serves the embedded pages to the web view.
#pragma once

#include <string>

#include "platform/web_types.h"

namespace torvanel::content {

class AppScheme {
public:
    // |window_origin| is fixed when the web view is created (see window_origin()).
    explicit AppScheme(std::string window_origin);

    // Thread-safe: keeps no mutable state.
    [[nodiscard]] platform::SchemeResponse serve(const platform::SchemeRequest& request) const;

private:
    std::string m_window_origin;
};

// The origin that app-scheme answers allow: from the URL a web view is first created with.
[[nodiscard]] std::string window_origin(std::string_view first_url, bool use_https_scheme);

}  // namespace torvanel::content
