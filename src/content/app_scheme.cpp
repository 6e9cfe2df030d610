#include "content/app_scheme.h"

namespace torvanel::content {

// Placeholder until the asset table lands.
AppScheme::AppScheme(std::string window_origin) : m_window_origin(std::move(window_origin)) {}

platform::SchemeResponse AppScheme::serve(const platform::SchemeRequest&) const {
    std::string text = "app scheme not implemented";
    return {501,
            {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", m_window_origin}},
            {text.begin(), text.end()}};
}

std::string window_origin(std::string_view first_url, bool) { return std::string(first_url); }

}  // namespace torvanel::content
