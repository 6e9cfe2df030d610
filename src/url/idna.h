#pragma once

#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "url/url_error.h"

namespace torvanel::url {

// The URL "domain to ASCII" step with beStrict false: UTS #46 ToASCII (non-transitional, bidi
// and joiner rules on; hyphen, STD3 and DNS length rules off; invalid Punycode refused), with
// ASCII lower-casing alone for an ASCII domain none of whose labels starts with "xn--", then
// the empty-result and forbidden domain code point checks. `domain` must be valid UTF-8.
[[nodiscard]] tl::expected<std::string, UrlError> domain_to_ascii(std::string_view domain);

}  // namespace torvanel::url
