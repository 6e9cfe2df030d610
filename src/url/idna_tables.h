#pragma once

// The Unicode data of the IDNA host steps, generated at build time (make_idna_tables.py).

#include <cstdint>
#include <span>

namespace torvanel::url::idna_tables {

// A code point's UTS #46 status without STD3 rules, processed non-transitionally (a deviation
// is valid).
enum class Status : std::uint8_t { Valid, Mapped, Ignored, Disallowed };

// Every code point from `first` up to the next range's first has this status; a mapped one
// becomes mapping_text[offset, offset + length).
struct MappingRange {
    char32_t first;
    std::uint16_t offset;
    std::uint8_t length;
    Status status;
};

// The code points first to first + span.
struct Range {
    char32_t first;
    std::uint16_t span;
    std::uint8_t value;
};

// Canonical decompositions: `second` is 0 for a singleton.
struct Decomposition {
    char32_t code_point;
    char32_t first;
    char32_t second;
};

// Primary composites, sorted by (first, second).
struct Composition {
    char32_t first;
    char32_t second;
    char32_t composed;
};

enum class BidiClass : std::uint8_t { Other, L, R, AL, AN, EN, ES, CS, ET, ON, BN, NSM };
enum class JoiningType : std::uint8_t { Other, L, D, R, T };

extern const std::span<const MappingRange> mapping;
extern const std::span<const char32_t> mapping_text;
// Sorted, disjoint ranges; a code point in none has the value 0 (canonical combining class
// 0, BidiClass::Other, JoiningType::Other, not a mark).
extern const std::span<const Range> combining_classes;
extern const std::span<const Range> bidi_classes;
extern const std::span<const Range> joining_types;
extern const std::span<const Range> marks;
extern const std::span<const Decomposition> decompositions;
extern const std::span<const Composition> compositions;

}  // namespace torvanel::url::idna_tables
