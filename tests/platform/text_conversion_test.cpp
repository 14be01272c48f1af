// System narrow text <-> UTF-16 code units.
#include <gtest/gtest.h>

#include "platform/platform.h"

namespace carvisk::platform {
namespace {

TEST(TextConversion, AsciiRoundTripsAndEmptyStaysEmpty) {
    EXPECT_EQ(SystemTextToUtf16("Card E: 100%"), L"Card E: 100%");
    EXPECT_EQ(Utf16ToSystemText(L"Card E: 100%"), "Card E: 100%");
    EXPECT_EQ(SystemTextToUtf16(""), L"");
    EXPECT_EQ(Utf16ToSystemText(L""), "");
}

TEST(TextConversion, LoneSurrogatesAreNotText) {
    EXPECT_EQ(Utf16ToSystemText(std::wstring{L'a', wchar_t(0xD800)}), "");
    EXPECT_EQ(Utf16ToSystemText(std::wstring{wchar_t(0xDC00), L'a'}), "");
    EXPECT_EQ(Utf16ToSystemText(std::wstring{wchar_t(0xD800), L'a'}), "");
}

#ifndef _WIN32
// Narrow text on Linux is UTF-8.
TEST(TextConversion, Utf8CodePointsOfEveryLengthBecomeUtf16Units) {
    const std::string narrow = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // A, e-acute, euro, emoji
    const std::wstring wide{L'A', wchar_t(0x00E9), wchar_t(0x20AC), wchar_t(0xD83D), wchar_t(0xDE00)};
    EXPECT_EQ(SystemTextToUtf16(narrow), wide);
    EXPECT_EQ(Utf16ToSystemText(wide), narrow);
    EXPECT_EQ(SystemTextToUtf16("\xF4\x8F\xBF\xBF"), (std::wstring{wchar_t(0xDBFF), wchar_t(0xDFFF)}));
}

TEST(TextConversion, InvalidUtf8GivesEmptyText) {
    const char* cases[] = {
        "\x80",              // continuation without a lead byte
        "ok\xE2\x82",        // truncated sequence
        "\xC3(",             // lead byte followed by a non-continuation
        "\xC0\xAF",          // overlong "/"
        "\xE0\x80\xAF",      // overlong in three bytes
        "\xED\xA0\x80",      // an encoded surrogate
        "\xF4\x90\x80\x80",  // beyond U+10FFFF
        "\xFF",
    };
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        EXPECT_EQ(SystemTextToUtf16(c), L"");
    }
}

TEST(TextConversion, WideValuesBeyondSixteenBitsAreNotCodeUnits) {
    EXPECT_EQ(Utf16ToSystemText(std::wstring{L'a', wchar_t(0x1F600)}), "");
}
#endif

}  // namespace
}  // namespace carvisk::platform
