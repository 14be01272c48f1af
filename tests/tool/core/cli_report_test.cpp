// The CLI's --report writes the same file the window saves: the same core, fed from the reading value
// instead of the library's exports. Compared byte for byte, the time line aside.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/card_reads.h"
#include "cli/tool_report.h"
#include "tests/common/scratch_folder.h"
#include "tool/core/reading_report.h"
#include "tool/core/settings.h"
#include "tool/core/smart_thread.h"
#include "tool_test_support.h"

namespace carvisk::tool {
namespace {

std::wstring WithoutTimeLine(std::wstring text) {
    const std::size_t start = text.find(L"\r\nDate & Time");
    const std::size_t end = text.find(L"\r\n", start + 2);
    return start == std::wstring::npos || end == std::wstring::npos ? text : text.erase(start, end - start);
}

std::wstring ReadUtf16File(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::wstring text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                            (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    return text;
}

// A healthy and a worn card, and a foreign card whose reading fails: the window shows every failure as
// code -1 with the library's message, and so does the CLI's file.
TEST(CliReport, EqualsTheWindowsReportOfTheSameCard) {
    struct Case {
        std::string world;
        const char* drive;
        bool succeeds;
    };
    const Case cases[] = {{test::DemoWorldPath(), "E:", true},
                          {test::DemoWorldPath(), "F:", true},
                          {test::DetectionWorldPath(), "G:", false}};
    const std::wstring programFolder = platform::ExecutableFolder();
    // Beside the build, not in the temporary folder: the detection world simulates drive C:.
    testing::ScratchFolder scratch;
    const auto file = scratch.Native("report.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drive);
        test::SetEnvironment("CARVISK_SIM", c.world);
        std::string error;
        auto backend = platform::MakeSimBackend(c.world, error);
        ASSERT_NE(backend, nullptr) << error;
        const std::wstring appName = ToolConfig::ReadVersionName(backend->Files(), programFolder);
        CDriveInfo drive(platform::SystemTextToUtf16(c.drive));
        drive.Refresh(backend->Volumes());
        CSmartThread reading(drive, 5, SystemLibraryLoader(programFolder));
        reading.Execute();
        ASSERT_EQ(reading.Succeeded(), c.succeeds) << platform::Utf16ToSystemText(reading.LastError().Message());
        const std::wstring window = ReportText(appName, platform::CurrentLocalTime(), ShownReadingOf(reading));

        cli::CardRequest request;
        request.drive = c.drive;
        request.funcSel = 5;
        const std::vector<cli::CardOutcome> outcomes =
            cli::ReadCards(*backend, cli::ScanDrives(*backend), {request}, cli::ReadSettings{});
        ASSERT_EQ(outcomes.size(), 1u);
        ASSERT_EQ(outcomes.front().success, c.succeeds) << outcomes.front().errorMessage;
        ASSERT_TRUE(cli::WriteToolReport(*backend, file.string(), outcomes.front(), error)) << error;
        EXPECT_EQ(WithoutTimeLine(ReadUtf16File(file)), WithoutTimeLine(window));
        EXPECT_EQ(window.find(L"Error Code: FFFFFFFF\r\nMessage: ") != std::wstring::npos, !c.succeeds);
    }
}

}  // namespace
}  // namespace carvisk::tool
