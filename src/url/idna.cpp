#include "url/idna.h"

#include <idn2.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "url/punycode.h"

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
// Where the next separator of `text` from `start` is and how long it is; npos when none.
std::pair<std::size_t, std::size_t> find_separator(std::string_view text, std::size_t start,
                                                   std::span<const std::string_view> forms) {
    std::pair<std::size_t, std::size_t> found{std::string_view::npos, 0};
    for (const auto form : forms) {
        const std::size_t at = text.find(form, start);
        if (at < found.first) {
            found = {at, form.size()};
        }
    }
    return found;
}

// U+002E and the three code points that UTS #46 maps to it.
constexpr std::array<std::string_view, 4> k_full_stops = {".", "\xE3\x80\x82", "\xEF\xBC\x8E",
                                                          "\xEF\xBD\xA1"};
// U+002D and the two code points that UTS #46 maps to it.
constexpr std::array<std::string_view, 3> k_hyphens = {"-", "\xEF\xB9\xA3", "\xEF\xBC\x8D"};

std::string lowercase(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = ascii_lower(c);
    }
    return out;
}

std::optional<std::string> ace_to_unicode(const std::string& ace) {
    char* raw = nullptr;
    const int rc = idn2_to_unicode_8z8z(ace.c_str(), &raw, 0);
    const std::unique_ptr<char, Idn2Free> output(raw);
    if (rc != IDN2_OK || output == nullptr) {
        return std::nullopt;
    }
    return std::string(output.get());
}

constexpr std::size_t k_max_label_length = 63;

enum class HyphenFallback { Allowed, Refused };

tl::expected<std::string, UrlError> label_to_ascii(std::string_view label, HyphenFallback fallback);

// libidn2 always applies CheckHyphens (no "--" in the third and fourth places, no hyphen at
// either end), which URLs turn off. Hyphens map to themselves and nothing joins across them,
// so the parts between hyphens are mapped and checked one by one, then put back together.
tl::expected<std::string, UrlError> hyphenated_label_to_ascii(std::string_view label) {
    if (starts_with_ace_prefix(label)) {
        // An A-label is valid when its decoded form converts back to it. Anything else that
        // starts with "xn--" is invalid, which also keeps this from recursing without end.
        if (!is_ascii(label)) {
            return tl::unexpected(UrlError::DomainToAscii);
        }
        const std::string ace = lowercase(label);
        const auto unicode = ace_to_unicode(ace);
        if (!unicode || is_ascii(*unicode)) {
            return tl::unexpected(UrlError::DomainToAscii);
        }
        auto again = label_to_ascii(*unicode, HyphenFallback::Allowed);
        if (!again || *again != ace) {
            return tl::unexpected(UrlError::DomainToAscii);
        }
        return ace;
    }
    std::string joined;
    std::size_t start = 0;
    while (start <= label.size()) {
        const auto [at, length] = find_separator(label, start, k_hyphens);
        const std::size_t end = at == std::string_view::npos ? label.size() : at;
        const std::string_view part = label.substr(start, end - start);
        if (start != 0) {
            joined.push_back('-');
        }
        if (is_ascii(part)) {
            joined += lowercase(part);
        } else if (!part.empty()) {
            auto converted = label_to_ascii(part, HyphenFallback::Refused);
            if (!converted || converted->find('.') != std::string::npos) {
                return tl::unexpected(UrlError::DomainToAscii);
            }
            if (starts_with_ace_prefix(*converted)) {
                const auto unicode = ace_to_unicode(*converted);
                if (!unicode) {
                    return tl::unexpected(UrlError::DomainToAscii);
                }
                joined += *unicode;
            } else {
                joined += *converted;
            }
        }
        if (at == std::string_view::npos) {
            break;
        }
        start = at + length;
    }
    if (is_ascii(joined)) {
        return joined;
    }
    // A label that only looks like an A-label is not allowed to stand for itself.
    if (starts_with_ace_prefix(joined)) {
        return tl::unexpected(UrlError::DomainToAscii);
    }
    auto encoded = punycode_encode(joined);
    if (!encoded) {
        return tl::unexpected(UrlError::DomainToAscii);
    }
    // The result must read back through libidn2, or the href would not parse again: libidn2
    // refuses A-labels over 63 octets and some ASCII (such as "$") inside Punycode.
    std::string ace = "xn--" + *encoded;
    const auto decoded = ace_to_unicode(ace);
    if (ace.size() > k_max_label_length || !decoded || *decoded != joined) {
        return tl::unexpected(UrlError::DomainToAscii);
    }
    return ace;
}

// One label through libidn2. Labels go one at a time so that libidn2's limit on the length
// of a whole DNS name, which URLs do not have, does not apply.
tl::expected<std::string, UrlError> label_to_ascii(std::string_view label,
                                                   HyphenFallback fallback) {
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
    const bool hyphens_only = rc == IDN2_2HYPHEN || rc == IDN2_HYPHEN_STARTEND;
    if (hyphens_only && fallback == HyphenFallback::Allowed && !may_be_right_to_left(label)) {
        return hyphenated_label_to_ascii(label);
    }
    if (rc != IDN2_OK) {
        return tl::unexpected(UrlError::DomainToAscii);
    }
    return std::string(output.get());
}

// Lower-cases an ASCII domain without A-labels, which is all that UTS #46 does to one when
// STD3 rules and hyphen checks are off. Empty when the domain needs the full treatment.
std::optional<std::string> plain_ascii_domain(std::string_view domain) {
    std::string result(domain.size(), '\0');
    bool label_start = true;
    for (std::size_t i = 0; i < domain.size(); ++i) {
        const char c = domain[i];
        if (static_cast<std::uint8_t>(c) >= 0x80 ||
            (label_start && starts_with_ace_prefix(domain.substr(i)))) {
            return std::nullopt;
        }
        label_start = c == '.';
        result[i] = ascii_lower(c);
    }
    return result;
}

tl::expected<std::string, UrlError> checked(std::string result) {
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

}  // namespace

tl::expected<std::string, UrlError> domain_to_ascii(std::string_view domain) {
    // Common hosts never reach libidn2.
    if (auto plain = plain_ascii_domain(domain)) {
        return checked(std::move(*plain));
    }
    std::string result;
    result.reserve(domain.size());
    std::size_t start = 0;
    while (start <= domain.size()) {
        // The full stops that UTS #46 maps to "." split labels here already, so that each
        // label reaches libidn2 alone.
        const auto [at, length] = find_separator(domain, start, k_full_stops);
        const std::size_t end = at == std::string_view::npos ? domain.size() : at;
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
            auto converted = label_to_ascii(is_ascii(label) ? lowercase(label) : std::string(label),
                                            HyphenFallback::Allowed);
            if (!converted) {
                return tl::unexpected(converted.error());
            }
            result += *converted;
        }
        if (at == std::string_view::npos) {
            break;
        }
        start = at + length;
    }
    return checked(std::move(result));
}

}  // namespace torvanel::url
