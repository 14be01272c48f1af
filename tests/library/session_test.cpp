/*
 * Checks what a host program reads back through HostApi, which sits on top of a Session, so
 * whatever a test changes in the session shows in the api's answers. Many tests need no drive:
 * RawHeader builds a record in the card's byte order, Converted() turns it into a host-order
 * image, StoreHeader() places that in the session, and the getters are compared with values worked
 * out by hand. Other tests write straight into State() or call GetSmartInfo() to see it fail. The
 * last test covers how long returned texts stay valid.
 */
#include "library/session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/error_codes.h"
#include "library/host_api.h"
#include "library/statistics.h"
#include "platform/platform.h"
#include "support/raw_header.h"

namespace carvisk {
namespace {

using test::RawHeader;

// Fixes the answers a host gets when it asks too early: texts are empty or placeholders, never
// null, while the histogram pointers are null. Remaining life is 100 because it is 100 minus a
// used life of 0. The register copies return -1 here, which differs from the 0 they return when a
// header is present but the buffer does not fit.
TEST(Session, BeforeAnyAcquisition) {
    Session session;
    HostApi s(session);
    EXPECT_EQ(s.GetErrorCode(), 0xFFFFFFFFFFFFFFFFull);
    EXPECT_STREQ(s.GetErrorMessage(), "");
    EXPECT_EQ(s.GetPECycleCount(), 0u);
    EXPECT_EQ(s.GetTotalEraseCount(), 0u);
    EXPECT_EQ(s.GetMinEraseCount(), 0u);
    EXPECT_EQ(s.GetAverageEraseCount(), 0);
    EXPECT_EQ(s.GetLifeMonitor(), 0.0);
    EXPECT_EQ(s.GetRemainingLife(), 100.0);
    std::uint8_t buffer[16] = {};
    EXPECT_EQ(s.GetSD_CID(buffer, 16), -1);
    EXPECT_EQ(s.GetSD_CSD(buffer, 16), -1);
    EXPECT_EQ(s.GetSD_SCR(buffer, 16), -1);
    EXPECT_STREQ(s.GetManufactureName_CID(), "UnKnow");
    EXPECT_STREQ(s.GetManufacturingDate_CID(), "month = 0 2000");
    EXPECT_STREQ(s.GetHWVersion(), "");
    EXPECT_STREQ(s.GetFlashType(), "");
    EXPECT_STREQ(s.GetFlashID(), "");
    EXPECT_EQ(s.GetQtEraseCnt(), nullptr);
    EXPECT_EQ(s.GetQtReadCnt(), nullptr);
    EXPECT_EQ(s.GetQtEraseCntDataSize(), 0u);
    s.GetQtEraseCntData(buffer);  // nothing to copy, nothing written
    EXPECT_EQ(buffer[0], 0);
}

#ifndef _WIN32
// A world CARVISK_SIM names that cannot be loaded: the host still gets the library's fixed text, and
// beside it which world failed and why, instead of a drive that merely seems to be missing.
TEST(Session, AWorldThatCannotBeLoadedIsNamedBesideTheFixedText) {
    // Only built off Windows, because setenv and unsetenv are POSIX calls. The folder lies under
    // the working directory and carries the test's name, so it does not collide with the scratch
    // data of other tests.
    const std::filesystem::path folder = std::filesystem::current_path() / "scratch" / "Session.broken_world";
    std::filesystem::create_directories(folder);
    const std::string world = (folder / "world.json").string();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before anything tries to load it.
    std::ofstream(world) << "not json";
    const char* before = std::getenv("CARVISK_SIM");
    // The old value is copied because setenv may invalidate the pointer getenv returned. After
    // that call the pointer is only compared with null, never read through.
    const std::string kept = before != nullptr ? before : "";
    ::setenv("CARVISK_SIM", world.c_str(), 1);
    // Order matters: the variable has to name the broken world before the backend is reset here
    // and CurrentBackend() is asked for below, as the expected message must name that very file.
    platform::SetBackendForTesting(nullptr);
    {
        // The inner block destroys the session before the backend it was given is reset further
        // down.
        Session session(platform::CurrentBackend());
        session.Start(folder.wstring());
        session.SetDiskName("E:");
        EXPECT_EQ(session.GetSmartInfo(), 1);
        const CError& error = session.LastError();
        EXPECT_EQ(error.Code(), error_code::kDriveNotFound);
        const std::wstring fixed = std::wstring(error_text::kDriveNotFound) + L"E:";
        // Only the front of the message is compared, since the reason for the failed world follows
        // the fixed text and the drive name. The full message is printed on a mismatch.
        EXPECT_EQ(error.Message().substr(0, fixed.size()), fixed) << platform::Utf16ToSystemText(error.Message());
        EXPECT_NE(error.Message().find(L"could not be loaded: world file " + platform::SystemTextToUtf16(world) +
                                       L": not valid JSON"),
                  std::wstring::npos)
            << platform::Utf16ToSystemText(error.Message());
    }
    // Tests the pointer and not the copy: an unset variable and one set to an empty text both
    // leave the copy empty, but only the first may be unset again.
    if (before != nullptr) {
        ::setenv("CARVISK_SIM", kept.c_str(), 1);
    } else {
        ::unsetenv("CARVISK_SIM");
    }
    // Resets the backend once more after the environment is restored, so later tests do not
    // inherit the broken world.
    platform::SetBackendForTesting(nullptr);
    std::filesystem::remove_all(folder);
}
#endif

// Each setter returns the value it kept, not the one passed in. Reader type and function selection
// keep 16 bits, so 0x10001 becomes 1 and -1 becomes 0xFFFF; the SMART version keeps 8 bits, so
// 0x102 becomes 2.
TEST(Session, SettersKeepTheLowBits) {
    Session session;
    HostApi s(session);
    EXPECT_EQ(s.SetReaderType(0x10001), 1);
    EXPECT_EQ(s.SetReaderType(-1), 0xFFFF);
    EXPECT_EQ(s.SetFuncSel(0x12345), 0x2345);
    EXPECT_EQ(s.SetSmartVersion(0x102), 2);
    EXPECT_EQ(session.State().SmartVersion, 2);
}

// Separates the counters that are multiplied by PlanesPerVPage from those handed out as stored.
// With 4 planes, 300 spare blocks become 1200 and 8 CE become 32, while the initial bad blocks,
// the shutdown and power cycle counts and the PE cycles stay unscaled. The large inputs show at
// which width each product is cut off.
TEST(Session, HeaderCountersAndTheir32BitProducts) {
    Session session;
    HostApi s(session);
    session.StoreHeader(RawHeader()
                            .U32(42, 3000)        // FlashPECycle
                            .U16(50, 0xFEDC)      // InitialBadBlockCount
                            .U16(52, 0xFFFF)      // LaterBadBlockCount
                            .U16(54, 300)         // SpareBlockCount
                            .U8(56, 72)           // ECCNumber
                            .U32(57, 0x50000001)  // TotalEraseCount
                            .U32(61, 17)          // AbnormalShutDownCount
                            .U32(65, 0xFFFFFFFF)  // PowerCycleCount
                            .U8(71, 8)            // TotalCECount
                            .U8(72, 4)            // PlanesPerVPage
                            .U32(78, 0x40000003)  // TotalVBCountOfFlash
                            .U16(140, 0xFFF0)
                            .U16(142, 0x8001)
                            .U16(144, 0x1234)
                            .U8(508, 0x80)
                            .U8(510, 3)
                            .Converted());
    EXPECT_EQ(s.GetPECycleCount(), 3000u);
    EXPECT_EQ(s.GetInitialBadBlockCount(), 0xFEDC);
    EXPECT_EQ(s.GetLaterBadBlockCount(), 0x3FFFCu);  // no 16-bit wrap
    EXPECT_EQ(s.GetMinSpareBlockCount(), 1200u);
    EXPECT_EQ(s.GetECCCapacity(), 72);
    EXPECT_EQ(s.GetTotalEraseCount(), 0x40000004u);                 // 4 x 0x50000001, low 32 bits
    EXPECT_EQ(s.GetTotalPhysicalBlockCountOfFlash(), 0x0000000Cu);  // 4 x 0x40000003, low 32 bits
    EXPECT_EQ(s.GetTotalVBCountOfFlash(), 0x40000003u);
    EXPECT_EQ(s.GetAbnormalShutdownCount(), 17u);
    EXPECT_EQ(s.GetPowerCycleCount(), 0xFFFFFFFFu);
    EXPECT_EQ(s.GetTotalCECount(), 32u);
    // The stored minimum is deliberately larger than the maximum: both come back as they are,
    // without being ordered. Both also have their top bit set, so a sign extension to 32 bits
    // would show.
    EXPECT_EQ(s.GetMinEraseCountFromHeader(), 0xFFF0u);
    EXPECT_EQ(s.GetMaxEraseCountFromHeader(), 0x8001u);
    EXPECT_EQ(s.GetEraseCountOffset(), 0x1234);
    EXPECT_EQ(s.GetWPStatus(), 0x80);
    EXPECT_EQ(s.GetHeaderVersion(), 3);
    // The client mark is a pointer into the session's own image at byte 152, not a copy, so it
    // depends on that storage.
    EXPECT_EQ(s.GetClientMark(), session.Reading().image.data() + 152);
}

// The average is the total divided by the blocks, rounded up: 10 / 4 is 2.5 and gives 3, and 1 /
// 1000 gives 1. Zero blocks give 0 instead of a division by zero. The last case guards the
// rounding: adding blocks - 1 to the total in 32 bits would wrap to 0xFFFFFFEE and yield 0 instead
// of 1.
TEST(Session, AverageEraseCountRoundsUp) {
    struct Case {
        std::uint32_t total, blocks;
        std::int32_t average;
    };
    const Case cases[] = {{10, 4, 3}, {8, 4, 2}, {0, 4, 0}, {1, 1000, 1}, {7, 0, 0}, {0xFFFFFFF0, 0xFFFFFFFF, 1}};
    for (const Case& c : cases) {
        Session session;
        HostApi s(session);
        session.StoreHeader(RawHeader().U32(57, c.total).U32(78, c.blocks).Converted());
        EXPECT_EQ(s.GetAverageEraseCount(), c.average) << c.total << " / " << c.blocks;
    }
}

// Used life in percent is total x 100 / (blocks x PE cycles), with the product in the divisor cut
// to 32 bits. For the first case that is 300000 / 3000000 = 0.1. A divisor of 0, from no blocks or
// from a product that wraps to 0, gives 0 percent used.
TEST(Session, LifeMonitorUsesTheWrapped32BitRating) {
    struct Case {
        std::uint32_t total, blocks, peCycle;
        double used;
    };
    const Case cases[] = {
        {3000, 1000, 3000, 0.1},
        {6000, 1000, 3000, 0.2},
        {9000000, 1000, 3000, 300.0},              // worn past the rating
        {655, 65536, 65537, 655 * 100.0 / 65536},  // 65536 x 65537 wraps to 65536
        {1000, 65536, 65536, 0.0},                 // wraps to 0: no rating to compare with
        {1000, 0, 3000, 0.0},
    };
    for (const Case& c : cases) {
        Session session;
        HostApi s(session);
        session.StoreHeader(RawHeader().U32(57, c.total).U32(78, c.blocks).U32(42, c.peCycle).Converted());
        EXPECT_DOUBLE_EQ(s.GetLifeMonitor(), c.used) << c.total;
        // Remaining life is not clamped at zero: the case with 300 percent used expects -200.
        EXPECT_DOUBLE_EQ(s.GetRemainingLife(), 100.0 - c.used) << c.total;
    }
}

// Exact to the last bit on every target: a 32-bit build that kept the quotient in an x87 register
// would give remaining life one unit in the last place lower.
TEST(Session, LifeMonitorAndRemainingLifeAreDoubleArithmetic) {
    Session session;
    HostApi s(session);
    session.StoreHeader(RawHeader().U32(57, 5180).U32(78, 100).U32(42, 3000).Converted());
    // 5180 x 100 / (100 x 3000) is about 1.7267. EXPECT_EQ is needed here because EXPECT_DOUBLE_EQ
    // tolerates a few units in the last place, the very difference this test looks for; the
    // hexadecimal literals name the exact bits.
    EXPECT_EQ(s.GetLifeMonitor(), 0x1.ba06d3a06d3ap+0);
    EXPECT_EQ(s.GetRemainingLife(), 0x1.8917e4b17e4b2p+6);  // extended arithmetic gives ...b1p+6
}

TEST(Session, VersionTextsStopAtZeroOrSixteenCharacters) {
    Session session;
    HostApi s(session);
    // The firmware text at byte 19 overwrites the J, so the hardware name fills bytes 3 to 18 with
    // no zero behind it. A reader that stopped only at a zero would run on into "FW 1.02".
    session.StoreHeader(RawHeader().Text(3, "KD4730-ABCDEFGHIJ").Text(19, "FW 1.02").Converted());
    EXPECT_STREQ(s.GetHWVersion(), "KD4730-ABCDEFGHI");  // 17 bytes written, 16 belong to the name
    EXPECT_STREQ(s.GetFWVersion(), "FW 1.02");
}

// The CID starts at header byte 95. Its first eight bytes form the customized ID with zero bytes
// skipped rather than ending the text, so A B 0 C D 0 0 E reads "ABCDE". The next byte is the
// revision, and the four after it are the serial number, high byte first.
TEST(Session, CidValues) {
    Session session;
    HostApi s(session);
    session.StoreHeader(
        RawHeader()
            .Bytes(95, {'A', 'B', 0, 'C', 'D', 0, 0, 'E', 0x21, 0x12, 0x34, 0x56, 0x78, 0x01, 0x53, 0xFF})
            .Converted());
    EXPECT_STREQ(s.GetCustomizedID_CID(), "ABCDE");
    // Asked twice on purpose: a text that was appended to instead of rebuilt would come back
    // doubled.
    EXPECT_STREQ(s.GetCustomizedID_CID(), "ABCDE");
    EXPECT_EQ(s.GetProductRevision_CID(), 0x21);
    EXPECT_EQ(s.GetSerialNumber_CID(), 0x12345678u);
    EXPECT_STREQ(s.GetManufactureName_CID(), "Kaldorin");

    struct Date {
        std::uint8_t b13, b14;
        const char* text;
    };
    // The low four bits of b14 are the month; b13 and the high four bits of b14 form the years
    // since 2000. 0x01 0x53 gives 0x015 = 21 and month 3, so March 2021, and 0xFF 0xF0 gives 4095
    // and month 0. Months outside 1 to 12 are printed as numbers instead of being rejected.
    const Date dates[] = {{0x01, 0x53, "March 2021"},     {0x00, 0x01, "January 2000"},
                          {0x00, 0x0C, "December 2000"},  {0x0F, 0x0D, "month = 13 2240"},
                          {0xFF, 0xF0, "month = 0 6095"}, {0x01, 0x5F, "month = 15 2021"}};
    for (const Date& d : dates) {
        session.StoreHeader(RawHeader().U8(95 + 13, d.b13).U8(95 + 14, d.b14).Converted());
        EXPECT_STREQ(s.GetManufacturingDate_CID(), d.text);
    }
}

// The pattern 0xA0, 0xA1 and so on fills the 40 bytes from 95, which hold CID, CSD and SCR back to
// back. A buffer one byte short or a null destination returns 0 and writes nothing; otherwise the
// register's own length is returned, even if the buffer is larger.
TEST(Session, RegisterCopiesNeedRoomAndARegisterBearingHeader) {
    RawHeader raw;
    for (std::uint8_t i = 0; i < 40; ++i) raw.U8(95 + i, static_cast<std::uint8_t>(0xA0 + i));
    raw.U8(510, 1);
    Session session;
    HostApi s(session);
    session.StoreHeader(raw.Converted());

    struct Case {
        int (HostApi::*get)(std::uint8_t*, std::uint32_t) const;
        std::size_t offset;
        std::uint32_t length;
    };
    const Case cases[] = {{&HostApi::GetSD_CID, 95, 16}, {&HostApi::GetSD_CSD, 111, 16}, {&HostApi::GetSD_SCR, 127, 8}};
    for (const Case& c : cases) {
        std::vector<std::uint8_t> out(32, 0x5A);
        EXPECT_EQ((s.*c.get)(out.data(), c.length - 1), 0);
        EXPECT_EQ(out, std::vector<std::uint8_t>(32, 0x5A));
        EXPECT_EQ((s.*c.get)(nullptr, 64), 0);
        EXPECT_EQ((s.*c.get)(out.data(), 32), static_cast<int>(c.length));
        // The expected byte follows from the register's place in the pattern: the CSD at 111
        // starts with 0xB0 and the SCR at 127 with 0xC0.
        for (std::uint32_t i = 0; i < c.length; ++i) EXPECT_EQ(out[i], 0xA0 + (c.offset - 95) + i);
        EXPECT_EQ(out[c.length], 0x5A);  // exactly `length` bytes written
    }
}

// The flash ID text shows the six bytes from 36 in uppercase hexadecimal with a space after each,
// the last one included. The flash type is the text passed to StoreFlashNames().
TEST(Session, FlashNamesComeFromTheStoredHeader) {
    Session session;
    HostApi s(session);
    session.StoreHeader(RawHeader().Bytes(36, {0x45, 0xDE, 0x94, 0x93, 0x76, 0x51}).Converted());
    session.StoreFlashNames(L"A19 sMLC");
    EXPECT_STREQ(s.GetFlashID(), "45 DE 94 93 76 51 ");
    EXPECT_STREQ(s.GetFlashType(), "A19 sMLC");
}

TEST(Session, MpVersionCapacityComesFromTheCsdFromHeaderVersion2) {
    Session session;
    HostApi s(session);
    // The vendor number is not part of the header; it comes from the session state and becomes the
    // second part of the version text.
    session.State().VendorId = 3;
    RawHeader raw;
    raw.Text(3, "KD4730").U16(74, 12).U16(76, 5).Bytes(111, {0x40, 0, 0, 0, 0, 0x09, 0, 0x00, 0x3B, 0x37});
    session.StoreHeader(raw.U8(510, 2).Converted());
    EXPECT_STREQ(s.GetMPVersion(), "4730.3.12.5");
    // Older headers use the capacity measured through the transport, which is 0 in this build.
    session.StoreHeader(raw.U8(510, 1).Converted());
    // Only byte 510 changed between the two stores, yet the first part moves from 4730 to 4710
    // although the hardware name still says KD4730: it depends on the capacity as well. The last
    // two parts are the fields at 74 and 76.
    EXPECT_STREQ(s.GetMPVersion(), "4710.3.12.5");
}

TEST(Session, HistogramsAreHandedOutAsStored) {
    auto histogram = std::make_shared<const SmartHistogram>(std::vector<std::uint32_t>{5, 7, 8}, 1, 0xFFFFFFFE, 10);
    Session session;
    HostApi s(session);
    session.State().Reading.eraseHistogram = histogram;
    EXPECT_EQ(s.GetQtEraseCnt(), histogram->HostView());
    EXPECT_EQ(s.GetQtReadCnt(), nullptr);
    // The size counts bins, not bytes. Each bin takes 12 bytes in the copy, so a host must provide
    // three times four bytes per bin.
    ASSERT_EQ(s.GetQtEraseCntDataSize(), 3u);
    // Four spare bytes after the three bins reveal a copy that writes too far.
    std::vector<std::uint8_t> out(3 * 12 + 4, 0xEE);
    s.GetQtEraseCntData(out.data());
    std::uint32_t words[9];
    std::memcpy(words, out.data(), sizeof words);
    // The copy puts the upper bound before the lower one, so the bin from 7 to 8 appears as 8, 7,
    // 2.
    const std::uint32_t expected[9] = {5, 5, 1, 6, 6, 0, 8, 7, 2};  // upper, lower, count
    for (int i = 0; i < 9; ++i) EXPECT_EQ(words[i], expected[i]) << i;
    EXPECT_EQ(out[36], 0xEE);
    // Nothing is returned that could be checked; the point is that a null destination comes back
    // without a write.
    s.GetQtEraseCntData(nullptr);
}

TEST(Session, GetSmartInfoReportsItsErrors) {
    Session session;
    HostApi s(session);
    // Stands for an earlier successful reading: 1000 erases x 2 planes = 2000, which every refused
    // call below must leave in place.
    session.StoreHeader(RawHeader().U32(57, 1000).U8(72, 2).Converted());
    struct Case {
        int smartVersion, readerType;
        std::uint64_t codes;
        const char* message;
    };
    // The version cases use reader type 0 and the reader cases use versions 2 and 3, so each row
    // has a single reason to fail.
    const Case cases[] = {
        {1, 0, 0x3002, "Unsupported SMART Version"},
        {0x101, 0, 0x3002, "Unsupported SMART Version"},  // low 8 bits: 1
        {2, 3, 0x3003, "Unsupported Reader Type"},
        {3, 0xFFFF, 0x3003, "Unsupported Reader Type"},
    };
    for (const Case& c : cases) {
        s.SetSmartVersion(c.smartVersion);
        s.SetReaderType(c.readerType);
        EXPECT_EQ(s.GetSmartInfo(), 1);
        EXPECT_EQ(s.GetErrorCode(), c.codes);
        EXPECT_STREQ(s.GetErrorMessage(), c.message);
        EXPECT_EQ(s.GetTotalEraseCount(), 2000u);  // results of the last success stay
    }
    // The sub-code travels in the high half.
    session.State().LastError = CError(0x1002, 7);
    EXPECT_EQ(s.GetErrorCode(), 0x0000000700001002ull);
}

}  // namespace
}  // namespace carvisk

namespace carvisk {
namespace {

// A text a host got from one function stays valid while it calls every other function. Texts past
// the short-string size live on the heap, so a shared or reassigned buffer shows under AddressSanitizer.
TEST(HostApi, EveryTextSurvivesCallsOfEveryOtherFunction) {
    Session session;
    HostApi api(session);
    session.StoreHeader(test::RawHeader()
                            .Text(3, "KD4730-ABCDEFGHI")
                            .Text(19, "FW 1.02 LONGNAME")
                            .Bytes(95, {'C', 'U', 'S', 'T', 'O', 'M', 'I', 'D', 1, 0x12, 0x34, 0x56, 0x78, 0x01, 0x59})
                            .U8(510, 2)
                            .Converted());
    session.StoreFlashNames(L"BiCS3 TLC 512G long name");
    session.State().LastError = CError(0x3000, L"a message longer than the short-string size");

    using Text = const char* (HostApi::*)();
    // A new function that returns a text has to be added to this list, or its buffer is not
    // checked against the others.
    const Text texts[] = {&HostApi::GetErrorMessage,
                          &HostApi::GetHWVersion,
                          &HostApi::GetFWVersion,
                          &HostApi::GetFlashType,
                          &HostApi::GetFlashID,
                          &HostApi::GetMPVersion,
                          &HostApi::GetLibraryVersion,
                          &HostApi::GetCustomizedID_CID,
                          &HostApi::GetManufactureName_CID,
                          &HostApi::GetManufacturingDate_CID};
    for (const Text held : texts) {
        const char* text = (api.*held)();
        // The bytes are copied before the other calls, as the pointer alone could not show a later
        // change. Calling the held function again is left out of the loop, so the test makes no
        // promise about that.
        const std::string copy = text;
        for (const Text other : texts) {
            if (other != held) (api.*other)();
        }
        EXPECT_STREQ(text, copy.c_str());
    }
}

}  // namespace
}  // namespace carvisk
