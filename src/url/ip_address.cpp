/*
 * Turns host text into IPv4 or IPv6 address values and writes such values back as text.
 * ends_in_a_number and parse_ipv4 both rest on parse_ipv4_number, while parse_ipv6 has its own
 * single loop over the text that fills eight zeroed 16-bit pieces. The parsers report bad input as
 * a UrlError; the serializers accept every value. No state is kept between calls.
 */
#include "url/ip_address.h"

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace torvanel::url {
namespace {

// Large enough that any part above it fails every later range check.
constexpr std::uint64_t k_saturated = std::uint64_t{1} << 40U;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Returns -1 for anything that is not a hex digit, so callers must test the result before the cast
// to unsigned.
int hex_digit_value(char c) {
    if (is_digit(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The IPv4 number parser; saturates instead of growing without bound.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
    if (input.empty()) {
        return std::nullopt;
    }
    unsigned radix = 10;
    // A lone "0" is too short for either prefix and stays decimal. "0x" with nothing after it
    // leaves no digits to read and yields 0, while "08" fails because 8 is not below radix 8.
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        input.remove_prefix(2);
        radix = 16;
    } else if (input.size() >= 2 && input[0] == '0') {
        input.remove_prefix(1);
        radix = 8;
    }
    std::uint64_t value = 0;
    for (const char c : input) {
        const int digit = hex_digit_value(c);
        if (digit < 0 || static_cast<unsigned>(digit) >= radix) {
            return std::nullopt;
        }
        value = value * radix + static_cast<unsigned>(digit);
        // Clamping at each step keeps the next product near 2^44 at most, far from 64-bit
        // overflow. The loop still runs on, so a bad digit after a huge number is rejected.
        if (value > k_saturated) {
            value = k_saturated;
        }
    }
    return value;
}

// Returns at least one part, even for empty input, which is why parse_ipv4 may call parts.back()
// at once. "1.2." gives "1", "2" and "". The views point into the text behind `input`.
std::vector<std::string_view> split_on_dots(std::string_view input) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = input.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(input.substr(start));
            return parts;
        }
        parts.push_back(input.substr(start, dot - start));
        start = dot + 1;
    }
}

}  // namespace

bool ends_in_a_number(std::string_view domain) {
    // One trailing empty label is ignored, so "1.2.3.4." still counts.
    if (!domain.empty() && domain.back() == '.') {
        domain.remove_suffix(1);
    }
    const std::size_t dot = domain.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
    if (last.empty()) {
        return false;
    }
    bool all_digits = true;
    for (const char c : last) {
        all_digits = all_digits && is_digit(c);
    }
    return all_digits || parse_ipv4_number(last).has_value();
}

tl::expected<std::uint32_t, UrlError> parse_ipv4(std::string_view input) {
    std::vector<std::string_view> parts = split_on_dots(input);
    // The size test keeps the single empty part of "", which then fails below as non-numeric, and
    // ensures that `count` is at least 1.
    if (parts.back().empty() && parts.size() > 1) {
        parts.pop_back();
    }
    // Must come before the loop below, which indexes a four-element array by part number.
    if (parts.size() > 4) {
        return tl::unexpected(UrlError::Ipv4TooManyParts);
    }
    std::array<std::uint64_t, 4> numbers{};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto number = parse_ipv4_number(parts[i]);
        if (!number) {
            return tl::unexpected(UrlError::Ipv4NonNumericPart);
        }
        numbers[i] = *number;
    }
    const std::size_t count = parts.size();
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (numbers[i] > 255) {
            return tl::unexpected(UrlError::Ipv4OutOfRangePart);
        }
    }
    const std::uint64_t last = numbers[count - 1];
    // The last part covers all bytes the earlier parts leave over: the limit is 2^8 with four
    // parts, 2^24 with two and 2^32 with one.
    if (last >= (std::uint64_t{1} << (8U * (5U - count)))) {
        return tl::unexpected(UrlError::Ipv4OutOfRangePart);
    }
    std::uint64_t address = last;
    // "1.2.3" becomes 3 + (1 << 24) + (2 << 16) = 0x01020003, which is 1.2.0.3.
    for (std::size_t i = 0; i + 1 < count; ++i) {
        address += numbers[i] << (8U * (3U - i));
    }
    return static_cast<std::uint32_t>(address);
}

tl::expected<Ipv6Address, UrlError> parse_ipv6(std::string_view input) {
    Ipv6Address address{};
    std::size_t piece_index = 0;
    // Index at which the pieces after "::" were stored; empty while no "::" has been seen.
    std::optional<std::size_t> compress;
    std::size_t pointer = 0;
    const std::size_t size = input.size();
    const auto at = [&](std::size_t index) { return index < size ? input[index] : '\0'; };
    const auto fail = [] { return tl::unexpected(UrlError::Ipv6Invalid); };

    // A leading colon is valid only as half of "::". Both are consumed here because the main loop
    // expects the first colon to have gone with the piece before it.
    if (at(pointer) == ':' && pointer < size) {
        if (at(pointer + 1) != ':' || pointer + 1 >= size) {
            return fail();
        }
        pointer += 2;
        ++piece_index;
        compress = piece_index;
    }
    while (pointer < size) {
        // Text is left but the array is full; stopping here also keeps the writes below in bounds.
        if (piece_index == 8) {
            return fail();
        }
        if (input[pointer] == ':') {
            if (compress) {
                return fail();
            }
            ++pointer;
            ++piece_index;
            compress = piece_index;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        // Four digits at most keep the value within 16 bits; a fifth one ends up in the failure
        // branch for unexpected characters.
        while (length < 4 && pointer < size && hex_digit_value(input[pointer]) >= 0) {
            value = value * 0x10 + static_cast<unsigned>(hex_digit_value(input[pointer]));
            ++pointer;
            ++length;
        }
        if (pointer < size && input[pointer] == '.') {
            if (length == 0) {
                return fail();
            }
            // The digits just read as hex belong to a dotted IPv4 tail, so go back and read them
            // as decimal. The tail fills two pieces, hence the index limit of 6.
            pointer -= length;
            if (piece_index > 6) {
                return fail();
            }
            unsigned numbers_seen = 0;
            while (pointer < size) {
                if (numbers_seen > 0) {
                    if (input[pointer] == '.' && numbers_seen < 4) {
                        ++pointer;
                    } else {
                        return fail();
                    }
                }
                if (pointer >= size || !is_digit(input[pointer])) {
                    return fail();
                }
                std::optional<unsigned> ipv4_piece;
                while (pointer < size && is_digit(input[pointer])) {
                    const auto number = static_cast<unsigned>(input[pointer] - '0');
                    if (!ipv4_piece) {
                        ipv4_piece = number;
                    } else if (*ipv4_piece == 0) {
                        return fail();
                    } else {
                        ipv4_piece = *ipv4_piece * 10 + number;
                    }
                    if (*ipv4_piece > 255) {
                        return fail();
                    }
                    ++pointer;
                }
                // Two numbers share one piece, which starts at zero: "1.2" stores 0x01, then 0x01
                // * 0x100 + 2 = 0x0102.
                address[piece_index] =
                    static_cast<std::uint16_t>(address[piece_index] * 0x100U + *ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) {
                    ++piece_index;
                }
            }
            if (numbers_seen != 4) {
                return fail();
            }
            break;
        }
        if (pointer < size && input[pointer] == ':') {
            ++pointer;
            // A single colon at the end is an error, while "1::" passes because its second colon
            // is still left for the next round.
            if (pointer >= size) {
                return fail();
            }
        } else if (pointer < size) {
            return fail();
        }
        address[piece_index] = static_cast<std::uint16_t>(value);
        ++piece_index;
    }
    if (compress) {
        // Moves the pieces after "::" to the end and leaves zeros in between. For "1::2", compress
        // is 2 and piece_index 3, so one swap exchanges pieces 2 and 7.
        std::size_t swaps = piece_index - *compress;
        piece_index = 7;
        while (piece_index != 0 && swaps > 0) {
            std::swap(address[piece_index], address[*compress + swaps - 1]);
            --piece_index;
            --swaps;
        }
    } else if (piece_index != 8) {
        return fail();
    }
    return address;
}

std::string serialize_ipv4(std::uint32_t address) {
    std::string out;
    out.reserve(15);
    for (unsigned i = 0; i < 4; ++i) {
        out += std::to_string((address >> (8U * (3U - i))) & 0xFFU);
        if (i != 3) {
            out.push_back('.');
        }
    }
    return out;
}

std::string serialize_ipv6(const Ipv6Address& address) {
    // The first longest run of at least two zero pieces is written as "::".
    std::optional<std::size_t> compress;
    // Starting at 1 leaves a lone zero piece uncompressed, and the strict comparison below keeps
    // the earlier of two equal runs.
    std::size_t best_length = 1;
    for (std::size_t i = 0; i < address.size();) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < address.size() && address[end] == 0) {
            ++end;
        }
        if (end - i > best_length) {
            best_length = end - i;
            compress = i;
        }
        i = end;
    }
    static constexpr std::string_view k_hex = "0123456789abcdef";
    std::string out = "[";
    bool ignore_zero = false;
    for (std::size_t i = 0; i < address.size(); ++i) {
        if (ignore_zero && address[i] == 0) {
            continue;
        }
        ignore_zero = false;
        if (compress == i) {
            // After a written piece its own colon is already out, so one more completes "::"; at
            // index 0 both are needed.
            out += i == 0 ? "::" : ":";
            ignore_zero = true;
            continue;
        }
        const unsigned piece = address[i];
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned digit = (piece >> static_cast<unsigned>(shift)) & 0xFU;
            // Leading zero digits are dropped, but the last digit is written regardless, so 0x00a0
            // gives "a0" and 0 gives "0".
            if (digit != 0 || started || shift == 0) {
                out.push_back(k_hex[digit]);
                started = true;
            }
        }
        if (i != 7) {
            out.push_back(':');
        }
    }
    out.push_back(']');
    return out;
}

}  // namespace torvanel::url
