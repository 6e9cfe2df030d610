// The app scheme "kaveo": serves the embedded pages to the web view.
#pragma once

#include <string>
#include <string_view>

#include "content/asset_table.h"
#include "platform/web_types.h"

namespace torvanel::content {

inline constexpr std::string_view app_scheme_prefix = "kaveo://localhost";

// Answers every request from the asset table. Thread-safe: keeps no mutable state, so serve()
// may run on any thread and for several requests at once.
class AppScheme {
public:
    // |window_origin| is fixed when the web view is created (see window_origin()).
    explicit AppScheme(std::string window_origin);
    // |assets| must outlive the scheme.
    AppScheme(std::string window_origin, const AssetTable& assets);

    // The method, headers and body are not consulted: every method gets the same answer.
    [[nodiscard]] platform::SchemeResponse serve(const platform::SchemeRequest& request) const;

private:
    std::string m_window_origin;
    const AssetTable* m_assets;
};

// The origin that app-scheme answers allow, from the URL a web view is first created with: an
// http(s) URL's own origin, or "http://<scheme>.localhost" ("https://" with
// UseHttpsScheme::Yes) for any other scheme. "null", which allows nothing, for a text that is
// not a URL.
enum class UseHttpsScheme { No, Yes };
[[nodiscard]] std::string window_origin(std::string_view first_url,
                                        UseHttpsScheme use_https_scheme);
// The form the web view routing calls.
[[nodiscard]] std::string window_origin(std::string_view first_url, bool use_https_scheme);

}  // namespace torvanel::content
