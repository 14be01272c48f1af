// A host program reading simulated cards through the library's C interface: the library is loaded
// by file name from this program's folder and every function is bound by name. The world file that
// CARVISK_SIM names is written by each test before the load; the card keeps its sectors in an image
// file, so the test sees the card's sector 0 after the library is gone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "carvisk.h"
#include "platform/platform.h"
#include "tests/acquisition/support/known_card.h"
#include "tests/library/support/config_files.h"
#include "tests/support/host_library_test.h"

namespace carvisk::test {
namespace {

namespace fs = std::filesystem;

// Byte i holds i * 13 + 1 modulo 256: 1, 14, 27, and at i = 20 the sum 261 wraps to 5. Because 13
// is odd, no value repeats within 256 bytes, so a shifted, blanked or partly overwritten sector
// does not compare equal to it.
std::vector<std::uint8_t> SectorZeroPattern() {
    std::vector<std::uint8_t> s(512);
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::uint8_t>(i * 13 + 1);
    return s;
}

// Each test writes its world with WriteWorld, then calls Load, and drops library_ before it looks
// at an image. The world file and both images share one folder, and the config folder lies beside
// this program.
class CApi : public HostLibraryTest {
protected:
    void SetUp() override {
        const char* world = std::getenv("CARVISK_SIM");
        // GTEST_SKIP returns from SetUp, and the test body does not run, so the paths below are
        // set in every test that does run.
        if (world == nullptr || *world == '\0') GTEST_SKIP() << "CARVISK_SIM names no world file (run through CTest)";
        worldFile_ = world;
        folder_ = worldFile_.parent_path();
        // Later expectations rest on these entries: the flash ID bytes 45 de 94 93 76 51 give the
        // type "BiCS3 TLC", and vendor 3 appears as the second part of the MP version. Change them
        // together with the test.
        WriteScrambledConfig(HostFolder() / "config",
                             L"[Authorization]\r\nVendor ID=3;\r\n[SMART Entry]\r\n3=KDSMART3;\r\n"
                             L"[Flash Type Name]\r\n45 de 94 93 76 51=BiCS3 TLC;\r\n");
    }
    void TearDown() override {
        // The library goes first, so nothing of it is still using the world, the images or the
        // config when they are deleted.
        library_.reset();
        // The error_code overloads of remove do not throw, so a file that is already gone cannot
        // fail the teardown.
        std::error_code ignored;
        fs::remove(HostFolder() / "config", ignored);
        fs::remove(worldFile_, ignored);
        fs::remove(folder_ / "card.img", ignored);
        fs::remove(folder_ / "reader.img", ignored);
    }

    static fs::path HostFolder() { return fs::path(platform::Utf16ToSystemText(platform::ExecutableFolder())); }

    // Drive E: and the vendor reader "VR" each with a card of the given members; each card's sectors
    // start as the sector 0 pattern.
    void WriteWorld(const std::string& card) {
        // Both images are written afresh, so a world does not inherit sectors from an earlier
        // test.
        WriteFileBytes(folder_ / "card.img", SectorZeroPattern());
        WriteFileBytes(folder_ / "reader.img", SectorZeroPattern());
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // file is complete before a test calls Load. The card text is pasted as raw JSON after a
        // comma, once for each card, so it must hold at least one member and no comma at its start
        // or end.
        std::ofstream(worldFile_, std::ios::binary | std::ios::trunc)
            << R"({"drives": [{"name": "E:", "card": {"capacity": 4194304, "image": "card.img", )" << card
            << R"(}}], "readers": [{"devicePath": "VR", "card": {"capacity": 4194304, "image": "reader.img", )" << card
            << "}}]}";
    }

    std::vector<std::uint8_t> CardSectorZero(const char* image = "card.img") const {
        std::ifstream in(folder_ / image, std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The result is 512 bytes whatever the file holds: a larger image is cut to its first
        // sector, and a missing or short one is filled with zeros, which then fails the comparison
        // with the pattern.
        bytes.resize(512);
        return bytes;
    }

    fs::path worldFile_;
    // Where the world file lies; the world names its images by bare file name, so they are put
    // here too.
    fs::path folder_;
};

// Turns the C items into the type ExpectedBins returns, so that one vector comparison checks the
// number, order and content of the bins.
std::vector<Bin> Bins(const _STATISTICS_ITEM* items, std::size_t count) {
    std::vector<Bin> out;
    for (std::size_t i = 0; i < count; ++i) out.push_back({items[i].lowerBound, items[i].upperBound, items[i].count});
    return out;
}

TEST_F(CApi, KnownCardGivesEveryValue) {
    KnownHeader h;
    h.wpStatus = 1;
    // A total whose remaining life differs in the last bit between double and x87 extended arithmetic:
    // the 32-bit DLL must return what the 64-bit library returns.
    h.totalEraseCount = 5180;
    // The table size has to match the header's block count, so the tables are made from the header
    // and not from a number of their own.
    const KnownTables tables = MakeKnownTables(h.totalVBCountWithHash);
    // The replay must exist before the world is written, since the returned text becomes the value
    // of the card's "replay" member.
    const std::string replay = WriteKnownReplay(folder_, h, tables, "e2e");
    WriteWorld(R"("replay": )" + replay);

    const std::vector<std::uint32_t> erase = ExpectedEraseCounts(tables, h.eraseCountOffset);
    const std::vector<Bin> eraseBins = ExpectedBins(erase, 0xFFFFFFFEu, h.planesPerVPage);
    const std::vector<Bin> readBins = ExpectedBins(ExpectedNativeReadCounts(tables), 0xFFFFEu, h.planesPerVPage);
    // The minimum starts at the largest value and the maximum at zero, so the first counted entry
    // replaces both.
    std::uint32_t minErase = 0xFFFFFFFFu, maxErase = 0;
    std::uint16_t status2 = 0;
    for (std::uint32_t e : erase) {
        // 0xFFFFFFFE and 0xFFFFFFFF are left out here; counted, either would become the maximum
        // and hide the real one.
        if (e >= 0xFFFFFFFEu) continue;
        minErase = std::min(minErase, e);
        maxErase = std::max(maxErase, e);
    }
    // Adds one for each entry equal to 2 and ignores the other states; GetECCUncorrectableCount
    // must return this sum.
    for (std::uint16_t b : tables.runTimeBad) status2 += b == 2;

    // The ordinary reader by both exchanges, and the vendor reader on both of its roads.
    struct Road {
        int readerType, version;
        const char* image;
    };
    // Both cards answer from the same replay, so every road must give the same values. Only the
    // image tells them apart, which is why each road names the one to check at its end.
    for (const Road road :
         {Road{0, 2, "card.img"}, Road{0, 3, "card.img"}, Road{1, 2, "reader.img"}, Road{2, 2, "reader.img"}}) {
        const int version = road.version;
        SCOPED_TRACE("reader type " + std::to_string(road.readerType) + ", SMART version " + std::to_string(version));
        // Loaded anew for each road, after the previous pass released the library, so no setting
        // or value is carried over.
        Load();
        // The vendor roads get an empty drive name, so E: is not named to them and the device name
        // "VR" is what they have to go by.
        EXPECT_EQ(CARVISK_BIND(SetDiskName)(road.readerType == 0 ? "E:" : ""), 0);
        CARVISK_BIND(SetDeviceName)("VR");
        EXPECT_EQ(CARVISK_BIND(SetReaderType)(road.readerType), road.readerType);
        EXPECT_EQ(CARVISK_BIND(SetFuncSel)(7), 7);
        EXPECT_EQ(CARVISK_BIND(SetSmartVersion)(version), version);
        // An assertion and not an expectation: without a reading the getters below have nothing to
        // return, and the whole test ends here, later roads included.
        ASSERT_EQ(CARVISK_BIND(GetSmartInfo)(), 0) << CARVISK_BIND(GetErrorMessage)();
        EXPECT_EQ(CARVISK_BIND(GetErrorCode)(), 0u);

        EXPECT_STREQ(CARVISK_BIND(GetHWVersion)(), h.hwVersion.c_str());
        EXPECT_STREQ(CARVISK_BIND(GetFWVersion)(), h.fwVersion.c_str());
        EXPECT_EQ(CARVISK_BIND(GetPECycleCount)(), h.flashPECycle);
        EXPECT_EQ(CARVISK_BIND(GetInitialBadBlockCount)(), h.initialBadBlockCount);
        // The header's figure is multiplied by planesPerVPage here and in the spare, total erase
        // and CE counts; the leading 1u makes the product unsigned.
        EXPECT_EQ(CARVISK_BIND(GetLaterBadBlockCount)(), 1u * h.laterBadBlockCount * h.planesPerVPage);
        EXPECT_EQ(CARVISK_BIND(GetMinSpareBlockCount)(), 1u * h.spareBlockCount * h.planesPerVPage);
        EXPECT_EQ(CARVISK_BIND(GetECCCapacity)(), h.eccNumber);
        EXPECT_EQ(CARVISK_BIND(GetTotalEraseCount)(), h.totalEraseCount * h.planesPerVPage);
        // The average is rounded up, and unlike the total above it is taken before the
        // multiplication by planes. With 5180 erases over 1000 blocks, for example, (5180 + 999) /
        // 1000 gives 6, not 5.
        EXPECT_EQ(CARVISK_BIND(GetAverageEraseCount)(),
                  static_cast<int>((h.totalEraseCount + h.totalVBCountOfFlash - 1) / h.totalVBCountOfFlash));
        EXPECT_EQ(CARVISK_BIND(GetAbnormalShutdownCount)(), h.abnormalShutDownCount);
        EXPECT_EQ(CARVISK_BIND(GetPowerCycleCount)(), h.powerCycleCount);
        EXPECT_EQ(CARVISK_BIND(GetTotalCECount)(), 1u * h.totalCECount * h.planesPerVPage);
        EXPECT_EQ(CARVISK_BIND(GetTotalVBCountOfFlash)(), h.totalVBCountOfFlash);
        EXPECT_EQ(CARVISK_BIND(GetTotalPhysicalBlockCountOfFlash)(), h.totalVBCountOfFlash * h.planesPerVPage);
        // Hexadecimal literals and EXPECT_EQ make this a comparison to the last bit; a tolerance
        // would hide the difference the chosen total is there to show. The values are about
        // 1.72667 here and 98.27333 below, which together make 100.
        EXPECT_EQ(CARVISK_BIND(GetLifeMonitor)(), 0x1.ba06d3a06d3ap+0);
        EXPECT_EQ(CARVISK_BIND(GetRemainingLife)(), 0x1.8917e4b17e4b2p+6);
        EXPECT_EQ(CARVISK_BIND(GetMinEraseCountFromHeader)(), h.minEraseCnt);
        EXPECT_EQ(CARVISK_BIND(GetMaxEraseCountFromHeader)(), h.maxEraseCnt);
        EXPECT_EQ(CARVISK_BIND(GetEraseCountOffset)(), h.eraseCountOffset);
        EXPECT_EQ(CARVISK_BIND(GetHeaderVersion)(), h.headerVersion);
        EXPECT_EQ(CARVISK_BIND(GetWPStatus)(), h.wpStatus);
        // The mark is padded with zeros to 356 bytes, so the comparison also covers the tail
        // behind the written text. The known mark must not be longer than that.
        std::vector<std::uint8_t> mark(356, 0);
        std::memcpy(mark.data(), h.clientMark.data(), h.clientMark.size());
        EXPECT_EQ(std::memcmp(CARVISK_BIND(GetClientMark)(), mark.data(), mark.size()), 0);

        EXPECT_EQ(CARVISK_BIND(GetECCUncorrectableCount)(), status2);
        EXPECT_EQ(CARVISK_BIND(GetMinEraseCount)(), minErase);
        EXPECT_EQ(CARVISK_BIND(GetMaxEraseCount)(), maxErase);
        EXPECT_STREQ(CARVISK_BIND(GetFlashType)(), "BiCS3 TLC");
        EXPECT_STREQ(CARVISK_BIND(GetFlashID)(), "45 DE 94 93 76 51 ");
        // 4730 hardware with a listed flash ID, vendor 3, MP version 12.5.
        EXPECT_STREQ(CARVISK_BIND(GetMPVersion)(), "4730.3.12.5");
        EXPECT_EQ(CARVISK_BIND(GetLibraryVersion)(), "4730." + std::to_string(version) + ".0.0.220");

        const unsigned bins = CARVISK_BIND(GetQtEraseCntDataSize)();
        // GetQtEraseCntData takes no buffer size, so the caller must provide as many items as the
        // size call reported. The assertion stops a wrong count before the copy.
        ASSERT_EQ(bins, eraseBins.size());
        std::vector<_STATISTICS_ITEM> copied(bins);
        CARVISK_BIND(GetQtEraseCntData)(copied.data());
        EXPECT_EQ(Bins(copied.data(), copied.size()), eraseBins);
        // The same histogram through a pointer into the library's own data; Bins copies it at
        // once, and the caller frees nothing.
        const CarviskQuantitative* eraseHistogram = CARVISK_BIND(GetQtEraseCnt)();
        ASSERT_NE(eraseHistogram, nullptr);
        EXPECT_EQ(Bins(eraseHistogram->items, eraseHistogram->itemCount), eraseBins);
        EXPECT_EQ(eraseHistogram->entryCount, h.totalVBCountWithHash);
        EXPECT_EQ(eraseHistogram->unit, h.planesPerVPage);
        const CarviskQuantitative* readHistogram = CARVISK_BIND(GetQtReadCnt)();
        ASSERT_NE(readHistogram, nullptr);
        EXPECT_EQ(Bins(readHistogram->items, readHistogram->itemCount), readBins);

        unsigned char reg[16] = {};
        EXPECT_EQ(CARVISK_BIND(GetSD_CID)(reg, sizeof reg), 16);
        EXPECT_EQ(std::memcmp(reg, h.cid.data(), 16), 0);
        EXPECT_EQ(CARVISK_BIND(GetSD_CSD)(reg, sizeof reg), 16);
        EXPECT_EQ(std::memcmp(reg, h.csd.data(), 16), 0);
        // One byte too few for the 16-byte register: the call returns 0 instead of the number of
        // bytes copied.
        EXPECT_EQ(CARVISK_BIND(GetSD_CSD)(reg, 15), 0);
        EXPECT_EQ(CARVISK_BIND(GetSD_SCR)(reg, 8), 8);
        EXPECT_EQ(std::memcmp(reg, h.scr.data(), 8), 0);

        // The first eight CID bytes as text; c_str ends the expected text at the first zero byte,
        // as the C string does.
        EXPECT_STREQ(CARVISK_BIND(GetCustomizedID_CID)(), std::string(h.cid.begin(), h.cid.begin() + 8).c_str());
        EXPECT_STREQ(CARVISK_BIND(GetManufactureName_CID)(), "Kaldorin");
        EXPECT_EQ(CARVISK_BIND(GetProductRevision_CID)(), h.cid[8]);
        // CID bytes 9 to 12 with the highest byte first: 12 34 56 78 would give 0x12345678. The
        // first byte is widened to unsigned before the shift, since a value of 0x80 or more would
        // reach the sign bit of an int.
        EXPECT_EQ(CARVISK_BIND(GetSerialNumber_CID)(),
                  (std::uint32_t{h.cid[9]} << 24) | (h.cid[10] << 16) | (h.cid[11] << 8) | h.cid[12]);
        // The year is the low half of byte 13 with the high half of byte 14, counted from 2000:
        // 0x15 is 21. The low half of byte 14 is the month, 3.
        EXPECT_STREQ(CARVISK_BIND(GetManufacturingDate_CID)(), "March 2021");  // CID bytes 13, 14: 0x01, 0x53

        // A second reading in the same load closes the first handle and gives the same card.
        ASSERT_EQ(CARVISK_BIND(GetSmartInfo)(), 0) << CARVISK_BIND(GetErrorMessage)();
        EXPECT_STREQ(CARVISK_BIND(GetFlashID)(), "45 DE 94 93 76 51 ");
        CARVISK_BIND(CloseDeviceHandle)();
        CARVISK_BIND(FreeDeviceHandle)();
        // The image is read only after the library is gone, so the check sees what is left on the
        // card once everything is closed.
        library_.reset();
        EXPECT_EQ(CardSectorZero(road.image), SectorZeroPattern());
    }
}

// Both exchanges must refuse the card with the same code and text, and leave no value behind: the
// total is 0 and the histogram pointer is null.
TEST_F(CApi, ForeignCardFailsAndKeepsItsSectorZero) {
    // Written once for both passes, so the second one starts from the sector the first one left.
    WriteWorld(R"("foreign": true)");
    for (int version : {2, 3}) {
        SCOPED_TRACE(version);
        Load();
        CARVISK_BIND(SetDiskName)("E:");
        CARVISK_BIND(SetSmartVersion)(version);
        EXPECT_EQ(CARVISK_BIND(GetSmartInfo)(), 1);
        EXPECT_EQ(CARVISK_BIND(GetErrorCode)(), 0x3000u);
        EXPECT_STREQ(CARVISK_BIND(GetErrorMessage)(), "Incorrect S.M.A.R.T contents.");
        EXPECT_EQ(CARVISK_BIND(GetTotalEraseCount)(), 0u);
        EXPECT_EQ(CARVISK_BIND(GetQtEraseCnt)(), nullptr);
        // Unloaded with the drive still open, as the desktop tool does.
        library_.reset();
        EXPECT_EQ(CardSectorZero(), SectorZeroPattern());
    }
}

}  // namespace
}  // namespace carvisk::test
