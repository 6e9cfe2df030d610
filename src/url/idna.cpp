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

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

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

int lookup(const std::string& label, int flags, std::unique_ptr<char, Idn2Free>& output) {
    char* raw = nullptr;
    const int rc = idn2_lookup_u8(reinterpret_cast<const std::uint8_t*>(label.c_str()),
                                  reinterpret_cast<std::uint8_t**>(&raw), flags);
    output.reset(raw);
    return rc == IDN2_OK && output == nullptr ? IDN2_MALLOC : rc;
}

// The four code points that transitional processing maps differently: ß, ς, ZWNJ and ZWJ.
bool has_deviation_character(std::string_view label) {
    return label.find("\xC3\x9F") != std::string_view::npos ||
           label.find("\xCF\x82") != std::string_view::npos ||
           label.find("\xE2\x80\x8C") != std::string_view::npos ||
           label.find("\xE2\x80\x8D") != std::string_view::npos;
}

// Whether the label may hold right-to-left letters (Hebrew to NKo and their presentation
// forms, and the supplementary right-to-left blocks), judged by UTF-8 lead bytes. Such labels
// need libidn2's bidi checks, which its transitional mode skips.
bool may_be_right_to_left(std::string_view label) {
    for (std::size_t i = 0; i < label.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(label[i]);
        if (byte >= 0xD6 && byte <= 0xDF) {
            return true;  // U+0580..U+07FF
        }
        if (byte == 0xE0 && i + 1 < label.size()) {
            const auto next = static_cast<std::uint8_t>(label[i + 1]);
            if (next >= 0xA0 && next <= 0xA3) {
                return true;  // U+0800..U+08FF
            }
        }
        if (byte == 0xEF && i + 1 < label.size()) {
            const auto next = static_cast<std::uint8_t>(label[i + 1]);
            if ((next >= 0xAC && next <= 0xB7) || (next >= 0xB9 && next <= 0xBB)) {
                return true;  // U+FB00..U+FDFF, U+FE40..U+FEFF
            }
        }
        if (byte == 0xF0 && i + 1 < label.size()) {
            const auto next = static_cast<std::uint8_t>(label[i + 1]);
            if (next == 0x90 || next == 0x9E) {
                return true;  // U+10000..U+10FFF, U+1E000..U+1EFFF
            }
        }
    }
    return false;
}

// One label through libidn2. Labels go one at a time so that libidn2's limit on the length
// of a whole DNS name, which URLs do not have, does not apply; separators that UTS #46 maps
// to "." (such as U+3002) are still split by libidn2 itself.
tl::expected<std::string, UrlError> label_to_ascii(std::string_view label) {
    // libidn2 reads a C string; a NUL would cut the label short and hide what follows. UTS #46
    // keeps NUL as it is, so the forbidden code point check would refuse it anyway.
    if (label.find('\0') != std::string_view::npos) {
        return tl::unexpected(UrlError::DomainInvalidCodePoint);
    }
    const std::string input(label);
    std::unique_ptr<char, Idn2Free> output;
    int rc = lookup(input, IDN2_NONTRANSITIONAL, output);
    // libidn2's non-transitional mode also applies the IDNA2008 code point rules, which refuse
    // symbols such as U+2603 that UTS #46 allows. Without deviation characters both modes map
    // alike, and transitional mode checks UTS #46 validity only, so it gives the right answer.
    const bool idna2008_only = rc == IDN2_DISALLOWED || rc == IDN2_CONTEXTO ||
                               rc == IDN2_CONTEXTO_NO_RULE || rc == IDN2_UNASSIGNED;
    if (idna2008_only && !has_deviation_character(label) && !may_be_right_to_left(label)) {
        rc = lookup(input, IDN2_TRANSITIONAL, output);
    }
    if (rc != IDN2_OK) {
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
