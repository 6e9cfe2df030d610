#pragma once

#include <string_view>

namespace torvanel::url {

// Why a URL or host failed to parse; named after the standard's validation errors.
enum class UrlError {
    MissingSchemeNonRelativeUrl,
    HostMissing,
    PortOutOfRange,
    PortInvalid,
    Ipv6Unclosed,
    Ipv6Invalid,
    Ipv4TooManyParts,
    Ipv4NonNumericPart,
    Ipv4OutOfRangePart,
    DomainToAscii,
    DomainInvalidCodePoint,
    HostInvalidCodePoint,
};

[[nodiscard]] std::string_view describe(UrlError error);

}  // namespace torvanel::url
