/*
 * Encodes one UTF-8 label as Punycode. The label is validated, split into code points, and its
 * ASCII characters are copied out first. The main loop then takes the other code points in
 * ascending value and writes each as a variable-length base-36 number that tells a decoder how far
 * to advance before inserting it. After each insertion the bias is adapted, which sets the digit
 * thresholds of the next number.
 */
#include "url/punycode.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "url/utf8.h"

namespace torvanel::url {
namespace {

constexpr std::uint64_t k_base = 36;
constexpr std::uint64_t k_tmin = 1;
constexpr std::uint64_t k_tmax = 26;
constexpr std::uint64_t k_skew = 38;
constexpr std::uint64_t k_damp = 700;
constexpr std::uint64_t k_initial_bias = 72;
constexpr std::uint32_t k_initial_n = 128;

// The loop brings delta down to at most 35 * 26 / 2 = 455. For "bücher" the call gets delta 745
// and 6 points: 745 / 700 = 1, and 36 * 1 / 39 gives bias 0.
std::uint64_t adapt(std::uint64_t delta, std::uint64_t points, bool first_time) {
    delta = first_time ? delta / k_damp : delta / 2;
    delta += delta / points;
    std::uint64_t k = 0;
    while (delta > ((k_base - k_tmin) * k_tmax) / 2) {
        delta /= k_base - k_tmin;
        k += k_base;
    }
    return k + (k_base - k_tmin + 1) * delta / (delta + k_skew);
}

char digit(std::uint64_t value) {
    return static_cast<char>(value < 26 ? 'a' + value : '0' + (value - 26));
}

// Needs valid UTF-8: the lead byte alone sets the length, and continuation bytes are read without
// a bounds check. C3 BC gives (0x03 << 6) | 0x3C = 0xFC.
std::vector<std::uint32_t> code_points(std::string_view utf8) {
    std::vector<std::uint32_t> out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<std::uint8_t>(utf8[i]);
        std::size_t length = 1;
        std::uint32_t value = lead;
        if (lead >= 0xF0) {
            length = 4;
            value = lead & 0x07U;
        } else if (lead >= 0xE0) {
            length = 3;
            value = lead & 0x0FU;
        } else if (lead >= 0xC0) {
            length = 2;
            value = lead & 0x1FU;
        }
        for (std::size_t j = 1; j < length; ++j) {
            value = (value << 6U) | (static_cast<std::uint8_t>(utf8[i + j]) & 0x3FU);
        }
        out.push_back(value);
        i += length;
    }
    return out;
}

}  // namespace

std::optional<std::string> punycode_encode(std::string_view utf8_label) {
    if (!is_valid_utf8(utf8_label)) {
        return std::nullopt;
    }
    const std::vector<std::uint32_t> input = code_points(utf8_label);
    std::string output;
    for (const std::uint32_t c : input) {
        if (c < 0x80) {
            output.push_back(static_cast<char>(c));
        }
    }
    const std::size_t basic = output.size();
    std::size_t handled = basic;
    // A label of only ASCII gets the hyphen too: "abc" becomes "abc-".
    if (basic > 0) {
        output.push_back('-');
    }
    std::uint32_t n = k_initial_n;
    std::uint64_t delta = 0;
    std::uint64_t bias = k_initial_bias;
    while (handled < input.size()) {
        std::uint32_t m = 0x10FFFF;
        for (const std::uint32_t c : input) {
            if (c >= n && c < m) {
                m = c;
            }
        }
        // Each value skipped costs one pass over handled + 1 insertion places. For "bücher" that
        // is (252 - 128) * 6 = 744, and the "b" before "ü" adds 1.
        delta += std::uint64_t{m - n} * (handled + 1);
        n = m;
        for (const std::uint32_t c : input) {
            if (c < n) {
                ++delta;
            }
            if (c != n) {
                continue;
            }
            // With bias 72 the thresholds are 1, 1, 26, so 745 is written as "k", "v", "a" and the
            // result is "bcher-kva".
            std::uint64_t q = delta;
            for (std::uint64_t k = k_base;; k += k_base) {
                const std::uint64_t t =
                    k <= bias ? k_tmin : (k >= bias + k_tmax ? k_tmax : k - bias);
                if (q < t) {
                    break;
                }
                output.push_back(digit(t + (q - t) % (k_base - t)));
                q = (q - t) / (k_base - t);
            }
            output.push_back(digit(q));
            bias = adapt(delta, handled + 1, handled == basic);
            delta = 0;
            ++handled;
        }
        ++delta;
        ++n;
    }
    return output;
}

}  // namespace torvanel::url
