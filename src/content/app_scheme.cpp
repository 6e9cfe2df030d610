/*
 * Answers app-scheme requests from a table of compressed assets. serve() turns the URL into a
 * name, tries a few keys for it in the table, and sends the bytes found with a media type, or a
 * plain-text 500. Both kinds of answer carry the origin given at construction, which
 * window_origin() can derive from the URL a web view first loads.
 */
#include "content/app_scheme.h"

#include <initializer_list>
#include <optional>

#include "content/content_type.h"
#include "url/percent_encoding.h"
#include "url/url.h"
#include "url/utf8.h"

namespace torvanel::content {
namespace {

constexpr std::string_view allow_origin_header = "Access-Control-Allow-Origin";
constexpr std::string_view content_type_header = "Content-Type";
constexpr std::string_view root_name = "index.html";
constexpr std::string_view asset_not_found = "asset not found: ";

// The path of the request, still percent-encoded; empty for a URL outside the scheme.
std::string_view request_path(std::string_view url) {
    url = url.substr(0, url.find_first_of("?#"));
    if (url.size() > app_scheme_prefix.size() && url.starts_with(app_scheme_prefix)) {
        return url.substr(app_scheme_prefix.size());
    }
    return {};
}

// "/docs/" gives "docs", and "/" gives "index.html". The closing slash goes before decoding, so an
// encoded "%2F" at the end stays in the name as a slash.
std::string asset_name(std::string_view path) {
    if (path.ends_with('/')) {
        path.remove_suffix(1);
    }
    auto decoded = url::utf8_decode_lossy(url::percent_decode(path));
    if (decoded.empty()) {
        return std::string(root_name);
    }
    if (decoded.front() == '/') {
        decoded.erase(0, 1);
    }
    return decoded;
}

// A name joined under "/"; one that is already absolute stays as it is.
std::string asset_key(std::string_view name) {
    if (name.starts_with('/')) {
        return std::string(name);
    }
    std::string key;
    key.reserve(name.size() + 1);
    key += '/';
    key += name;
    return key;
}

struct FoundAsset {
    std::string key;
    std::vector<std::uint8_t> body;
};

std::optional<FoundAsset> find_asset(const AssetTable& assets, std::string_view name) {
    auto try_key = [&](std::string key) -> std::optional<FoundAsset> {
        if (auto body = assets.get(key)) {
            return FoundAsset{std::move(key), std::move(*body)};
        }
        return std::nullopt;
    };
    // For "docs" the keys are "/docs", "/docs.html" and "/docs/index.html", in that order, so an
    // exact match wins. The key is built anew each round because try_key takes it over.
    for (std::string_view suffix : {"", ".html", "/index.html"}) {
        auto key = asset_key(name);
        key += suffix;
        if (auto found = try_key(std::move(key))) {
            return found;
        }
    }
    // An unknown name gets the root page, with status 200, so the 500 in serve() needs a table
    // whose "/index.html" is absent or does not decode.
    return try_key(asset_key(root_name));
}

std::vector<std::uint8_t> to_bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

}  // namespace

AppScheme::AppScheme(std::string window_origin)
    : AppScheme(std::move(window_origin), embedded_assets()) {}

AppScheme::AppScheme(std::string window_origin, const AssetTable& assets)
    : m_window_origin(std::move(window_origin)), m_assets(&assets) {}

platform::SchemeResponse AppScheme::serve(const platform::SchemeRequest& request) const {
    platform::SchemeResponse response;
    response.status = 200;
    // Added before the lookup so that the failure answer carries it too.
    response.headers.emplace_back(allow_origin_header, m_window_origin);

    auto name = asset_name(request_path(request.url));
    auto found = find_asset(*m_assets, name);
    if (!found) {
        response.status = 500;
        // GCC 12 at -O3 takes the storage the vector grows into for a possibly null pointer.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnull-dereference"
        response.headers.insert(response.headers.begin(),
                                {std::string(content_type_header), "text/plain"});
#pragma GCC diagnostic pop
        response.body = to_bytes(std::string(asset_not_found) + name);
        return response;
    }
    // Tests the key, not the name: "docs" may have been answered by "/docs.html".
    if (found->key.ends_with(".html")) {
        std::string_view text(reinterpret_cast<const char*>(found->body.data()),
                              found->body.size());
        if (!url::is_valid_utf8(text)) {
            // The new bytes are complete before they replace the ones |text| views.
            found->body = to_bytes(url::utf8_decode_lossy(text));
        }
    }
    // No Content-Security-Policy: the program configures none for its own pages.
    response.headers.emplace_back(content_type_header, choose_content_type(name, found->body));
    // Moved only now, since choosing the type reads these bytes.
    response.body = std::move(found->body);
    return response;
}

std::string window_origin(std::string_view first_url, UseHttpsScheme use_https_scheme) {
    auto parsed = url::Url::parse(first_url);
    if (!parsed) {
        return "null";
    }
    if (parsed->scheme() == "http" || parsed->scheme() == "https") {
        // host() carries the port only when the URL names a non-default one.
        return parsed->scheme() + "://" + parsed->host();
    }
    return (use_https_scheme == UseHttpsScheme::Yes ? "https://" : "http://") + parsed->scheme() +
           ".localhost";
}

std::string window_origin(std::string_view first_url, bool use_https_scheme) {
    return window_origin(first_url, use_https_scheme ? UseHttpsScheme::Yes : UseHttpsScheme::No);
}

}  // namespace torvanel::content
