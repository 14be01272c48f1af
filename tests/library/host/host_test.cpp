// Drives the shared library the way a host program does: load it by file name from the program's
// folder, bind the exports by name, call them. Every test loads a fresh copy of the library state.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "carvisk.h"
#include "platform/platform.h"
#include "support/config_files.h"
#include "tests/support/host_library_test.h"
#include "tests/support/process_environment.h"

namespace carvisk {
namespace {

namespace fs = std::filesystem;

// The test program is itself the host, so the folder of its executable is where the library looks
// for `config`.
fs::path HostFolder() { return fs::path(platform::Utf16ToSystemText(platform::ExecutableFolder())); }

// SetUp does not load the library. Each test calls Load itself, after putting its files in place,
// because the configuration is read during the load.
class LoadedLibrary : public test::HostLibraryTest {
protected:
    // A host without its own config would load the system-wide one of a machine where carvisk is
    // installed: the test's host has none.
    void SetUp() override {
        fs::remove(HostFolder() / "config");
        test::WithoutSystemConfig();
    }
    // A config left in the program's folder would be picked up by the next test's load. SetUp
    // deletes it as well, which covers a run that ended before reaching this point.
    void TearDown() override {
        library_.reset();
        fs::remove(HostFolder() / "config");
    }
};

TEST_F(LoadedLibrary, EveryInterfaceNameBinds) {
    Load();
    std::ifstream list(std::string(CARVISK_TEST_DATA_DIR) + "/exports.txt");
    std::vector<std::string> names;
    for (std::string name; std::getline(list, name);) {
        // A list saved with CRLF line ends keeps the '\r' when read on Linux, and no export would
        // be found under such a name.
        if (!name.empty() && name.back() == '\r') name.pop_back();
        if (!name.empty()) names.push_back(name);
    }
    // Must stop the test here: if the list could not be opened, names is empty and the loop below
    // would pass without checking anything.
    ASSERT_EQ(names.size(), 55u);  // 52 of carvisk.h, 3 of carvisk_health.h
    for (const std::string& name : names) EXPECT_NE(library_->Symbol(name.c_str()), nullptr) << name;
}

TEST_F(LoadedLibrary, WithoutConfigTheLibraryLoadsAndKeepsTheError) {
    Load();
    auto getErrorCode = CARVISK_BIND(GetErrorCode);
    auto getErrorMessage = CARVISK_BIND(GetErrorMessage);
    EXPECT_EQ(getErrorCode() & 0xFFFFFFFFull, 0x4000ull);
    EXPECT_STREQ(getErrorMessage(), "config file not exist.");

    // Results of every width cross the interface intact before any acquisition.
    EXPECT_EQ(CARVISK_BIND(GetTotalEraseCount)(), 0u);
    EXPECT_EQ(CARVISK_BIND(GetInitialBadBlockCount)(), 0);
    EXPECT_EQ(CARVISK_BIND(GetECCCapacity)(), 0);
    EXPECT_EQ(CARVISK_BIND(GetAverageEraseCount)(), 0);
    EXPECT_EQ(CARVISK_BIND(GetLifeMonitor)(), 0.0);
    EXPECT_EQ(CARVISK_BIND(GetRemainingLife)(), 100.0);
    EXPECT_STREQ(CARVISK_BIND(GetManufactureName_CID)(), "UnKnow");
    EXPECT_STREQ(CARVISK_BIND(GetManufacturingDate_CID)(), "month = 0 2000");
    EXPECT_STREQ(CARVISK_BIND(GetLibraryVersion)(), "4730.2.0.0.220");
    EXPECT_STREQ(CARVISK_BIND(GetMPVersion)(), "4710.0.0.0");
    // Before any acquisition the data pointers are null and the matching size is 0, so a host has
    // to test for null before it reads.
    EXPECT_EQ(CARVISK_BIND(GetQtEraseCnt)(), nullptr);
    EXPECT_EQ(CARVISK_BIND(GetQtReadCnt)(), nullptr);
    EXPECT_EQ(CARVISK_BIND(GetQtEraseCntDataSize)(), 0u);
    unsigned char buffer[16] = {};
    // With no card read, the register getters report -1, whether they are given a real buffer or,
    // as in the next call, null with length 0.
    EXPECT_EQ(CARVISK_BIND(GetSD_CID)(buffer, sizeof buffer), -1);
    EXPECT_EQ(CARVISK_BIND(GetSD_SCR)(nullptr, 0), -1);
}

TEST_F(LoadedLibrary, SettersTakeTheLowBitsAndNullPointers) {
    Load();
    EXPECT_EQ(CARVISK_BIND(SetDiskName)(nullptr), 0);
    EXPECT_EQ(CARVISK_BIND(SetDiskName)("E:"), 0);
    // These four calls have no result to compare. The test asks only that they return, with null
    // arguments and with no device ever opened.
    CARVISK_BIND(SetDeviceName)(nullptr);
    CARVISK_BIND(GetQtEraseCntData)(nullptr);
    CARVISK_BIND(CloseDeviceHandle)();
    CARVISK_BIND(FreeDeviceHandle)();
    // The reader type and the function selection keep 16 bits: 0x10001 becomes 1 and 0x12345
    // becomes 0x2345. The SMART version keeps only 8, since 0x103 becomes 3 and not 259.
    EXPECT_EQ(CARVISK_BIND(SetReaderType)(0x10001), 1);
    EXPECT_EQ(CARVISK_BIND(SetFuncSel)(0x12345), 0x2345);
    EXPECT_EQ(CARVISK_BIND(SetSmartVersion)(0x103), 3);
    // The third setter's value shows up as the second number of the version text, so the cut value
    // is what was stored, not just what was returned.
    EXPECT_STREQ(CARVISK_BIND(GetLibraryVersion)(), "4730.3.0.0.220");
}

TEST_F(LoadedLibrary, GetSmartInfoRejectsAnOldSmartVersion) {
    Load();
    // Version 1 lies below the initial 2. No disk or device name has been set, yet the call ends
    // with the version's own error code and message.
    CARVISK_BIND(SetSmartVersion)(1);
    EXPECT_EQ(CARVISK_BIND(GetSmartInfo)(), 1);
    EXPECT_EQ(CARVISK_BIND(GetErrorCode)(), 0x3002ull);
    EXPECT_STREQ(CARVISK_BIND(GetErrorMessage)(), "Unsupported SMART Version");
}

TEST_F(LoadedLibrary, ConfigBesideTheHostIsReadAtLoad) {
    // Has to be written before Load, since nothing later in this test asks the library to read it.
    test::WriteScrambledConfig(HostFolder() / "config",
                               L"[Authorization]\r\nVendor ID=7;\r\n[Version]\r\nSMART Version Support=3;\r\n");
    Load();
    // All bits set is the value while no error has been recorded, and a good load leaves it that
    // way.
    EXPECT_EQ(CARVISK_BIND(GetErrorCode)(), 0xFFFFFFFFFFFFFFFFull);
    EXPECT_STREQ(CARVISK_BIND(GetLibraryVersion)(), "4730.3.0.0.220");
    EXPECT_STREQ(CARVISK_BIND(GetMPVersion)(), "4710.7.0.0");

#ifdef _WIN32
    // The entry routine runs on thread notifications too, applying the configuration again.
    CARVISK_BIND(SetSmartVersion)(2);
    // Starting and ending an empty thread is enough to cause the notifications. The 2 set above is
    // then overwritten by the 3 from the file, so on Windows a setter's value lasts only until the
    // next such notification.
    std::thread([] {}).join();
    EXPECT_STREQ(CARVISK_BIND(GetLibraryVersion)(), "4730.3.0.0.220");
#endif
}

TEST_F(LoadedLibrary, SetConfigPath) {
    test::TempFolder folder;
    test::WriteScrambledConfig(folder / "partner.cfg",
                               L"[Authorization]\r\nVendor ID=3;\r\n[Version]\r\nExternel SDK Name=Partner 1.0;\r\n"
                               L"Use Externel SDK Name=1;\r\n");
    Load();
    auto setConfigPath = CARVISK_BIND(SetConfigPath);
    auto getLibraryVersion = CARVISK_BIND(GetLibraryVersion);
    auto getErrorCode = CARVISK_BIND(GetErrorCode);
    // The file lies outside the host's folder and is found by its full path. The result is 0 on
    // success and 1 on failure, with the reason left in the error code.
    EXPECT_EQ(setConfigPath(test::NarrowPath(folder / "partner.cfg").c_str()), 0);
    // The external name replaces the whole built-in text because the file also sets the use flag
    // to 1.
    EXPECT_STREQ(getLibraryVersion(), "Partner 1.0");

    EXPECT_EQ(setConfigPath(test::NarrowPath(folder / "absent.cfg").c_str()), 1);
    EXPECT_EQ(getErrorCode(), 0x4000ull);
    // A failed load leaves the settings of the last good one in force, so the partner's name is
    // still reported.
    EXPECT_STREQ(getLibraryVersion(), "Partner 1.0");
    // Null means the default file beside the host, which is absent here.
    EXPECT_EQ(setConfigPath(nullptr), 1);
    EXPECT_EQ(getErrorCode(), 0x4000ull);
}

TEST_F(LoadedLibrary, EveryLoadStartsFromTheInitialState) {
    Load();
    CARVISK_BIND(SetSmartVersion)(9);
    // The first library must be let go before the second Load. If its state lived on, the text
    // below would read "4730.9.0.0.220".
    library_.reset();
    Load();
    EXPECT_STREQ(CARVISK_BIND(GetLibraryVersion)(), "4730.2.0.0.220");
}

}  // namespace
}  // namespace carvisk
