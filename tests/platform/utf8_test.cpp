/*
 * Checks the UTF-8 conversions at two levels. Append and Decode handle one code point at a time,
 * with a decoded length of 0 meaning malformed input. The whole-string functions either refuse bad
 * text by returning false or, in FromUtf16Replacing, put U+FFFD in its place. Well-formed samples
 * are taken in both directions and must come back unchanged.
 */
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace carvisk::platform {
namespace {

TEST(Utf8, EveryLengthRoundTrips) {
    // The samples take 1, 2, 3, 4 and 4 bytes, and the last is the highest code point there is.
    // Decode must return exactly the number of bytes Append wrote.
    for (const char32_t cp : {U'\x41', U'\xE9', U'\x20AC', U'\x1F600', U'\x10FFFF'}) {
        std::string bytes;
        utf8::Append(bytes, cp);
        char32_t back = 0;
        EXPECT_EQ(utf8::Decode(bytes, 0, back), bytes.size()) << static_cast<unsigned>(cp);
        EXPECT_EQ(back, cp);
    }
}

TEST(Utf8, MalformedSequencesDecodeToNothing) {
    const char* const malformed[] = {
        "\x80",              // a continuation byte alone
        "\xC0\xAF",          // overlong "/"
        "\xE0\x80\xAF",      // overlong again
        "\xED\xA0\x80",      // an encoded surrogate
        "\xF4\x90\x80\x80",  // past U+10FFFF
        "\xE2\x82",          // cut short
        "\xE2\x41\x41",      // not continued
        "\xFF",
    };
    for (const char* text : malformed) {
        char32_t cp = 0;
        EXPECT_EQ(utf8::Decode(text, 0, cp), 0u) << text;
    }
}

TEST(Utf8, ToUtf16StrictAcceptsWellFormedTextOnly) {
    const std::pair<std::string, std::wstring> good[] = {
        {"", L""},
        {"[A]\r\n", L"[A]\r\n"},
        {"caf\xC3\xA9", L"caf\u00E9"},
        {"\xE6\xB8\xAC", L"\u6E2C"},
        {"\xF0\x9F\x98\x80", std::wstring{static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)}},
        {"\xF4\x8F\xBF\xBF", std::wstring{static_cast<wchar_t>(0xDBFF), static_cast<wchar_t>(0xDFFF)}},
    };
    for (const auto& [text, utf16] : good) {
        std::wstring out;
        EXPECT_TRUE(utf8::ToUtf16Strict(text, out)) << text;
        EXPECT_EQ(out, utf16) << text;
        EXPECT_EQ(utf8::FromUtf16Replacing(utf16), text);
        std::string strict;
        EXPECT_TRUE(utf8::FromUtf16Strict(utf16, strict));
        EXPECT_EQ(strict, text);
    }
    const std::string bad[] = {
        "\xC0\xAF",          // overlong '/'
        "\xE0\x80\xAF",      // overlong '/'
        "\xED\xA0\x80",      // a surrogate
        "\xF4\x90\x80\x80",  // beyond U+10FFFF
        "\xC3",              // cut short at the end
        "\xE6\xB8",
        "\xC3(",  // continuation missing
        "\x80",   // stray continuation
        "\xFF\xFE",
    };
    for (const std::string& text : bad) {
        std::wstring out;
        // Prints the size and not the text, since these bytes are not valid UTF-8.
        EXPECT_FALSE(utf8::ToUtf16Strict(text, out)) << text.size() << " bytes";
    }
}

TEST(Utf8, UnpairedSurrogatesAreReplacedOrRefused) {
    const std::wstring lone{static_cast<wchar_t>(0xD800), L'a', static_cast<wchar_t>(0xDC00)};
    // The expected literal is split because a hex escape takes in every hex digit after it:
    // written together, \xBD and the letter a would be read as one escape.
    EXPECT_EQ(utf8::FromUtf16Replacing(lone),
              "\xEF\xBF\xBD"
              "a\xEF\xBF\xBD");
    EXPECT_EQ(utf8::FromUtf16Replacing(std::wstring{static_cast<wchar_t>(0xDBFF)}), "\xEF\xBF\xBD");
    std::string strict;
    EXPECT_FALSE(utf8::FromUtf16Strict(lone, strict));
    EXPECT_FALSE(utf8::FromUtf16Strict(std::wstring{static_cast<wchar_t>(0xDC00), L'a'}, strict));
    // With a 16-bit wchar_t these values would not fit: the cast would cut 0x1F600 down to 0xF600,
    // an ordinary unit.
    if constexpr (sizeof(wchar_t) == 4) {
        // Linux wide text can hold what is no UTF-16 unit: refused, or replaced when past U+10FFFF.
        const auto unit = [](std::uint32_t value) { return std::wstring(1, static_cast<wchar_t>(value)); };
        EXPECT_FALSE(utf8::FromUtf16Strict(unit(0x1F600), strict));
        EXPECT_EQ(utf8::FromUtf16Replacing(unit(0x1F600)), "\xF0\x9F\x98\x80");
        EXPECT_EQ(utf8::FromUtf16Replacing(unit(0x110000)), "\xEF\xBF\xBD");
    }
}

}  // namespace
}  // namespace carvisk::platform
