/*
 * Checks that UnscrambleConfigFile undoes EncodeScrambledFile when both get the same seed, and
 * that it throws a CError for input of other kinds. Good files are made in memory, so the test
 * needs no file on disk. Bad ones are noise, unscrambled text, or scrambled files that lack
 * something or carry something extra. Each bad case gives a piece of the message, which shows that
 * it was refused for its own reason and not for another.
 */
#include "cli/scrambled_config.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "common/error.h"

namespace carvisk::cli {
namespace {

constexpr std::uint32_t kSeed = 0x5EED;

// Writes the low byte of each unit first, matching the FF FE mark, so plain text made here has a
// good mark and whole units.
Bytes Utf16WithMark(const std::wstring& text) {
    Bytes bytes{0xFF, 0xFE};
    for (const wchar_t unit : text) {
        bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
        bytes.push_back(static_cast<unsigned char>((unit >> 8) & 0xFF));
    }
    return bytes;
}

TEST(UnscrambleConfigFile, GivesBackWhatEncodeScrambled) {
    const std::wstring text =
        L"// demo\r\n[Authorization]\r\nVendor ID = 1;\r\n[Version]\r\nVersion Name = t\u00E9st;\r\n";
    EXPECT_EQ(UnscrambleConfigFile(EncodeScrambledFile(text, kSeed), kSeed, L"config"), text);
}

// Bytes that are not a scrambled configuration are refused with the file's name and what is wrong,
// never shown as the noise unscrambling makes of them.
TEST(UnscrambleConfigFile, RefusesWhatIsNotAConfiguration) {
    // The standard fixes the output of mt19937 for a given seed, so the noise is the same on every
    // run.
    std::mt19937 random(7);
    Bytes noise(4096);
    for (unsigned char& b : noise) b = static_cast<unsigned char>(random());
    Bytes noiseWithMark = noise;
    // With the mark in place the noise gets past the mark check and has to be refused for the
    // characters it holds.
    noiseWithMark[0] = 0xFF;
    noiseWithMark[1] = 0xFE;
    Bytes oddLength = EncodeScrambledFile(L"[A]\r\nk = 1;\r\n", kSeed);
    // One byte after whole two-byte units makes the length odd while the rest of the file stays
    // valid.
    oddLength.push_back(0x41);
    const std::string utf8 = "[Authorization]\r\nVendor ID = 1;\r\n";
    const struct {
        const char* name;
        Bytes bytes;
        const wchar_t* why;
    } cases[] = {
        {"empty", {}, L"byte-order mark"},
        {"random bytes", noise, L"byte-order mark"},
        {"plain UTF-8 INI", Bytes(utf8.begin(), utf8.end()), L"byte-order mark"},
        {"random bytes after a byte-order mark", noiseWithMark, L"holds U+"},
        {"half a unit at the end", oddLength, L"half a UTF-16 unit"},
        {"plain UTF-16 INI, never scrambled", Utf16WithMark(L"[Authorization]\r\nVendor ID = 1;\r\n"), L"unscrambled"},
        {"scrambled text without a section", EncodeScrambledFile(L"// only a comment\r\n", kSeed), L"no [section]"},
        {"scrambled, only the mark", EncodeScrambledFile(L"", kSeed), L"no [section]"},
        {"scrambled with a control character", EncodeScrambledFile(L"[A]\r\nk = \u0001;\r\n", kSeed), L"line 2"},
    };
    for (const auto& c : cases) {
        try {
            UnscrambleConfigFile(c.bytes, kSeed, L"some.file");
            ADD_FAILURE() << c.name << " was taken for a configuration";
        } catch (const CError& e) {
            EXPECT_NE(e.Message().find(L"some.file is not a scrambled configuration file"), std::wstring::npos)
                << c.name;
            EXPECT_NE(e.Message().find(c.why), std::wstring::npos) << c.name;
            EXPECT_EQ(e.Code(), error_code::kNotScrambledConfig) << c.name;
        }
    }
}

}  // namespace
}  // namespace carvisk::cli
