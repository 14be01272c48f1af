/*
 * Checks the texts the tool builds, for its error dialog and its reading report, and the two files
 * it writes. The report tests put a fixed time, a CSmartThread and, for a success, a ResultTexts
 * into a ReportContent and compare the whole string, so spacing and line ends count as well. The
 * file tests write through the native backend into a scratch folder and read the raw bytes back.
 * One test swaps the process-wide platform backend and has to put it back before it can end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/error.h"
#include "tests/common/scratch_folder.h"
#include "tool/core/reading_report.h"
#include "tool/core/smart_thread.h"
#include "tool_test_support.h"

namespace carvisk::tool {
namespace {

const platform::LocalTime kTime{2016, 8, 3, 9, 5, 7};

// The open function answers with a null library, so Execute ends in the load error without any
// file being looked for. A reading that is never executed can use it too, since nothing opens the
// library then.
LibraryLoader NoLibrary() {
    return {L"Carvisk.dll", [] { return std::unique_ptr<platform::DynamicLibrary>(); }};
}

// Binary mode keeps \r\n as two bytes on every platform, so the result compares byte for byte. A
// file that cannot be opened gives an empty string, not an error.
std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Utf16Le(const std::wstring& text) {
    std::string bytes;
    for (wchar_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>((c >> 8) & 0xFF));
    }
    return bytes;
}

TEST(ErrorDialog, CodeInUpperCaseHexWithAtLeastFourDigits) {
    EXPECT_EQ(ErrorDialogText(0x2001, L"No available drives inserted."),
              L"Error Code: 2001\r\nNo available drives inserted.");
    // Four digits are a minimum, not a fixed width: 0xa is filled up to 000A, while the five
    // digits of 0x3000a stay whole.
    EXPECT_EQ(ErrorDialogText(0xa, L"m"), L"Error Code: 000A\r\nm");
    EXPECT_EQ(ErrorDialogText(0x3000a, L"m"), L"Error Code: 3000A\r\nm");
    // A negative code is shown as its 32-bit pattern, so -1 gives eight F digits and no minus
    // sign.
    EXPECT_EQ(ErrorDialogText(-1, L"Load Carvisk.dll have failed \n"),
              L"Error Code: FFFFFFFF\r\nLoad Carvisk.dll have failed \n");
}

TEST(ReportFileName, ProposedNameAndExtensionRule) {
    // The fields are not padded with zeros: August is 8, not 08.
    EXPECT_EQ(ProposedReportFileName(kTime), L"2016_8_3_9_5_7.txt");
    EXPECT_EQ(ProposedReportFileName({2024, 12, 31, 23, 59, 59}), L"2024_12_31_23_59_59.txt");
    EXPECT_EQ(WithReportExtension(L"/home/u/report"), L"/home/u/report.txt");
    EXPECT_EQ(WithReportExtension(L"C:\\reports\\card"), L"C:\\reports\\card.txt");
    // An extension that is already there stays, even if it is not .txt.
    EXPECT_EQ(WithReportExtension(L"/home/u/report.log"), L"/home/u/report.log");
    EXPECT_EQ(WithReportExtension(L"/home/u/report.txt"), L"/home/u/report.txt");
    EXPECT_EQ(WithReportExtension(L"/home/u.d/report"), L"/home/u.d/report.txt");  // a dot in a folder name
    // A dot that begins the file name starts no extension, so .txt is still added.
    EXPECT_EQ(WithReportExtension(L"/home/u/.hidden"), L"/home/u/.hidden.txt");
}

TEST(ReportText, BeforeAnyReadingOnlyTheHeader) {
    ReportContent content{L"Tessaly Demo", kTime, nullptr, nullptr};
    EXPECT_EQ(ReportText(content),
              L"App Name              : Tessaly Demo\r\nDate & Time           : 2016/8/3  9:5:7\r\n");
}

TEST(ReportText, AFailedReadingOfASizedDriveHasTheErrorWithoutFinalLineEnd) {
    std::string error;
    platform::SetBackendForTesting(platform::MakeSimBackend(test::DemoWorldPath(), error));
    CDriveInfo drive(L"F:");
    drive.Refresh(platform::CurrentBackend().Volumes());
    // The drive has its sizes by now and keeps them without the simulated backend. This comes
    // before ASSERT_TRUE, which leaves the test when it fails and would otherwise keep the
    // simulated backend set for the tests that follow.
    platform::SetBackendForTesting(nullptr);
    ASSERT_TRUE(drive.SizeValid());

    CSmartThread reading(drive, 5, NoLibrary());
    // The result is complete when Execute returns, so the report can be built at once. The null
    // library gives code -1, which the report shows as FFFFFFFF.
    reading.Execute();
    ReportContent content{L"Tessaly", kTime, &reading, nullptr};
    // The last \n belongs to the load message itself; the report adds no \r\n after it, unlike
    // after the other lines.
    EXPECT_EQ(ReportText(content),
              L"App Name              : Tessaly\r\n"
              L"Date & Time           : 2016/8/3  9:5:7\r\n"
              L"- Drive: [F:]\r\n"
              L"- FS Type: FAT32\r\n"
              L"- Free Bytes: 812646400\r\n"
              L"- Total Bytes: 7948206080\r\n"
              L"Error Code: FFFFFFFF\r\n"
              L"Message: Load Carvisk.dll have failed \n");
}

TEST(ReportText, ASuccessfulReadingHasTheSmartSectionWithAlignedValues) {
    CSmartThread reading(CDriveInfo(L"E:"), 5, NoLibrary());  // never run: no error, no sized drive
    ResultTexts shown;
    // Each row gets a different value, so two swapped rows or a label beside the wrong value
    // change the text.
    for (int i = 0; i < kResultRowCount; ++i) shown[i] = L"v" + std::to_wstring(i);
    ReportContent content{L"", kTime, &reading, &shown};
    const std::wstring expected =
        L"App Name              : \r\n"
        L"Date & Time           : 2016/8/3  9:5:7\r\n"
        L"\r\n--------------------------\r\n"
        L"SMART Information"
        L"\r\n--------------------------\r\n"
        L" Flash Type                    = v0\r\n"
        L" FW Version                    = v1\r\n"
        L" Maker Information             = v2\r\n"
        L" Endurance Life Ratio          = v3\r\n"
        L" Good Block Ratio              = v4\r\n"
        L" FW ECC BIT Setting            = v5\r\n"
        L" Total Power Up Count          = v6\r\n"
        L" Abnormal Power On Count       = v7\r\n"
        L" Erase Count : Average         = v8\r\n"
        L" Erase Count : Maximum         = v9\r\n"
        L"               Total Number    = v10\r\n"
        L"               Erase Endurance = v11\r\n"
        L" Scan Bad Block                = v12\r\n"
        L"             Early Bad         = v13\r\n"
        L"             Later Bad         = v14\r\n"
        L"\r\n--------------------------\r\n";
    EXPECT_EQ(ReportText(content), expected);
    // Every value starts in column 34.
    const std::wstring text = ReportText(content);
    // rfind finds the line end before the match; 2 more is the start of the line, and 3 more skips
    // the " = ". For the Erase Endurance row the label takes 30 characters, so the value is at
    // offset 33, which is column 34 counted from 1.
    for (std::size_t at = text.find(L" = "); at != std::wstring::npos; at = text.find(L" = ", at + 1)) {
        EXPECT_EQ(at - (text.rfind(L"\r\n", at) + 2) + 3, 33u);
    }
}

TEST(ReportFiles, ReportBytesAreUtf16WithoutMarkAndReplaceAFile) {
    testing::ScratchFolder scratch;
    auto backend = platform::MakeNativeBackend();
    { std::ofstream(scratch.Native("r.txt")) << "an older, longer file that must disappear completely"; }
    // Four characters make 8 bytes. A leading mark would add two, and a file that was not cut
    // would still end in the older text.
    WriteReportFile(backend->Files(), scratch.Path("r.txt"), L"A\u00e9\r\n");
    EXPECT_EQ(FileBytes(scratch.Native("r.txt")), Utf16Le(L"A\u00e9\r\n"));
}

TEST(ReportFiles, AReportThatCannotBeCreatedRaisesTheOpenError) {
    testing::ScratchFolder scratch;
    auto backend = platform::MakeNativeBackend();
    try {
        // The parent folder does not exist, and the writer must not create it: the check after the
        // catch finds no file there.
        WriteReportFile(backend->Files(), scratch.Path("missing-folder/r.txt"), L"x");
        FAIL() << "no error";
    } catch (const CError& e) {
        EXPECT_EQ(e.Code(), 0x4000);
    }
    EXPECT_FALSE(std::filesystem::exists(scratch.Native("missing-folder/r.txt")));
}

TEST(ReportFiles, RawCacheIsTwoBytesInItsOwnFolder) {
    testing::ScratchFolder scratch;
    auto backend = platform::MakeNativeBackend();
    const std::wstring folder = scratch.Path("");
    const std::wstring program = folder.substr(0, folder.size() - 1);  // without the trailing separator
    // This first call has to create the raw folder as well. The two bytes expected are the UTF-16
    // little-endian mark with no text after it.
    WriteRawCacheFile(backend->Files(), program);
    EXPECT_EQ(FileBytes(scratch.Native("raw/cache.raw")), "\xFF\xFE");
    // Again over an existing folder and file.
    { std::ofstream(scratch.Native("raw/cache.raw")) << "longer content"; }
    WriteRawCacheFile(backend->Files(), program);
    EXPECT_EQ(FileBytes(scratch.Native("raw/cache.raw")), "\xFF\xFE");
#ifdef _WIN32
    EXPECT_EQ(RawCachePath(L"C:\\t"), L"C:\\t\\raw\\cache.raw");
#else
    EXPECT_EQ(RawCachePath(L"/t"), L"/t/raw/cache.raw");
#endif
}

}  // namespace
}  // namespace carvisk::tool
