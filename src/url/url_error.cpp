/*
 * Maps each parse error to a short fixed phrase; the phrases are string literals, so the returned
 * view stays valid for the whole run.
 */
#include "url/url_error.h"

namespace torvanel::url {

std::string_view describe(UrlError error) {
    // There is no default label, so a compiler that checks enum switches can warn when a new
    // enumerator has no case.
    switch (error) {
        case UrlError::MissingSchemeNonRelativeUrl:
            return "relative URL without a usable base";
        case UrlError::HostMissing:
            return "missing host";
        case UrlError::PortOutOfRange:
            return "port out of range";
        case UrlError::PortInvalid:
            return "invalid port";
        case UrlError::Ipv6Unclosed:
            return "unclosed IPv6 address";
        case UrlError::Ipv6Invalid:
            return "invalid IPv6 address";
        case UrlError::Ipv4TooManyParts:
            return "IPv4 address with too many parts";
        case UrlError::Ipv4NonNumericPart:
            return "IPv4 address with a non-numeric part";
        case UrlError::Ipv4OutOfRangePart:
            return "IPv4 address part out of range";
        case UrlError::DomainToAscii:
            return "invalid internationalised domain name";
        case UrlError::DomainInvalidCodePoint:
            return "forbidden code point in domain";
        case UrlError::HostInvalidCodePoint:
            return "forbidden code point in host";
    }
    // Reached only by a value that matches no case, such as an integer cast to UrlError.
    return "invalid URL";
}

}  // namespace torvanel::url
