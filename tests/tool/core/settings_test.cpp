/*
 * Checks how the tool finds and reads its settings: the scrambled config file, the plain UI
 * settings file, and the choice of folders for settings, state and reports. The fixture gives each
 * test its own folder, writes the files there as UTF-16 with a mark and loads them through the
 * native backend. A bad config raises a CError with a code for each cause, while a bad UI file
 * only leads to defaults. Folder choice is tested as a pure function on a table of cases, folder
 * creation on the real file system.
 */
#include "tool/core/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "carvisk/protocol_constants.h"
#include "common/error.h"
#include "common/scramble.h"
#include "platform/platform.h"
#include "tests/common/scratch_folder.h"
#include "tests/support/process_environment.h"
#include "tool/core/tool_folders.h"

namespace carvisk::tool {
namespace {

// googletest makes a new fixture object for each test, so no config or UI file is carried over
// from one test to the next.
class SettingsFiles : public ::testing::Test {
protected:
    void SetUp() override {
        carvisk::test::WithoutSystemConfig();
        const std::wstring path = scratch_.Path("x");
        // Drops the last two characters, the separator and the x. The folder must have no
        // separator at its end, because WriteConfig puts one in front of the file name.
        folder_ = path.substr(0, path.size() - 2);
    }
    // The text is taken by value because ScrambleText changes it in place. Scrambling comes before
    // writing, so the mark at the start of the file stays readable.
    void WriteConfig(std::wstring text) {
        ScrambleText(text, protocol::kScrambleSeed);
        WriteUtf16FileWithMark(backend_->Files(), folder_ + platform::PathSeparator() + L"config", text);
    }
    // Unlike the config, this file is not scrambled.
    void WriteUi(const std::wstring& text) {
        WriteUtf16FileWithMark(backend_->Files(), UiSettings::PathIn(folder_), text);
    }
    std::wstring ReadUi() { return ReadUtf16File(backend_->Files(), UiSettings::PathIn(folder_)); }
    // Gives 0 when the config loads. An exception other than CError is not caught and fails the
    // test.
    std::int32_t ConfigErrorCode() {
        try {
            ToolConfig::Load(backend_->Files(), folder_);
        } catch (const CError& e) {
            return e.Code();
        }
        return 0;
    }

    testing::ScratchFolder scratch_;
    std::unique_ptr<platform::Backend> backend_ = platform::MakeNativeBackend();
    std::wstring folder_;
};

// The configuration the build scrambles from the demo's: the windows' captions and the report's App
// Name have a name to show, and a reading asks for the read counts, so the details show their chart.
TEST_F(SettingsFiles, DemoConfigNamesTheToolAndTurnsRawDataOn) {
    // Reads from the folder of the test program, not from folder_, so the scrambled demo config
    // must lie beside the executable.
    const ToolConfig config = ToolConfig::Load(backend_->Files(), platform::ExecutableFolder());
    EXPECT_FALSE(config.versionName.empty());
    EXPECT_TRUE(config.rawDataEnabled);
}

TEST_F(SettingsFiles, ConfigGivesRawDataAndCaption) {
    // The parser has to accept spaces around the equals sign, a hexadecimal number and the
    // semicolon that ends a value, which is not part of the version name.
    WriteConfig(
        L"[Authorization]\r\nVendor ID = 3;\r\n[Version]\r\nRaw Data En = 0x1;\r\nVersion Name = Tessaly 1.0;\r\n");
    const ToolConfig config = ToolConfig::Load(backend_->Files(), folder_);
    EXPECT_TRUE(config.rawDataEnabled);
    // Raw data turns the function selection from 5 into 7; the next test has the 5.
    EXPECT_EQ(config.FuncSel(), 7);
    EXPECT_EQ(config.versionName, L"Tessaly 1.0");
    EXPECT_EQ(ToolConfig::ReadVersionName(backend_->Files(), folder_), L"Tessaly 1.0");
}

TEST_F(SettingsFiles, ConfigDefaultsWhenOptionalKeysAreMissingOrWrong) {
    // Raw Data En is optional, so a word in place of a number counts as off. The same mistake in
    // Vendor ID stops the load.
    WriteConfig(L"[Authorization]\r\nVendor ID = 3;\r\n[Version]\r\nRaw Data En = yes;\r\n");
    const ToolConfig config = ToolConfig::Load(backend_->Files(), folder_);
    EXPECT_FALSE(config.rawDataEnabled);
    EXPECT_EQ(config.FuncSel(), 5);
    EXPECT_EQ(config.versionName, L"");
}

TEST_F(SettingsFiles, ConfigWithoutAnIntegerVendorIdEndsTheStart) {
    // Has to come first, while the folder is still empty. Each WriteConfig below replaces the file
    // before it, so each code has just one cause.
    EXPECT_EQ(ConfigErrorCode(), 0x4000);  // no file
    WriteConfig(L"[Version]\r\nVersion Name = x;\r\n");
    EXPECT_EQ(ConfigErrorCode(), 0x5001);  // no section
    WriteConfig(L"[Authorization]\r\nVendor = 3;\r\n");
    EXPECT_EQ(ConfigErrorCode(), 0x5002);  // no key
    WriteConfig(L"[Authorization]\r\nVendor ID = three;\r\n");
    EXPECT_EQ(ConfigErrorCode(), 0x5003);  // not an integer
    // On a config that Load refuses, the caption is simply empty and no exception leaves the call.
    EXPECT_EQ(ToolConfig::ReadVersionName(backend_->Files(), folder_), L"");
}

TEST_F(SettingsFiles, UiDefaultsWithoutAFileAndANewFileInKeyOrder) {
    UiSettings settings = UiSettings::Load(backend_->Files(), folder_);
    EXPECT_EQ(settings.decimalDisplay, 0);
    EXPECT_EQ(settings.selectedIndex, 0);
    EXPECT_EQ(settings.health.criticalBelow, 10.0);
    EXPECT_EQ(settings.health.wornBelow, 50.0);
    settings.selectedIndex = 2;
    settings.Save(backend_->Files(), folder_);
    // Save writes all four keys, even those left at their defaults, sorted by name, with an empty
    // line closing the section.
    EXPECT_EQ(ReadUi(), L"[Common]\r\nDecimal 1 Display=0;\r\nReader Type=0;\r\nTag=0;\r\nSelected Index=2;\r\n\r\n");
}

TEST_F(SettingsFiles, UiKeepsOtherKeysAndSectionsAndReadsThresholds) {
    // Sections and keys are out of order here, Reader Type is missing, and Theme and the Window
    // section are not the tool's own.
    WriteUi(
        L"[Health]\r\nCritical Below=20;\r\nWorn Below=60;\r\n[Common]\r\nTag=7;\r\nSelected Index=3;\r\n"
        L"Decimal 1 Display=5;\r\nTheme=dark;\r\n[Window]\r\nX=10;\r\n");
    UiSettings settings = UiSettings::Load(backend_->Files(), folder_);
    EXPECT_EQ(settings.selectedIndex, 3);
    EXPECT_EQ(settings.decimalDisplay, 5);
    EXPECT_EQ(settings.health.criticalBelow, 20.0);
    EXPECT_EQ(settings.health.wornBelow, 60.0);
    settings.selectedIndex = -1;
    // Save merges into the file that is there. The loaded 5 is written as 1, Tag goes from 7 to 0
    // and Reader Type is added, while Theme, Health and Window keep their values. Sections and
    // keys come out sorted.
    settings.Save(backend_->Files(), folder_);
    EXPECT_EQ(
        ReadUi(),
        L"[Common]\r\nDecimal 1 Display=1;\r\nReader Type=0;\r\nTag=0;\r\nSelected Index=-1;\r\nTheme=dark;\r\n\r\n"
        L"[Health]\r\nCritical Below=20;\r\nWorn Below=60;\r\n\r\n[Window]\r\nX=10;\r\n\r\n");
}

TEST_F(SettingsFiles, UnreadableUiFileGivesDefaultsAndIsReplaced) {
    // The section name has no closing bracket, so the whole file is given up: the index 3 on its
    // second line is not rescued, and Save starts from an empty file.
    WriteUi(L"[Common\r\nSelected Index=3;\r\n");
    UiSettings settings = UiSettings::Load(backend_->Files(), folder_);
    EXPECT_EQ(settings.selectedIndex, 0);
    settings.Save(backend_->Files(), folder_);
    EXPECT_EQ(ReadUi(), L"[Common]\r\nDecimal 1 Display=0;\r\nReader Type=0;\r\nTag=0;\r\nSelected Index=0;\r\n\r\n");
}

}  // namespace
}  // namespace carvisk::tool

namespace carvisk::tool {
namespace {

TEST(ToolFolders, BesideTheProgramWhenWritableElseTheUsersFolders) {
    const wchar_t sep = platform::PathSeparator();
    struct Case {
        const wchar_t* program;
        bool writable;
        const wchar_t *configHome, *stateHome, *home;
        std::wstring settings, state, reports;
    };
    // Settings and state get a carvisk folder of their own below the user's folders; reports go
    // straight into the home folder.
    const std::wstring c = std::wstring(L"/c") + sep + L"carvisk";
    const std::wstring s = std::wstring(L"/s") + sep + L"carvisk";
    // Being writable is not enough: /usr/bin and /opt/carvisk/bin go to the user's folders in
    // either case. In the last row there is no user folder to turn to, so the program's folder is
    // used although it is not writable.
    const Case cases[] = {
        {L"/home/u/build/bin", true, L"/c", L"/s", L"/h", L"/home/u/build/bin", L"/home/u/build/bin",
         L"/home/u/build/bin"},
        {L"/usr/bin", false, L"/c", L"/s", L"/h", c, s, L"/h"},
        // Installed and run by root, who may write there: the user's folders all the same.
        {L"/usr/bin", true, L"/c", L"/s", L"/h", c, s, L"/h"},
        {L"/opt/carvisk/bin", true, L"/c", L"/s", L"/h", c, s, L"/h"},
        {L"/usr/bin", false, L"", L"", L"", L"/usr/bin", L"/usr/bin", L"/usr/bin"},  // nobody's home: as before
    };
    for (const Case& k : cases) {
        const ToolFolders f = ChooseToolFolders(k.program, k.writable, k.configHome, k.stateHome, k.home);
        EXPECT_EQ(f.settings, k.settings);
        EXPECT_EQ(f.state, k.state);
        EXPECT_EQ(f.reports, k.reports);
    }
}

#ifndef _WIN32
// The user folders exist only where the Qt window runs; Windows programs keep their files beside them.
TEST(ToolFolders, MakeFoldersCreatesEveryMissingLevel) {
    const auto root = std::filesystem::temp_directory_path() / "carvisk-tool-folders";
    // The name is fixed, so a run that stopped midway may have left folders here. Without this
    // step the levels would not be missing, and the test would prove nothing.
    std::filesystem::remove_all(root);
    const std::wstring deep = platform::SystemTextToUtf16((root / "a" / "b" / "carvisk").string());
    EXPECT_TRUE(MakeFolders(platform::CurrentBackend().Files(), deep));
    EXPECT_TRUE(std::filesystem::is_directory(root / "a" / "b" / "carvisk"));
    // A folder that exists already counts as success, so callers need not check for it first.
    EXPECT_TRUE(MakeFolders(platform::CurrentBackend().Files(), deep));  // already there
    std::filesystem::remove_all(root);
}
#endif

}  // namespace
}  // namespace carvisk::tool
