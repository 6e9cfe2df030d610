#include "url/utf8.h"

#include <cstddef>
#include <cstdint>

namespace torvanel::url {
namespace {

// Length of the valid sequence starting at `index`, or 0 when the bytes there do not form
// one; `consumed` then holds the length of the maximal subpart to replace.
std::size_t valid_sequence_length(std::string_view bytes, std::size_t index,
                                  std::size_t& consumed) {
    const auto lead = static_cast<std::uint8_t>(bytes[index]);
    consumed = 1;
    if (lead < 0x80) {
        return 1;
    }
    std::size_t needed = 0;
    std::uint8_t lower = 0x80;
    std::uint8_t upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        // Excludes overlong forms (E0 80..9F) and surrogates (ED A0..BF).
        if (lead == 0xE0) {
            lower = 0xA0;
        } else if (lead == 0xED) {
            upper = 0x9F;
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        // Excludes overlong forms (F0 80..8F) and code points above U+10FFFF.
        if (lead == 0xF0) {
            lower = 0x90;
        } else if (lead == 0xF4) {
            upper = 0x8F;
        }
    } else {
        return 0;
    }
    std::size_t seen = 0;
    while (seen < needed) {
        const std::size_t next = index + 1 + seen;
        if (next >= bytes.size()) {
            break;
        }
        const auto byte = static_cast<std::uint8_t>(bytes[next]);
        if (byte < lower || byte > upper) {
            break;
        }
        lower = 0x80;
        upper = 0xBF;
        ++seen;
    }
    consumed = 1 + seen;
    return seen == needed ? consumed : 0;
}

}  // namespace

std::string utf8_decode_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t index = 0;
    while (index < bytes.size()) {
        if (static_cast<std::uint8_t>(bytes[index]) < 0x80) {
            out.push_back(bytes[index]);
            ++index;
            continue;
        }
        std::size_t consumed = 0;
        if (valid_sequence_length(bytes, index, consumed) != 0) {
            out.append(bytes.substr(index, consumed));
        } else {
            out.append(k_replacement_character);
        }
        index += consumed;
    }
    return out;
}

bool is_valid_utf8(std::string_view bytes) {
    std::size_t index = 0;
    while (index < bytes.size()) {
        if (static_cast<std::uint8_t>(bytes[index]) < 0x80) {
            ++index;
            continue;
        }
        std::size_t consumed = 0;
        if (valid_sequence_length(bytes, index, consumed) == 0) {
            return false;
        }
        index += consumed;
    }
    return true;
}

std::u32string code_points(std::string_view bytes) {
    std::u32string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<std::uint8_t>(bytes[i]);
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
        for (std::size_t j = 1; j < length && i + j < bytes.size(); ++j) {
            value = (value << 6U) | (static_cast<std::uint8_t>(bytes[i + j]) & 0x3FU);
        }
        out.push_back(static_cast<char32_t>(value));
        i += length;
    }
    return out;
}

}  // namespace torvanel::url
