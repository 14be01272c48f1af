/*
 * Checks both conversions of configuration text: source bytes in several encodings decode to one
 * wide string or are refused with an error naming the source, and wide text encodes to scrambled
 * UTF-16 bytes.
 */
#include "cli/config_text.h"

#include <gtest/gtest.h>

#include <string>

#include "common/error.h"
#include "common/scramble.h"

namespace carvisk::cli {
namespace {

TEST(DecodeSourceText, ReadsEachSourceForm) {
    const std::wstring expected = L"[A]\r\nk=\u00E9;";
    // Plain UTF-8, UTF-8 behind its mark, and little-endian UTF-16 behind its mark: U+00E9 is C3
    // A9 in the first two, E9 00 in the last.
    const Bytes forms[] = {
        {'[', 'A', ']', '\r', '\n', 'k', '=', 0xC3, 0xA9, ';'},
        {0xEF, 0xBB, 0xBF, '[', 'A', ']', '\r', '\n', 'k', '=', 0xC3, 0xA9, ';'},
        {0xFF, 0xFE, '[', 0, 'A', 0, ']', 0, '\r', 0, '\n', 0, 'k', 0, '=', 0, 0xE9, 0, ';', 0},
    };
    for (const Bytes& bytes : forms) EXPECT_EQ(DecodeSourceText(bytes, L"in"), expected);
    EXPECT_EQ(DecodeSourceText({}, L"in"), L"");
    EXPECT_EQ(DecodeSourceText({0xFF, 0xFE}, L"in"), L"");
}

TEST(DecodeSourceText, RefusesBytesThatAreNotText) {
    const Bytes bad[] = {
        {0xFF, 0xFE, '[', 0, 'A'},  // UTF-16 cut in the middle of a unit
        {'k', '=', 0xE9, ';'},      // Latin-1, not UTF-8
        {0xFE, 0xFF, 0, '['},       // big-endian UTF-16 is not a source form
    };
    for (const Bytes& bytes : bad) {
        try {
            DecodeSourceText(bytes, L"in.ini");
            // Reached only if nothing was thrown; without it accepted bytes would pass, since the
            // checks sit in the catch.
            ADD_FAILURE() << "accepted " << bytes.size() << " bytes";
        } catch (const CError& e) {
            EXPECT_EQ(e.Code(), error_code::kConfigNotText);
            EXPECT_EQ(e.SubCode(), 0);
            EXPECT_NE(e.GetMessageCopy().find(L"in.ini"), std::wstring::npos);
        }
    }
}

TEST(EncodeScrambledFile, WritesByteOrderMarkAndScrambledUnitsLittleEndian) {
    const std::wstring text = L"[A]\r\nk=\u6E2C;";
    std::wstring scrambled = text;
    // Scrambled in place, so a copy is used and `text` stays plain for the encoder, which gets the
    // same 99.
    ScrambleText(scrambled, 99u);
    const Bytes bytes = EncodeScrambledFile(text, 99u);
    // Nine units here: 2 + 18 = 20 bytes.
    ASSERT_EQ(bytes.size(), 2 + 2 * text.size());
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xFE);
    for (std::size_t i = 0; i < scrambled.size(); ++i) {
        EXPECT_EQ(bytes[2 + 2 * i] | (bytes[3 + 2 * i] << 8), static_cast<int>(scrambled[i])) << i;
    }
}

}  // namespace
}  // namespace carvisk::cli
