/*
 * Checks the texts the library builds from flash IDs, endurance, hardware version, capacity and
 * configuration. The flash type name is looked up in the config file by the ID's key text and then
 * adjusted by flash type, P/E cycles and maker. The same key text helps to choose the prefix of
 * the MP version, whose capacity input can come from the CSD copy in the raw header. Most rules
 * are tables of inputs and expected texts, with values on both sides of each limit.
 */
#include <gtest/gtest.h>

#include "common/error.h"
#include "library/flash_type_name.h"
#include "library/header_texts.h"
#include "library/version_texts.h"
#include "support/config_files.h"
#include "support/raw_header.h"

namespace carvisk {
namespace {

TEST(FlashTypeName, EnduranceRules) {
    struct Case {
        const wchar_t* configured;
        std::uint8_t flashType;
        std::uint32_t peCycle;
        std::uint8_t maker;
        const wchar_t* expected;
    };
    // Type 1 needs at least 20000 cycles and type 2 at least 30000. For type 1 everything from the
    // first "MLC" on is replaced: "A19 MLC 64G" keeps "A19 " and gains "sMLC" or "pSLC", depending
    // on the maker byte. For type 2 " sTLC" is appended, even to an empty name. "Unknown" appears
    // only if the name is empty and neither limit was reached.
    const Case cases[] = {
        {L"A19 MLC 64G", 1, 30000, 0x98, L"A19 pSLC"},
        {L"A19 MLC 64G", 1, 30000, 0x45, L"A19 sMLC"},
        {L"A19 MLC 64G", 1, 30000, 0x2C, L"A19 MLC 64G"},  // other makers keep the name
        {L"A19 MLC 64G", 1, 19999, 0x45, L"A19 MLC 64G"},
        {L"MLC MLC", 1, 20000, 0x45, L"sMLC"},  // the first "MLC" counts
        {L"TLC 128G", 1, 20000, 0x45, L"TLC 128G"},
        {L"", 1, 20000, 0x45, L""},  // empty stays empty, never "Unknown"
        {L"TLC", 2, 30000, 0x45, L"TLC sTLC"},
        {L"", 2, 30000, 0x45, L" sTLC"},
        {L"TLC", 2, 29999, 0x45, L"TLC"},
        {L"", 2, 29999, 0x45, L"Unknown"},
        {L"", 0, 90000, 0x45, L"Unknown"},
        {L"", 1, 19999, 0x45, L"Unknown"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AdjustFlashTypeName(c.configured, c.flashType, c.peCycle, c.maker), c.expected)
            << "'" << platform::Utf16ToSystemText(c.configured) << "' type " << int{c.flashType} << " pe " << c.peCycle;
    }
}

TEST(FlashTypeName, LooksUpTheLowerCaseFlashIdKeyInTheConfiguration) {
    test::TempFolder folder;
    const auto config = folder / "config";
    test::WriteScrambledConfig(
        config,
        L"[Authorization]\r\nVendor ID=3;\r\n"
        L"[Flash Type Name]\r\n45 de 94 93 76 51=A19 MLC 64G;\r\n98 3a 94 93 76 51=BiCS TLC;\r\n");
    // The bytes become two-digit lower-case hex separated by spaces, so this ID finds the key "45
    // de 94 93 76 51". A config key written in another form would have to be matched by other
    // means.
    const std::uint8_t sandisk[6] = {0x45, 0xDE, 0x94, 0x93, 0x76, 0x51};
    const std::uint8_t toshiba[6] = {0x98, 0x3A, 0x94, 0x93, 0x76, 0x51};
    const std::uint8_t unknown[6] = {0x2C, 0x64, 0x44, 0x4B, 0xA9, 0x00};
    const std::wstring path = test::WidePath(config);
    EXPECT_EQ(FlashTypeName(platform::CurrentBackend().Files(), sandisk, 1, 30000, path), L"A19 sMLC");
    // Same ID and type as the line before but only 3000 cycles, so the configured name comes back
    // unchanged.
    EXPECT_EQ(FlashTypeName(platform::CurrentBackend().Files(), sandisk, 1, 3000, path), L"A19 MLC 64G");
    EXPECT_EQ(FlashTypeName(platform::CurrentBackend().Files(), toshiba, 2, 30000, path), L"BiCS TLC sTLC");
    EXPECT_EQ(FlashTypeName(platform::CurrentBackend().Files(), unknown, 0, 3000, path), L"Unknown");

    // A file that cannot be read counts as no configured name.
    test::WriteScrambledConfig(config, L"[Flash Type Name]\r\nC:/x=1;\r\n");
    // Unlike a missing file, which throws below, a file with an unreadable line gives an empty
    // name and therefore "Unknown".
    EXPECT_EQ(FlashTypeName(platform::CurrentBackend().Files(), sandisk, 0, 3000, path), L"Unknown");

    try {
        FlashTypeName(platform::CurrentBackend().Files(), sandisk, 0, 3000, test::WidePath(folder / "absent"));
        FAIL() << "no error for a missing file";
    } catch (const CError& error) {
        // This error carries no code of its own, only the all-ones value, so a caller can
        // recognise it by its message alone.
        EXPECT_EQ(error.GetCodes(), 0xFFFFFFFFFFFFFFFFull);
        EXPECT_EQ(error.Message(), L"Can't find config file");
    }
}

TEST(FlashIdTexts, KeyAndDisplayForms) {
    const std::uint8_t id[6] = {0x45, 0xDE, 0x94, 0x93, 0x0A, 0x00};
    // The two forms are not interchangeable: the key is lower case without a space at the end, the
    // display text is upper case with one. Both pad 0x0A to two digits.
    EXPECT_EQ(FlashIdKeyText(id), L"45 de 94 93 0a 00");
    EXPECT_EQ(FlashIdDisplayText(id), "45 DE 94 93 0A 00 ");
}

TEST(MpVersionText, PrefixRules) {
    struct Case {
        const char* hw;
        const wchar_t* flashId;
        std::int32_t vendor;
        std::uint64_t mib;
        const char* expected;
    };
    const wchar_t* plainId = L"2c 64 44 4b a9 00";
    // Without a hardware version the size alone decides: up to and including 2048 MiB gives 4710,
    // more gives 4730. A "4730" in the hardware version adds two more ways to reach 4730, vendor 7
    // and a listed flash ID. "4731" fixes the prefix at any size. Vendor 0xFFFE is printed as 0,
    // while -2 is printed as it stands.
    const Case cases[] = {
        {"", plainId, 3, 2048, "4710.3.12.5"},
        {"", plainId, 3, 2049, "4730.3.12.5"},
        {"", plainId, 7, 0, "4710.7.12.5"},  // vendor 7 matters on 4730 hardware only
        {"KD4730-A", plainId, 3, 2048, "4710.3.12.5"},
        {"KD4730-A", plainId, 3, 2049, "4730.3.12.5"},
        {"KD4730-A", plainId, 7, 2048, "4730.7.12.5"},
        {"KD4730-A", L"45 3c 96 93 7e 51", 3, 16, "4730.3.12.5"},
        {"", L"45 3c 96 93 7e 51", 3, 16, "4710.3.12.5"},  // the ID list applies to 4730 hardware
        {"KD4731", plainId, 3, 0, "4731.3.12.5"},
        {"KD4731", plainId, 3, 99999, "4731.3.12.5"},
        {"KD4730/4731", plainId, 3, 99999, "4730.3.12.5"},  // "4730" is tested first
        {"", plainId, 0xFFFE, 2048, "4710.0.12.5"},
        {"", plainId, -2, 2048, "4710.-2.12.5"},
    };
    for (const Case& c : cases) {
        MpVersionInputs in;
        in.hwVersion = platform::SystemTextToUtf16(c.hw);
        in.flashIdKey = c.flashId;
        in.vendorId = c.vendor;
        in.capacityMiB = c.mib;
        in.major = 12;
        in.minor = 5;
        EXPECT_EQ(MpVersionText(in), c.expected) << c.hw << " vendor " << c.vendor << " MiB " << c.mib;
    }
}

TEST(MpVersionText, EveryListedFlashIdGivesThe4730PrefixOn4730Hardware) {
    const wchar_t* const listed[] = {L"45 de 94 93 76 51", L"45 3a 94 93 76 51", L"45 3c 95 93 7a 51",
                                     L"45 3e 96 93 7e 51", L"45 3a 95 93 7a 51", L"45 3c 96 93 7e 51"};
    for (const wchar_t* id : listed) {
        MpVersionInputs in;
        in.hwVersion = L"KD4730";
        in.flashIdKey = id;
        // Vendor 3 and the small size give no other reason for 4730, so the prefix can come only
        // from the ID list.
        in.vendorId = 3;
        in.capacityMiB = 1024;  // small enough for "4710." by size
        in.major = 1;
        EXPECT_EQ(MpVersionText(in), "4730.3.1.0") << platform::Utf16ToSystemText(id);
        // Changes the first byte alone, "45" to "46", which shows that the whole ID is compared
        // and not just its tail.
        in.flashIdKey = std::wstring(id).replace(0, 2, L"46");  // another maker: not listed
        EXPECT_EQ(MpVersionText(in), "4710.3.1.0") << platform::Utf16ToSystemText(id);
    }
}

TEST(MpVersionText, CapacityFromTheHeaderCsdCopy) {
    test::RawHeader raw;
    raw.Bytes(111, {0x40, 0, 0, 0, 0, 0x09, 0, 0x00, 0x3B, 0x37});  // 15160 x 512 KiB
    // 15160 units of 512 KiB are 7580 MiB. The copy starts at byte 111 of the header, and the
    // offset has to be the same for writing and reading.
    EXPECT_EQ(CsdCapacityMiB(raw.Converted().data() + 111), 7580u);
    raw.Bytes(111, {0x00, 0, 0, 0, 0, 0x09, 0x03, 0xC7, 0xC0, 0x03, 0x80});  // 968 MiB (SD 1.0)
    // (3871 + 1) x 512 x 512 bytes, or 3872 units of 256 KiB, make 968 MiB.
    EXPECT_EQ(CsdCapacityMiB(raw.Converted().data() + 111), 968u);
}

TEST(LibraryVersionText, BuiltInOrExternalName) {
    EXPECT_EQ(LibraryVersionText(false, L"Other SDK 1.0", 2), "4730.2.0.0.220");
    EXPECT_EQ(LibraryVersionText(false, L"", 3), "4730.3.0.0.220");
    EXPECT_EQ(LibraryVersionText(true, L"Other SDK 1.0", 2), "Other SDK 1.0");
    // With the use flag on, an empty external name gives an empty text and does not fall back to
    // the built-in one.
    EXPECT_EQ(LibraryVersionText(true, L"", 2), "");
}

}  // namespace
}  // namespace carvisk
