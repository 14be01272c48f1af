#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "common/scramble.h"

namespace carvisk {
namespace {

TEST(RandomInRange, ByteRangeIsTheTopEightBits) {
    std::mt19937 reference(12345u);
    std::mt19937 generator(12345u);
    for (int i = 0; i < 2000; ++i) {
        EXPECT_EQ(RandomInRange(generator, 0, 255), static_cast<std::int32_t>(reference() >> 24)) << "draw " << i;
    }
}

TEST(RandomInRange, StaysInsideOtherRanges) {
    std::mt19937 generator(7u);
    std::mt19937 reference(7u);
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    for (int i = 0; i < 500; ++i) {
        // The whole 32-bit range maps x onto lo + x exactly.
        const std::uint32_t x = reference();
        EXPECT_EQ(RandomInRange(generator, kMin, kMax), static_cast<std::int32_t>(static_cast<std::int64_t>(x) + kMin));
        const std::int32_t small = RandomInRange(generator, -5, 5);
        reference();
        EXPECT_GE(small, -5);
        EXPECT_LE(small, 5);
        EXPECT_EQ(RandomInRange(generator, 9, 9), 9);
        reference();
    }
}

TEST(ScrambleText, KnownAnswerFromTheGeneratorStream) {
    constexpr std::uint32_t kSeed = 0x1234ABCDu;
    const std::wstring plain = L"[A]\r\nk=\u00e9;\n";
    // Every unit except CR and LF takes one draw; only its low four bits change.
    std::mt19937 stream(kSeed);
    std::wstring expected = plain;
    for (wchar_t& unit : expected) {
        if (unit == L'\r' || unit == L'\n') continue;
        const std::uint32_t r = stream() >> 24;
        unit = static_cast<wchar_t>((static_cast<std::uint32_t>(unit) & 0xFFF0u) | ((unit ^ r) & 0xFu));
    }
    std::wstring text = plain;
    ScrambleText(text, kSeed);
    EXPECT_EQ(text, expected);
    EXPECT_NE(text, plain);
}

TEST(ScrambleText, MatchesTheStandardTenThousandthOutput) {
    // MT19937 seeded with 5489 gives 4123659995 (0xF5C9A3DB) as its 10000th output, so the
    // 10000th scrambled unit of 'A' (0x41) becomes 0x41 ^ 0x5 = 'D'. Line ends in between draw nothing.
    std::wstring text;
    for (int i = 0; i < 10000; ++i) {
        text += L'A';
        if (i % 100 == 0) text += L"\r\n";
    }
    ScrambleText(text, 5489u);
    EXPECT_EQ(text.back(), L'D');
    // The first output 3499211612 (0xD091BB5C) leaves the low nibble of the first unit as it was.
    EXPECT_EQ(text.front(), L'A');
}

TEST(ScrambleText, KeepsLineEndsAndHighBitsAndIsItsOwnInverse) {
    std::wstring plain;
    for (std::uint32_t u = 0; u <= 0xFFFF; u += 7) plain += static_cast<wchar_t>(u);
    plain += L"\r\n\n\r";
    std::wstring text = plain;
    ScrambleText(text, 0x4730C0DEu);
    ASSERT_EQ(text.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        EXPECT_EQ(text[i] & 0xFFF0, plain[i] & 0xFFF0);
        if (plain[i] == L'\r' || plain[i] == L'\n') {
            EXPECT_EQ(text[i], plain[i]);
        }
    }
    ScrambleText(text, 0x4730C0DEu);
    EXPECT_EQ(text, plain);
    ScrambleText(text, 1u);
    ScrambleText(text, 2u);
    EXPECT_NE(text, plain) << "a different seed must not undo the scrambling";
}

}  // namespace
}  // namespace carvisk
