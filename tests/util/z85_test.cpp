/*
 * Checks the Z85 codec with fixed values, random round trips and input it must refuse. Encoding
 * turns 4 bytes into 5 characters and decoding reverses that; either one returns an empty optional
 * when the input does not fit.
 */
#include "util/z85.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

namespace torvanel {
namespace {

TEST(Z85, EncodesTheRfcTestVector) {
    const std::array<std::uint8_t, 8> bytes{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
    EXPECT_EQ(z85::encode(bytes), "HelloWorld");
    EXPECT_EQ(z85::decode("HelloWorld"), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

TEST(Z85, EncodesTheExtremesOfAGroup) {
    // One group of the lowest value and one of the highest, 2^32 - 1, whose first base-85 digit is
    // 82, written "%".
    const std::array<std::uint8_t, 8> bytes{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(z85::encode(bytes), "00000%nSc0");
}

TEST(Z85, RoundTripsRandomBytes) {
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(12345);
    // Steps by 4 because encode refuses other lengths. Length 0 is included and must give an empty
    // text, not a refusal.
    for (std::size_t length = 0; length <= 64; length += 4) {
        std::vector<std::uint8_t> bytes(length);
        for (auto& b : bytes) {
            b = static_cast<std::uint8_t>(random());
        }
        auto text = z85::encode(bytes);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(text->size(), length / 4 * 5);
        EXPECT_EQ(z85::decode(*text), bytes);
    }
}

TEST(Z85, RefusesMalformedInput) {
    const std::array<std::uint8_t, 3> three{1, 2, 3};
    EXPECT_FALSE(z85::encode(three));
    EXPECT_FALSE(z85::decode("abcd"));    // not a multiple of 5
    EXPECT_FALSE(z85::decode("abc\"e"));  // not in the alphabet
    // Five digits of 82 make 4331409002, more than 4 bytes can hold.
    EXPECT_FALSE(z85::decode("%%%%%"));   // above 2^32 - 1
}

TEST(Z85, AlphabetNeedsNoEscapingInsideAQuotedJsString) {
    EXPECT_EQ(z85::alphabet.size(), 85u);
    // A backslash or quote would change or end the string literal around the text.
    EXPECT_EQ(z85::alphabet.find_first_of("\\'\""), std::string_view::npos);
}

}  // namespace
}  // namespace torvanel
