/*
 * Checks how settings text becomes a 32-bit integer. ReadIniInteger reports text without a usable
 * number as an empty optional, while TextToInt returns the number or raises a CError whose message
 * quotes the text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "common/error.h"
#include "common/ini_integer.h"
#include "common/text_to_int.h"

namespace carvisk {
namespace {

// An empty value means that the text must be refused, which keeps a refusal apart from a valid 0.
struct IntegerCase {
    std::wstring text;
    std::optional<std::int32_t> value;
};

// An x or X as second character selects base 16, whatever stands before it: "ax" gives 10, and
// "1x5" gives 1 because reading stops at the x. Hexadecimal may fill all 32 bits, so 0xFFFFFFFF is
// -1, while decimal must fit the signed range. Leading zeros do not mean octal.
TEST(ReadIniInteger, FollowsStreamExtraction) {
    const IntegerCase cases[] = {
        {L"0", 0},
        {L"12abc", 12},
        {L"+7", 7},
        {L"-15", -15},
        {L"\v 3", 3},                       // stream extraction skips leading white space
        {L"2147483647", 2147483647},
        {L"-2147483648", INT32_MIN},
        {L"2147483648", std::nullopt},
        {L"-2147483649", std::nullopt},
        {L"99999999999999999999", std::nullopt},
        {L"0x1F", 31},
        {L"0X1f // note", 31},
        {L"0xFFFFFFFF", -1},
        {L"0x80000000", INT32_MIN},
        {L"0x100000000", std::nullopt},
        {L"0x", 0},                         // the "0" is the number, "x" is trailing text
        {L"0xg", 0},
        {L"1x5", 1},                        // hexadecimal because of the second character
        {L"ax", 10},
        {L"-x5", std::nullopt},
        {L"abc", std::nullopt},
        {L"-", std::nullopt},
        {L"+-1", std::nullopt},
        {L" ", std::nullopt},
        {L"0010", 10},
    };
    for (const IntegerCase& c : cases) {
        EXPECT_EQ(ReadIniInteger(c.text), c.value) << std::string(c.text.begin(), c.text.end());
    }
}

TEST(TextToInt, ReturnsTheNumberOrAMessageOnlyError) {
    EXPECT_EQ(TextToInt(L"0x1F"), 31);
    EXPECT_EQ(TextToInt(L"-40 blocks"), -40);

    const std::pair<std::wstring, std::wstring> failures[] = {
        {L"", L"[ Error] : Cann't convert empty string to integer."},
        {L"ten", L"[Error] : Cann't convert \"ten\" to integer."},
        {L"4294967296", L"[Error] : Cann't convert \"4294967296\" to integer."},
    };
    // Both codes are all ones, so the message alone tells the failures apart. Empty text has a
    // message of its own, and 4294967296 is refused as too large instead of wrapping to 0.
    for (const auto& [text, message] : failures) {
        try {
            TextToInt(text);
            ADD_FAILURE() << "no error";
        } catch (const CError& e) {
            EXPECT_EQ(e.GetCodes(), 0xFFFFFFFFFFFFFFFFull);
            EXPECT_EQ(e.GetMessageCopy(), message);
        }
    }
}

}  // namespace
}  // namespace carvisk
