/*
 * Converts one label between code points and Punycode. Both directions walk the same states: a
 * code point n that only grows, a position in the output, and a bias adapted after each non-ASCII
 * character. The encoder writes the distance between states as variable-length numbers and the
 * decoder replays them as insertions, so threshold and adapt must behave identically for both.
 * Sums are kept in 64 bits and compared with the 32-bit limit, so overflow is detected instead of
 * wrapping.
 */
#include "url/punycode.h"

#include <cstddef>
#include <cstdint>
#include <limits>

#include "url/utf8.h"

namespace torvanel::url {
namespace {

constexpr std::uint32_t k_base = 36;
constexpr std::uint32_t k_tmin = 1;
constexpr std::uint32_t k_tmax = 26;
constexpr std::uint32_t k_skew = 38;
constexpr std::uint32_t k_damp = 700;
constexpr std::uint32_t k_initial_bias = 72;
constexpr std::uint32_t k_initial_n = 128;
constexpr std::uint64_t k_max = std::numeric_limits<std::uint32_t>::max();

// Derives the next bias from the size of the last delta, so that the digit count suits deltas of
// similar size. The first delta is damped more strongly because it is usually far larger. With
// delta 745 and 6 points the first time: 745 / 700 = 1, plus 1 / 6 = 0, then 36 * 1 / 39 = 0.
std::uint32_t adapt(std::uint64_t delta, std::uint64_t points, bool first_time) {
    delta = first_time ? delta / k_damp : delta / 2;
    delta += delta / points;
    std::uint32_t k = 0;
    while (delta > ((k_base - k_tmin) * k_tmax) / 2) {
        delta /= k_base - k_tmin;
        k += k_base;
    }
    return static_cast<std::uint32_t>(k + (k_base - k_tmin + 1) * delta / (delta + k_skew));
}

// A digit below the threshold ends a number. The result stays within 1 to 26: with bias 72,
// positions 36 and 72 give 1 and position 108 gives 26.
std::uint32_t threshold(std::uint32_t k, std::uint32_t bias) {
    return k <= bias ? k_tmin : (k >= bias + k_tmax ? k_tmax : k - bias);
}

char digit(std::uint64_t value) {
    return static_cast<char>(value < 26 ? 'a' + value : '0' + (value - 26));
}

// Both cases: the basic part of an A-label may have been written in either.
std::optional<std::uint32_t> digit_value(char c) {
    if (c >= 'a' && c <= 'z') {
        return static_cast<std::uint32_t>(c - 'a');
    }
    if (c >= 'A' && c <= 'Z') {
        return static_cast<std::uint32_t>(c - 'A');
    }
    if (c >= '0' && c <= '9') {
        return static_cast<std::uint32_t>(c - '0' + 26);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> punycode_encode(std::u32string_view input) {
    std::string output;
    for (const char32_t c : input) {
        if (c < 0x80) {
            output.push_back(static_cast<char>(c));
        }
    }
    // The ASCII characters come first and count as handled. The delimiter is written only if there
    // are some, which the decoder relies on.
    const std::size_t basic = output.size();
    std::size_t handled = basic;
    if (basic > 0) {
        output.push_back('-');
    }
    std::uint32_t n = k_initial_n;
    std::uint64_t delta = 0;
    std::uint32_t bias = k_initial_bias;
    while (handled < input.size()) {
        char32_t m = 0x10FFFF;
        for (const char32_t c : input) {
            if (c >= n && c < m) {
                m = c;
            }
        }
        // Skipping from n to m passes every insertion position once per code point. For "bücher",
        // 5 characters are handled and n goes from 128 to 252, so delta is 124 * 6 = 744.
        delta += std::uint64_t{m - n} * (handled + 1);
        if (delta > k_max) {
            return std::nullopt;
        }
        n = m;
        for (const char32_t c : input) {
            // Each smaller code point before the target is one more position to pass. In "bücher"
            // the "b" raises delta to 745, which is written as "kva".
            if (c < n && ++delta > k_max) {
                return std::nullopt;
            }
            if (c != n) {
                continue;
            }
            std::uint64_t q = delta;
            for (std::uint32_t k = k_base;; k += k_base) {
                const std::uint32_t t = threshold(k, bias);
                if (q < t) {
                    break;
                }
                output.push_back(digit(t + (q - t) % (k_base - t)));
                q = (q - t) / (k_base - t);
            }
            output.push_back(digit(q));
            // The adaptation uses the count including this character, matching the decoder's
            // length.
            bias = adapt(delta, handled + 1, handled == basic);
            delta = 0;
            ++handled;
        }
        // Moves past the end of the pass and on to the next code point, keeping delta in step with
        // n.
        ++delta;
        ++n;
    }
    return output;
}

std::optional<std::string> punycode_encode(std::string_view utf8_label) {
    if (!is_valid_utf8(utf8_label)) {
        return std::nullopt;
    }
    return punycode_encode(code_points(utf8_label));
}

std::optional<std::u32string> punycode_decode(std::string_view encoded) {
    std::u32string output;
    // The last hyphen is the delimiter, as the ASCII part may contain hyphens itself.
    const std::size_t delimiter = encoded.rfind('-');
    std::size_t in = 0;
    if (delimiter != std::string_view::npos) {
        for (std::size_t i = 0; i < delimiter; ++i) {
            if (static_cast<std::uint8_t>(encoded[i]) >= 0x80) {
                return std::nullopt;
            }
            output.push_back(static_cast<char32_t>(encoded[i]));
        }
        // With nothing before it, a leading delimiter is not one (RFC 3492, 6.2).
        in = delimiter > 0 ? delimiter + 1 : 0;
    }
    std::uint64_t n = k_initial_n;
    std::uint64_t i = 0;
    std::uint32_t bias = k_initial_bias;
    while (in < encoded.size()) {
        const std::uint64_t old_i = i;
        std::uint64_t w = 1;
        for (std::uint32_t k = k_base;; k += k_base) {
            // Input that ends within a number is refused.
            if (in == encoded.size()) {
                return std::nullopt;
            }
            const auto value = digit_value(encoded[in++]);
            if (!value) {
                return std::nullopt;
            }
            // A digit is at most 35 and w at most 32 bits, so the product fits 64 bits before the
            // check.
            i += *value * w;
            if (i > k_max) {
                return std::nullopt;
            }
            const std::uint32_t t = threshold(k, bias);
            if (*value < t) {
                break;
            }
            w *= k_base - t;
            if (w > k_max) {
                return std::nullopt;
            }
        }
        const std::uint64_t length = output.size() + 1;
        bias = adapt(i - old_i, length, old_i == 0);
        // i counts positions across code points: the quotient advances n and the remainder is the
        // insertion index. For "bcher-kva", i is 745 and length 6, so n becomes 128 + 124 = 252
        // and "ü" goes to index 1.
        n += i / length;
        i %= length;
        if (n > 0x10FFFF) {
            return std::nullopt;
        }
        output.insert(output.begin() + static_cast<std::ptrdiff_t>(i), static_cast<char32_t>(n));
        // The next search starts behind the inserted character.
        ++i;
    }
    return output;
}

}  // namespace torvanel::url
