/*
 * Turns a domain into its ASCII form by one of two routes. A domain that is all ASCII and has no
 * label starting with "xn--" is only lower-cased; any other is mapped, normalised, split at full
 * stops, decoded where a label is an A-label, checked, and encoded again. The order matters:
 * mapping can create full stops and prefixes, so labels are cut only after it, and the bidi check
 * needs all labels decoded. Both routes end in the same test for an empty result and forbidden
 * characters. Failures travel as an empty optional until domain_to_ascii turns them into an error
 * value.
 */
#include "url/idna.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "url/idna_tables.h"
#include "url/punycode.h"
#include "url/utf8.h"

namespace torvanel::url {
namespace {

using idna_tables::BidiClass;
using idna_tables::JoiningType;
using idna_tables::Status;

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Reads raw input, where the prefix may be in either case, so "XN--" also leaves the fast path.
bool starts_with_ace_prefix(std::string_view label) {
    return label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' &&
           label[2] == '-' && label[3] == '-';
}

// Compares with lower case only, because its labels have been through the mapping step or were
// decoded from text that had.
bool starts_with_ace_prefix(std::u32string_view label) {
    return label.size() >= 4 && label[0] == U'x' && label[1] == U'n' && label[2] == U'-' &&
           label[3] == U'-';
}

bool is_ascii(std::u32string_view text) {
    return std::all_of(text.begin(), text.end(), [](char32_t c) { return c < 0x80; });
}

bool is_forbidden_domain_code_point(char c) {
    // Where char is signed, a byte from 0x80 up would be negative and pass for a control character
    // in the comparison below.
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

// Unicode data ------------------------------------------------------------------------------

const idna_tables::MappingRange& mapping_of(char32_t c) {
    const auto table = idna_tables::mapping;
    const auto after = std::upper_bound(
        table.begin(), table.end(), c,
        [](char32_t value, const idna_tables::MappingRange& range) { return value < range.first; });
    // The search gives the first range that starts beyond c, so the one before it holds c. This
    // relies on the table's first range starting at 0; otherwise the step back could leave the
    // table.
    return *(after - 1);
}

std::uint8_t range_value(std::span<const idna_tables::Range> table, char32_t c) {
    const auto after = std::upper_bound(
        table.begin(), table.end(), c,
        [](char32_t value, const idna_tables::Range& r) { return value < r.first; });
    // These tables have gaps, so c may lie before the first range or past the end of the nearest
    // one. The span is inclusive: first 0x300 with span 2 covers 0x300 to 0x302. The begin() test
    // must come first, since it guards the step back.
    if (after == table.begin() || c - (after - 1)->first > (after - 1)->span) {
        return 0;
    }
    return (after - 1)->value;
}

std::uint8_t combining_class(char32_t c) {
    // No code point below U+0300 has a non-zero class, so ASCII and Latin-1 text skips the search.
    return c < 0x300 ? 0 : range_value(idna_tables::combining_classes, c);
}
BidiClass bidi_class(char32_t c) {
    return static_cast<BidiClass>(range_value(idna_tables::bidi_classes, c));
}
JoiningType joining_type(char32_t c) {
    return static_cast<JoiningType>(range_value(idna_tables::joining_types, c));
}
bool is_mark(char32_t c) {
    return range_value(idna_tables::marks, c) != 0;
}

// The canonical combining class of viramas, after which joiner_allowed accepts either joiner.
constexpr std::uint8_t k_virama = 9;

// Normalization form C (UAX #15) -------------------------------------------------------------

constexpr char32_t k_hangul_s = 0xAC00;
constexpr char32_t k_hangul_l = 0x1100;
constexpr char32_t k_hangul_v = 0x1161;
// One below the first trailing consonant, so that offset 0 can mean "no trailing consonant"; the
// count of 28 includes that case.
constexpr char32_t k_hangul_t = 0x11A7;
constexpr char32_t k_hangul_l_count = 19;
constexpr char32_t k_hangul_v_count = 21;
constexpr char32_t k_hangul_t_count = 28;
// Each leading consonant has 21 * 28 = 588 syllables, which makes 19 * 588 = 11172 in all.
constexpr char32_t k_hangul_n = k_hangul_v_count * k_hangul_t_count;
constexpr char32_t k_hangul_s_count = k_hangul_l_count * k_hangul_n;

void decompose(char32_t c, std::u32string& out) {
    if (c >= k_hangul_s && c < k_hangul_s + k_hangul_s_count) {
        // Hangul syllables are split by arithmetic. U+D55C has index 10588: 10588 / 588 = 18 gives
        // U+1112, the remainder 4 / 28 = 0 gives U+1161, and 10588 % 28 = 4 gives U+11AB.
        const char32_t index = c - k_hangul_s;
        out.push_back(k_hangul_l + index / k_hangul_n);
        out.push_back(k_hangul_v + (index % k_hangul_n) / k_hangul_t_count);
        if (index % k_hangul_t_count != 0) {
            out.push_back(k_hangul_t + index % k_hangul_t_count);
        }
        return;
    }
    const auto table = idna_tables::decompositions;
    const auto found = std::lower_bound(
        table.begin(), table.end(), c,
        [](const idna_tables::Decomposition& d, char32_t value) { return d.code_point < value; });
    // lower_bound may stop at a larger code point, so equality is tested too. A code point without
    // an entry stands for itself.
    if (c < 0xC0 || found == table.end() || found->code_point != c) {
        out.push_back(c);
        return;
    }
    // A part may decompose further: U+1EA5 is U+00E2 with U+0301, and U+00E2 is "a" with U+0302.
    // The recursion ends at code points that have no entry.
    decompose(found->first, out);
    if (found->second != 0) {
        decompose(found->second, out);
    }
}

std::optional<char32_t> compose(char32_t first, char32_t second) {
    if (first >= k_hangul_l && first < k_hangul_l + k_hangul_l_count && second >= k_hangul_v &&
        second < k_hangul_v + k_hangul_v_count) {
        // Inverse of the split in decompose: U+1112 and U+1161 give (18 * 21 + 0) * 28 = 10584,
        // which is U+D558.
        return k_hangul_s +
               ((first - k_hangul_l) * k_hangul_v_count + second - k_hangul_v) * k_hangul_t_count;
    }
    // A trailing consonant joins only a syllable that has none yet, hence the remainder of 0. The
    // lower bound is exclusive because k_hangul_t itself means "none". U+D558 with U+11AB gives
    // U+D55C.
    if (first >= k_hangul_s && first < k_hangul_s + k_hangul_s_count &&
        (first - k_hangul_s) % k_hangul_t_count == 0 && second > k_hangul_t &&
        second < k_hangul_t + k_hangul_t_count) {
        return first + (second - k_hangul_t);
    }
    const auto table = idna_tables::compositions;
    const auto found = std::lower_bound(
        table.begin(), table.end(), std::pair{first, second},
        [](const idna_tables::Composition& c, const std::pair<char32_t, char32_t>& value) {
            return std::pair{c.first, c.second} < value;
        });
    if (found == table.end() || found->first != first || found->second != second) {
        return std::nullopt;
    }
    return found->composed;
}

// Decomposes everything, sorts the marks, then composes within the same buffer. Composition never
// writes ahead of its read position, so no unread character is lost.
std::u32string nfc(std::u32string_view text) {
    std::u32string decomposed;
    decomposed.reserve(text.size());
    for (const char32_t c : text) {
        decompose(c, decomposed);
    }
    // Canonical ordering: marks of one run sorted by class, stable.
    for (std::size_t i = 1; i < decomposed.size(); ++i) {
        const std::uint8_t cc = combining_class(decomposed[i]);
        if (cc == 0) {
            continue;
        }
        for (std::size_t j = i; j > 0; --j) {
            const std::uint8_t before = combining_class(decomposed[j - 1]);
            // Stopping at an equal class keeps the sort stable, and stopping at class 0 keeps
            // marks behind their own base. U+0307 (class 230) followed by U+0323 (class 220) is
            // swapped.
            if (before == 0 || before <= cc) {
                break;
            }
            std::swap(decomposed[j - 1], decomposed[j]);
        }
    }
    // Composition, as UAX #15's sample does it: a mark joins the last starter unless a mark of
    // the same or a higher class stands between them.
    if (decomposed.empty()) {
        return decomposed;
    }
    std::size_t starter = 0;
    // 256 is above any 8-bit class, so the character right after an opening mark is not joined to
    // it.
    int last_class = combining_class(decomposed[0]) == 0 ? 0 : 256;
    std::size_t written = 1;
    for (std::size_t i = 1; i < decomposed.size(); ++i) {
        const char32_t c = decomposed[i];
        const int cc = combining_class(c);
        const auto composed = compose(decomposed[starter], c);
        // last_class is 0 when the last character kept is the starter itself, which also lets a
        // Hangul vowel or trailing consonant join. After a join it stays unchanged, since the
        // consumed character no longer stands in between.
        if (composed && (last_class < cc || last_class == 0)) {
            decomposed[starter] = *composed;
            continue;
        }
        if (cc == 0) {
            starter = written;
        }
        last_class = cc;
        decomposed[written++] = c;
    }
    decomposed.resize(written);
    return decomposed;
}

// UTS #46 processing -------------------------------------------------------------------------

// The mapping step; empty on a disallowed code point.
std::optional<std::u32string> map(std::u32string_view domain) {
    std::u32string out;
    out.reserve(domain.size());
    for (const char32_t c : domain) {
        const auto& range = mapping_of(c);
        switch (range.status) {
            case Status::Valid:
                out.push_back(c);
                break;
            case Status::Mapped:
                out.append(idna_tables::mapping_text.subspan(range.offset, range.length).data(),
                           range.length);
                break;
            // An ignored code point, such as the soft hyphen, vanishes. This can leave a label or
            // the whole domain empty.
            case Status::Ignored:
                break;
            case Status::Disallowed:
                return std::nullopt;
        }
    }
    return out;
}

// The ContextJ rules of RFC 5892, Appendix A.1 and A.2, for the joiner at `at`.
bool joiner_allowed(std::u32string_view label, std::size_t at) {
    // A virama directly before the joiner permits both U+200C and U+200D.
    if (at > 0 && combining_class(label[at - 1]) == k_virama) {
        return true;
    }
    // U+200D has no second rule; what follows applies to U+200C alone.
    if (label[at] == 0x200D) {
        return false;
    }
    // U+200C may also break a cursive connection: beyond transparent characters there must be an L
    // or D letter before it and an R or D letter after it. Reaching either end of the label means
    // there is no such letter.
    std::size_t before = at;
    while (before > 0 && joining_type(label[before - 1]) == JoiningType::T) {
        --before;
    }
    if (before == 0) {
        return false;
    }
    const JoiningType left = joining_type(label[before - 1]);
    if (left != JoiningType::L && left != JoiningType::D) {
        return false;
    }
    std::size_t after = at + 1;
    while (after < label.size() && joining_type(label[after]) == JoiningType::T) {
        ++after;
    }
    if (after == label.size()) {
        return false;
    }
    const JoiningType right = joining_type(label[after]);
    return right == JoiningType::R || right == JoiningType::D;
}

// The validity criteria with CheckHyphens off and CheckJoiners on; the bidi rules are
// checked for the whole domain afterwards. `decoded` is true for a label that came from an
// A-label, the only kind that can break the NFC, prefix and full stop rules.
bool is_valid_label(std::u32string_view label, bool decoded) {
    // Empty labels pass because length rules are off, so "a..b" and a trailing full stop survive.
    if (label.empty()) {
        return true;
    }
    // Other labels were cut from normalised text at its full stops, and those with the prefix went
    // to decoding, so testing them again would find nothing.
    if (decoded && (nfc(label) != label || starts_with_ace_prefix(label) ||
                    label.find(U'.') != std::u32string_view::npos)) {
        return false;
    }
    if (is_mark(label.front())) {
        return false;
    }
    for (std::size_t i = 0; i < label.size(); ++i) {
        const char32_t c = label[i];
        if (c < 0x80) {
            continue;  // ASCII is all valid without STD3 rules, once lower-cased
        }
        // Mapped and ignored code points fail here as well as disallowed ones. This matters for
        // decoded labels, whose contents never went through map.
        if (mapping_of(c).status != Status::Valid) {
            return false;
        }
        if ((c == 0x200C || c == 0x200D) && !joiner_allowed(label, i)) {
            return false;
        }
    }
    return true;
}

// The six conditions of RFC 5893, section 2, which every label of a bidi domain name meets.
bool meets_bidi_rule(std::u32string_view label) {
    if (label.empty()) {
        return true;
    }
    // The first character sets the direction of the label. A leading digit is neither, so "1a"
    // fails in a bidi domain although it is accepted in others.
    const BidiClass first = bidi_class(label.front());
    if (first != BidiClass::L && first != BidiClass::R && first != BidiClass::AL) {
        return false;
    }
    const bool right_to_left = first != BidiClass::L;
    bool has_en = false;
    bool has_an = false;
    for (const char32_t c : label) {
        const BidiClass bc = bidi_class(c);
        switch (bc) {
            case BidiClass::EN:
                has_en = true;
                break;
            case BidiClass::AN:
                has_an = true;
                if (!right_to_left) {
                    return false;
                }
                break;
            case BidiClass::R:
            case BidiClass::AL:
                if (!right_to_left) {
                    return false;
                }
                break;
            case BidiClass::L:
                if (right_to_left) {
                    return false;
                }
                break;
            case BidiClass::ES:
            case BidiClass::CS:
            case BidiClass::ET:
            case BidiClass::ON:
            case BidiClass::BN:
            case BidiClass::NSM:
                break;
            case BidiClass::Other:
                return false;
        }
    }
    // A right-to-left label may use European or Arabic digits, but not both.
    if (right_to_left && has_en && has_an) {
        return false;
    }
    // Trailing nonspacing marks don't count as the end of the label; the character before them
    // must have a permitted class.
    std::size_t end = label.size();
    while (end > 0 && bidi_class(label[end - 1]) == BidiClass::NSM) {
        --end;
    }
    if (end == 0) {
        return false;
    }
    const BidiClass last = bidi_class(label[end - 1]);
    if (right_to_left) {
        return last == BidiClass::R || last == BidiClass::AL || last == BidiClass::EN ||
               last == BidiClass::AN;
    }
    return last == BidiClass::L || last == BidiClass::EN;
}

// One right-to-left letter or Arabic digit anywhere puts all labels under the bidi rule, ASCII
// ones included. Labels must be decoded by now, or an A-label would hide such characters.
bool is_bidi_domain(const std::vector<std::u32string>& labels) {
    for (const auto& label : labels) {
        for (const char32_t c : label) {
            const BidiClass bc = bidi_class(c);
            if (bc == BidiClass::R || bc == BidiClass::AL || bc == BidiClass::AN) {
                return true;
            }
        }
    }
    return false;
}

// Callers must pass ASCII only, as the cast would cut larger values.
void append_utf8_ascii(std::u32string_view label, std::string& out) {
    for (const char32_t c : label) {
        out.push_back(static_cast<char>(c));
    }
}

// UTS #46 ToASCII with CheckHyphens false, CheckBidi and CheckJoiners true, UseSTD3ASCIIRules
// false, Transitional_Processing false, VerifyDnsLength false, IgnoreInvalidPunycode false.
std::optional<std::string> uts46_to_ascii(std::string_view domain) {
    auto mapped = map(code_points(domain));
    if (!mapped) {
        return std::nullopt;
    }
    const std::u32string normalized = nfc(*mapped);

    std::vector<std::u32string> labels;
    std::size_t start = 0;
    // Runs once more than there are full stops, so "a." yields "a" and an empty label, and joining
    // them later restores the full stop.
    while (true) {
        const std::size_t dot = normalized.find(U'.', start);
        const std::size_t end = dot == std::u32string::npos ? normalized.size() : dot;
        std::u32string label = normalized.substr(start, end - start);
        const bool ace = starts_with_ace_prefix(label);
        if (ace) {
            if (!is_ascii(label)) {
                return std::nullopt;
            }
            std::string encoded;
            append_utf8_ascii(std::u32string_view(label).substr(4), encoded);
            auto unicode = punycode_decode(encoded);
            // A label that decodes to nothing or to plain ASCII had no need of the prefix and is
            // refused: "xn--abc-" decodes to "abc".
            if (!unicode || unicode->empty() || is_ascii(*unicode)) {
                return std::nullopt;
            }
            label = std::move(*unicode);
        }
        if (!is_valid_label(label, ace)) {
            return std::nullopt;
        }
        labels.push_back(std::move(label));
        if (dot == std::u32string::npos) {
            break;
        }
        start = dot + 1;
    }
    // Waits until all labels are known, because a late right-to-left label also binds the earlier
    // ones.
    if (is_bidi_domain(labels) && !std::all_of(labels.begin(), labels.end(),
                                               [](const auto& l) { return meets_bidi_rule(l); })) {
        return std::nullopt;
    }

    std::string result;
    result.reserve(domain.size());
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (i != 0) {
            result.push_back('.');
        }
        // Labels are held decoded here, so an A-label from the input is encoded afresh.
        if (is_ascii(labels[i])) {
            append_utf8_ascii(labels[i], result);
            continue;
        }
        const auto encoded = punycode_encode(labels[i]);
        if (!encoded) {
            return std::nullopt;
        }
        result += "xn--";
        result += *encoded;
    }
    return result;
}

// ASCII lower-casing is all that UTS #46 does to an ASCII domain none of whose labels starts
// with "xn--", when STD3 rules are off; empty when the domain needs the full steps.
std::optional<std::string> ascii_fast_path(std::string_view domain) {
    std::string result(domain.size(), '\0');
    bool label_start = true;
    for (std::size_t i = 0; i < domain.size(); ++i) {
        const char c = domain[i];
        if (static_cast<std::uint8_t>(c) >= 0x80 ||
            (label_start && starts_with_ace_prefix(domain.substr(i)))) {
            return std::nullopt;
        }
        // Only "." needs testing, since other full stops that mapping would turn into one are not
        // ASCII and have already ended this path.
        label_start = c == '.';
        result[i] = ascii_lower(c);
    }
    return result;
}

}  // namespace

tl::expected<std::string, UrlError> domain_to_ascii(std::string_view domain) {
    auto result = ascii_fast_path(domain);
    if (!result) {
        result = uts46_to_ascii(domain);
    }
    // An empty domain passes the fast path as an empty string, so emptiness is tested apart from
    // failure.
    if (!result || result->empty()) {
        return tl::unexpected(UrlError::DomainToAscii);
    }
    // Must run on the result, not the input, because mapping can produce forbidden ASCII: U+FF0F
    // becomes "/".
    for (const char c : *result) {
        if (is_forbidden_domain_code_point(c)) {
            return tl::unexpected(UrlError::DomainInvalidCodePoint);
        }
    }
    return std::move(*result);
}

}  // namespace torvanel::url
