/*
 * Checks one card reading from start to end: CSmartThread opens a library through a LibraryLoader,
 * calls its exports and keeps either the values or an error. The first half gives it fake exports
 * that share one global state, which a test fills before Execute and inspects afterwards for the
 * calls made. The second half loads the real library from the program's folder and chooses a
 * simulated world through an environment variable. In both, Execute has finished when it returns,
 * and a failed reading leaves its values empty.
 */
#include "tool/core/smart_thread.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "carvisk.h"
#include "tool/presentation/result_texts.h"
#include "tool_test_support.h"

namespace carvisk::tool {
namespace {

// ---- A library stand-in: the exports are functions of this file, their results set per test ----

struct FakeState {
    // Holds the setters and GetSmartInfo in the order they were called. The value getters do not
    // record themselves, so their order is free.
    std::vector<std::string> calls;
    // This and the -1 values below are start values the tests never expect, so a setter that was
    // not called cannot pass for one called with 0.
    std::string diskName = "?";
    int funcSel = -1;
    int readerType = -1;
    int smartVersion = -1;
    unsigned int smartInfoResult = 0;
    unsigned int initialBad = 0;
    unsigned int laterBad = 0;
    unsigned int ecc = 0;
    double lifeMonitor = 0.0;
    std::string errorMessage;
    // The order in an item is upper limit, lower limit, count: the second bin runs from 11 to 20
    // and holds 3.
    _STATISTICS_ITEM bins[2] = {{10, 0, 7}, {20, 11, 3}};
    // items points into the same object. After a copy it still points to the bins of the source,
    // so FakeHistogram sets it again before handing the histogram out.
    CarviskQuantitative histogram{bins, 2, nullptr, nullptr, 0, 1, 0};
};
// The exports are plain functions with no context argument, so their state has to be global. Tests
// reset it before use.
FakeState fake;

int CARVISK_CALL FakeSetDiskName(const char* name) {
    fake.calls.push_back("SetDiskName");
    fake.diskName = name;
    return 0;
}
void CARVISK_CALL FakeSetDeviceName(const char*) { fake.calls.push_back("SetDeviceName"); }
int CARVISK_CALL FakeSetReaderType(int type) {
    fake.calls.push_back("SetReaderType");
    fake.readerType = type;
    return type;
}
int CARVISK_CALL FakeSetFuncSel(int sel) {
    fake.calls.push_back("SetFuncSel");
    fake.funcSel = sel;
    return sel;
}
unsigned char CARVISK_CALL FakeSetSmartVersion(int version) {
    fake.calls.push_back("SetSmartVersion");
    fake.smartVersion = version;
    return static_cast<unsigned char>(version);
}
unsigned int FakeGetSmartInfo() {
    fake.calls.push_back("GetSmartInfo");
    return fake.smartInfoResult;
}
// The pointer stays valid only until errorMessage changes or fake is reset, so a test sets the
// message before the reading and leaves it alone until Execute is done.
const char* FakeGetErrorMessage() { return fake.errorMessage.c_str(); }
const char* FakeGetMPVersion() { return "4730.7.1.9"; }
const char* FakeGetFlashType() { return "BiCS4 TLC pSLC"; }
// Above 2^31, so a reading that went through a signed 32-bit value would come out negative.
unsigned int FakeAbnormal() { return 3000000000u; }
unsigned int FakePowerCycles() { return 418; }
unsigned int FakeInitialBad() { return fake.initialBad; }
unsigned int FakeLaterBad() { return fake.laterBad; }
unsigned int FakeTotalErase() { return 533120; }
int FakeAverageErase() { return 140; }
double FakeLifeMonitor() { return fake.lifeMonitor; }
unsigned int FakePhysicalBlocks() { return 7616; }
unsigned int FakeEcc() { return fake.ecc; }
unsigned int FakePeCycles() { return 10000; }
unsigned int FakeMaxErase() { return 201; }
unsigned int FakeMinErase() { return 96; }
unsigned int FakeSpares() { return 192; }
const CarviskQuantitative* FakeHistogram() {
    // Resetting fake assigns from a temporary, and the copied pointer would lead to bins that are
    // gone.
    fake.histogram.items = fake.bins;
    return &fake.histogram;
}

// The reading looks exports up by name, so a test makes one missing by erasing its entry. The map
// is built anew on each call, and erasing from one copy leaves other tests alone.
std::map<std::string, void*> AllExports() {
    // Turns each function pointer into the untyped address a symbol lookup gives. The caller has
    // to cast it back to the exact type, as nothing checks the signature here.
    auto p = [](auto f) { return reinterpret_cast<void*>(f); };
    return {
        {"SetDiskName", p(&FakeSetDiskName)},
        {"SetDeviceName", p(&FakeSetDeviceName)},
        {"SetReaderType", p(&FakeSetReaderType)},
        {"SetFuncSel", p(&FakeSetFuncSel)},
        {"SetSmartVersion", p(&FakeSetSmartVersion)},
        {"GetSmartInfo", p(&FakeGetSmartInfo)},
        {"GetErrorMessage", p(&FakeGetErrorMessage)},
        {"GetMPVersion", p(&FakeGetMPVersion)},
        {"GetFlashType", p(&FakeGetFlashType)},
        {"GetAbnormalShutdownCount", p(&FakeAbnormal)},
        {"GetPowerCycleCount", p(&FakePowerCycles)},
        {"GetInitialBadBlockCount", p(&FakeInitialBad)},
        {"GetLaterBadBlockCount", p(&FakeLaterBad)},
        {"GetTotalEraseCount", p(&FakeTotalErase)},
        {"GetAverageEraseCount", p(&FakeAverageErase)},
        {"GetLifeMonitor", p(&FakeLifeMonitor)},
        {"GetTotalPhysicalBlockCountOfFlash", p(&FakePhysicalBlocks)},
        {"GetECCCapacity", p(&FakeEcc)},
        {"GetPECycleCount", p(&FakePeCycles)},
        {"GetMaxEraseCount", p(&FakeMaxErase)},
        {"GetMinEraseCount", p(&FakeMinErase)},
        {"GetMinSpareBlockCount", p(&FakeSpares)},
        {"GetQtEraseCnt", p(&FakeHistogram)},
    };
}

class FakeLibraryReading : public ::testing::Test {
protected:
    void SetUp() override { fake = FakeState(); }

    LibraryLoader Loader(std::map<std::string, void*> exports) {
        LibraryLoader loader;
        loader.fileName = L"Carvisk.dll";
        // The exports are captured by value, so the loader can outlive the map it was made from,
        // and each open gives a new library object.
        loader.open = [exports] { return std::make_unique<test::FakeLibrary>(exports); };
        return loader;
    }

    static CDriveInfo Drive() { return CDriveInfo(L"E:"); }
};

TEST_F(FakeLibraryReading, CallsInOrderAndKeepsOnlyTheLowBitsOfNarrowResults) {
    // 65537 is 0x10001, and without its upper 16 bits 1 is left. In the same way 0x1C8, which is
    // 456, loses its 0x100 and leaves 0xC8, which is 200.
    fake.initialBad = 65537;  // kept as 1
    fake.laterBad = 0x10000 + 15;
    fake.ecc = 0x1C8;  // kept as 200
    fake.lifeMonitor = 0.031;
    CSmartThread reading(Drive(), 5, Loader(AllExports()));
    reading.Execute();

    // Stops here on a failure, as the values below would all be empty; the message then tells why.
    ASSERT_TRUE(reading.Succeeded()) << platform::Utf16ToSystemText(reading.LastError().Message());
    // The drive and the modes must be set before GetSmartInfo, which does the reading. A setter
    // called after it could no longer affect the result.
    const std::vector<std::string> order = {"SetDiskName", "SetDeviceName",   "SetReaderType",
                                            "SetFuncSel",  "SetSmartVersion", "GetSmartInfo"};
    EXPECT_EQ(fake.calls, order);
    EXPECT_EQ(fake.diskName, "E:");
    EXPECT_EQ(fake.readerType, 0);
    EXPECT_EQ(fake.funcSel, 5);
    EXPECT_EQ(fake.smartVersion, 2);
    EXPECT_EQ(reading.InitialBadBlockCount(), 1);
    EXPECT_EQ(reading.LaterBadBlockCount(), 15);
    EXPECT_EQ(reading.EccCapacity(), 200);
    EXPECT_EQ(reading.AbnormalShutdownCount(), 3000000000u);
    EXPECT_EQ(reading.MpVersion(), L"4730.7.1.9");
    EXPECT_EQ(reading.FlashType(), L"BiCS4 TLC pSLC");
    // Compared exactly: the double must pass through without rounding, which is left to the result
    // texts.
    EXPECT_EQ(reading.LifeMonitor(), 0.031);
    EXPECT_EQ(reading.TotalPhysicalBlockCount(), 7616u);
    EXPECT_EQ(reading.MaxEraseCount(), 201u);
    EXPECT_EQ(reading.Values().minEraseCount, 96u);
    EXPECT_EQ(reading.Values().minSpareBlockCount, 192u);
    ASSERT_EQ(reading.EraseHistogram().size(), 2u);
    EXPECT_EQ(reading.EraseHistogram()[1].lower, 11u);
    EXPECT_EQ(reading.EraseHistogram()[1].upper, 20u);
    EXPECT_EQ(reading.EraseHistogram()[1].count, 3u);
    EXPECT_TRUE(reading.ReadHistogram().empty());  // not exported by this stand-in: optional
}

TEST_F(FakeLibraryReading, RawDataSelectionIsTheOnlyDifference) {
    CSmartThread reading(Drive(), 7, Loader(AllExports()));
    reading.Execute();
    EXPECT_TRUE(reading.Succeeded());
    EXPECT_EQ(fake.funcSel, 7);
}

// One way to fail and the message it must give. A case has either a bad result or a missing
// export, so its message has one cause.
struct FailureCase {
    const char* what;
    unsigned int smartInfoResult;
    const char* missingExport;  // null: all present
    const wchar_t* message;
};

TEST_F(FakeLibraryReading, FailuresAreCodeMinusOneAndNeverASuccess) {
    // 0x101 has the low byte 1 and so counts as the plain failure 1, whose message comes from the
    // library. For 2 and for a missing export the tool writes its own message, even though the
    // library has one ready.
    const FailureCase cases[] = {
        {"library reports failure", 1, nullptr, L"Drive not found, please detect again! \\\\.\\E:"},
        {"only the low 8 bits count", 0x101, nullptr, L"Drive not found, please detect again! \\\\.\\E:"},
        {"unknown result", 2, nullptr, L"The library answered the reading with the unknown result 2."},
        {"missing export", 0, "GetFlashType", L"Load Carvisk.dll have failed \nExport GetFlashType is missing."},
    };
    for (const FailureCase& c : cases) {
        // SetUp runs once for the test, not for each case, so the state is reset here.
        fake = FakeState();
        fake.smartInfoResult = c.smartInfoResult;
        fake.errorMessage = "Drive not found, please detect again! \\\\.\\E:";
        auto exports = AllExports();
        if (c.missingExport != nullptr) exports.erase(c.missingExport);
        CSmartThread reading(Drive(), 5, Loader(exports));
        reading.Execute();
        EXPECT_FALSE(reading.Succeeded()) << c.what;
        EXPECT_EQ(reading.LastError().Code(), -1) << c.what;
        EXPECT_EQ(reading.LastError().SubCode(), -1) << c.what;
        EXPECT_EQ(reading.LastError().Message(), c.message) << c.what;
        // The fakes would answer with a flash type and 418 power cycles, so empty values show that
        // a failed reading keeps nothing.
        EXPECT_EQ(reading.FlashType(), L"") << c.what;
        EXPECT_EQ(reading.PowerCycleCount(), 0u) << c.what;
    }
}

TEST_F(FakeLibraryReading, ALibraryThatDoesNotLoadGivesTheLoadMessage) {
    // Here the library itself is missing, so the message ends after the load text, with no line
    // that names an export.
    LibraryLoader loader{L"Carvisk.dll", [] { return std::unique_ptr<platform::DynamicLibrary>(); }};
    CSmartThread reading(Drive(), 5, loader);
    reading.Execute();
    EXPECT_EQ(reading.LastError().Code(), -1);
    EXPECT_EQ(reading.LastError().SubCode(), -1);
    EXPECT_EQ(reading.LastError().Message(), L"Load Carvisk.dll have failed \n");
}

// ---- The real library, loaded by file name from the program's folder, on the simulated worlds ----

class RealLibraryReading : public ::testing::Test {
protected:
    static LibraryLoader Loader() {
        LibraryLoader loader = SystemLibraryLoader(platform::ExecutableFolder());
        // An EXPECT, because an ASSERT can only stand in a function that returns void.
        EXPECT_EQ(loader.fileName, platform::SystemTextToUtf16(CARVISK_LIBRARY_FILE));
        return loader;
    }
};

#ifdef _WIN32
// The library beside this test program is never loaded for another program folder: the loader asks
// for the full path in the folder it was given, not for a plain name the search order resolves.
TEST_F(RealLibraryReading, TheLibraryComesOnlyFromTheProgramFolderItWasGiven) {
    // Shows first that the library does load from the right folder. Otherwise the null below could
    // just mean that there is no library at all.
    ASSERT_NE(Loader().open(), nullptr);
    const std::wstring elsewhere = platform::ExecutableFolder() + L"\\no-library-here";
    EXPECT_EQ(SystemLibraryLoader(elsewhere).open(), nullptr);
}
#endif

TEST_F(RealLibraryReading, TheHealthyDemoCardFillsEveryValue) {
    // Set before the reading starts, and it stays set in the process afterwards, so each test on
    // the real library names its own world.
    test::SetEnvironment("CARVISK_SIM", test::DemoWorldPath());
    CSmartThread reading(CDriveInfo(L"E:"), 5, Loader());
    reading.Execute();
    ASSERT_TRUE(reading.Succeeded()) << platform::Utf16ToSystemText(reading.LastError().Message());

    // Filled getter by getter, so a getter that returns the wrong field shows up in the checked
    // rows below.
    ResultValues v;
    v.flashType = reading.FlashType();
    v.mpVersion = reading.MpVersion();
    v.lifeMonitor = reading.LifeMonitor();
    v.totalPhysicalBlockCount = reading.TotalPhysicalBlockCount();
    v.initialBadBlockCount = reading.InitialBadBlockCount();
    v.laterBadBlockCount = reading.LaterBadBlockCount();
    v.eccCapacity = reading.EccCapacity();
    v.powerCycleCount = reading.PowerCycleCount();
    v.abnormalShutdownCount = reading.AbnormalShutdownCount();
    v.averageEraseCount = reading.AverageEraseCount();
    v.maxEraseCount = reading.MaxEraseCount();
    v.totalEraseCount = reading.TotalEraseCount();
    v.peCycleCount = reading.PeCycleCount();
    const ResultTexts t = MakeResultTexts(v);
    EXPECT_EQ(TextOf(t, ResultRow::FlashType), L"BiCS4 TLC");
    EXPECT_EQ(reading.MpVersion(), L"4730.3.2.10");
    // The row drops the model number: 4730.3.2.10 becomes 3.2.10, while MpVersion keeps the whole
    // text.
    EXPECT_EQ(TextOf(t, ResultRow::FwVersion), L"3.2.10");
    EXPECT_EQ(TextOf(t, ResultRow::MakerInformation), L"");
    EXPECT_EQ(TextOf(t, ResultRow::FwEccBit), L"120");
    EXPECT_EQ(TextOf(t, ResultRow::TotalPowerOnCount), L"418");
    EXPECT_EQ(TextOf(t, ResultRow::AbnormalPowerOnCount), L"2");
    EXPECT_EQ(TextOf(t, ResultRow::EraseCountEraseEndurance), L"10000");
    EXPECT_EQ(TextOf(t, ResultRow::EarlyBad), L"9");
    EXPECT_EQ(TextOf(t, ResultRow::LaterBad), L"0");
    // This row is the sum of the two above it: 9 early and 0 later bad blocks make 9.
    EXPECT_EQ(TextOf(t, ResultRow::ScanBadBlock), L"9");
    EXPECT_FALSE(reading.EraseHistogram().empty());
}

TEST_F(RealLibraryReading, AForeignCardFailsWithTheLibrarysMessage) {
    test::SetEnvironment("CARVISK_SIM", test::DetectionWorldPath());
    CSmartThread reading(CDriveInfo(L"G:"), 5, Loader());
    reading.Execute();
    // A card the library refuses gives the same code pair as a library that does not load; only
    // the message tells them apart.
    EXPECT_EQ(reading.LastError().Code(), -1);
    EXPECT_EQ(reading.LastError().SubCode(), -1);
    EXPECT_EQ(reading.LastError().Message(), L"Incorrect S.M.A.R.T contents.");
    EXPECT_EQ(reading.FlashType(), L"");
}

}  // namespace
}  // namespace carvisk::tool
