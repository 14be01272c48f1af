/*
 * Checks the text helpers against fixed strings: narrow and wide conversion, decimal and
 * hexadecimal numbers, and date forms. The number tables run through both the char and the wchar_t
 * version, the wide result being narrowed again so that one expected string serves both.
 */
#include "common/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace carvisk {
namespace {

TEST(Text, NarrowAndWideConversionStopsAtNulAndKeepsEmptyEmpty) {
    EXPECT_EQ(NarrowToWide(""), L"");
    EXPECT_EQ(WideToNarrow(L""), "");
    EXPECT_EQ(NarrowToWide("E:"), L"E:");
    EXPECT_EQ(WideToNarrow(L"Card 1"), "Card 1");
    // The length of 5 is given because a view built from the bare literal would already end at the
    // NUL, and the conversion's own stop would go untested.
    EXPECT_EQ(NarrowToWide(std::string_view("ab\0cd", 5)), L"ab");
    EXPECT_EQ(WideToNarrow(std::wstring_view(L"ab\0cd", 5)), "ab");
}

TEST(Text, IntToTextIsPlainSignedDecimal) {
    const struct {
        std::int32_t value;
        const char* text;
    } cases[] = {
        {0, "0"}, {7, "7"}, {-1, "-1"}, {1000, "1000"},
        {std::numeric_limits<std::int32_t>::max(), "2147483647"},
        {std::numeric_limits<std::int32_t>::min(), "-2147483648"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IntToText(c.value), c.text);
        EXPECT_EQ(WideToNarrow(IntToText<wchar_t>(c.value)), c.text);
    }
}

TEST(Text, UInt64ToTextCoversTheFullRange) {
    EXPECT_EQ(UInt64ToText(0), L"0");
    // This is 2^32, which would come out as 0 if the value were cut to 32 bits.
    EXPECT_EQ(UInt64ToText(4294967296ull), L"4294967296");
    EXPECT_EQ(UInt64ToText(std::numeric_limits<std::uint64_t>::max()), L"18446744073709551615");
}

TEST(Text, HexTextIsUpperCaseAndTheWidthIsAMinimum) {
    const struct {
        std::uint32_t value;
        int width;
        const char* text;
    } cases[] = {
        {0x1F, 2, "1F"}, {0x1234, 2, "1234"}, {0x5, 2, "05"}, {0, 0, "0"}, {0, 4, "0000"},
        {0xABCDEF01u, 8, "ABCDEF01"}, {0xFFFFFFFFu, 1, "FFFFFFFF"}, {0xA, 10, "000000000A"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HexText(c.value, c.width), c.text);
        EXPECT_EQ(WideToNarrow(HexText<wchar_t>(c.value, c.width)), c.text);
    }
}

TEST(Text, DateTimeTextForms) {
    const platform::LocalTime time{2024, 5, 7, 9, 3, 0};
    // Form 0 joins the fields with underscores; 1 and -3 both give slashes and colons with two
    // spaces between date and time. No field is padded, so 9:03:00 reads 9:3:0.
    EXPECT_EQ(DateTimeText(0, time), L"2024_5_7_9_3_0");
    EXPECT_EQ(DateTimeText(1, time), L"2024/5/7  9:3:0");
    EXPECT_EQ(DateTimeText(-3, {1999, 12, 31, 23, 59, 59}), L"1999/12/31  23:59:59");
}

}  // namespace
}  // namespace carvisk
