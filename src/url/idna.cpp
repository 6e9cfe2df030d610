#include "url/idna.h"

#include <idn2.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace torvanel::url {
namespace {

bool is_ascii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<std::uint8_t>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_ace_prefix(std::string_view label) {
    return label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' &&
           label[2] == '-' && label[3] == '-';
}

bool is_forbidden_domain_code_point(char c) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte <= 0x20 || byte == 0x7F) {
        return true;
    }
    switch (c) {
        case '#':
        case '%':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '@':
        case '[':
        case '\\':
        case ']':
        case '^':
        case '|':
            return true;
        default:
            return false;
    }
}

struct Idn2Free {
    void operator()(char* text) const { idn2_free(text); }
};

// One label through libidn2. Labels are handed over one at a time so that libidn2's DNS
// length limit on the whole name, which the URL standard does not have, does not apply;
// separators that UTS #46 maps to "." (such as U+3002) are still split by libidn2 itself.
tl::expected<std::string, UrlError> label_to_ascii(std::string_view label) {
    // libidn2 reads a C string; a NUL would cut the label short and hide what follows. UTS #46
    // keeps NUL as it is, so the forbidden code point check would refuse it anyway.
    if (label.find('\0') != std::string_view::npos) {
        return tl::unexpected(UrlError::DomainInvalidCodePoint);
    }
    const std::string input(label);
    char* raw = nullptr;
    const int rc = idn2_lookup_u8(reinterpret_cast<const std::uint8_t*>(input.c_str()),
                                  reinterpret_cast<std::uint8_t**>(&raw), IDN2_NONTRANSITIONAL);
    const std::unique_ptr<char, Idn2Free> output(raw);
    if (rc != IDN2_OK || output == nullptr) {
        return tl::unexpected(UrlError::DomainToAscii);
    }
    return std::string(output.get());
}

}  // namespace

tl::expected<std::string, UrlError> domain_to_ascii(std::string_view domain) {
    std::string result;
    result.reserve(domain.size());
    std::size_t start = 0;
    while (start <= domain.size()) {
        std::size_t end = domain.find('.', start);
        if (end == std::string_view::npos) {
            end = domain.size();
        }
        const std::string_view label = domain.substr(start, end - start);
        if (start != 0) {
            result.push_back('.');
        }
        // An ASCII label without the ACE prefix only needs lower-casing under UTS #46 when
        // STD3 rules and hyphen checks are off; this keeps common hosts away from libidn2.
        if (is_ascii(label) && !starts_with_ace_prefix(label)) {
            for (const char c : label) {
                result.push_back(ascii_lower(c));
            }
        } else {
            std::string lowered;
            if (is_ascii(label)) {
                lowered.reserve(label.size());
                for (const char c : label) {
                    lowered.push_back(ascii_lower(c));
                }
            }
            auto converted = label_to_ascii(lowered.empty() ? label : std::string_view(lowered));
            if (!converted) {
                return tl::unexpected(converted.error());
            }
            result += *converted;
        }
        start = end + 1;
    }
    if (result.empty()) {
        return tl::unexpected(UrlError::DomainToAscii);
    }
    for (const char c : result) {
        if (is_forbidden_domain_code_point(c)) {
            return tl::unexpected(UrlError::DomainInvalidCodePoint);
        }
    }
    return result;
}

}  // namespace torvanel::url
