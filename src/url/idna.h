#pragma once

#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "url/url_error.h"

namespace torvanel::url {

// The URL "domain to ASCII" step with beStrict false: UTS #46 non-transitional processing
// without STD3 rules or DNS length checks, then the forbidden domain code point check.
// `domain` must be valid UTF-8.
[[nodiscard]] tl::expected<std::string, UrlError> domain_to_ascii(std::string_view domain);

}  // namespace torvanel::url
