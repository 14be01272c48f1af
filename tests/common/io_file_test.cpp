/*
 * Tests CIoFile on real files in a scratch folder made for each test, comparing bytes, text and
 * raised errors. WriteBytes and ReadBytes go through standard streams, so what CIoFile reads or
 * writes is checked against something other than itself. OpenForReading gives read-only handles,
 * and ExpectFileError checks failures of operations other than opening, which carry different
 * codes from a failed open.
 */
#include "common/io_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "common/error.h"
#include "scratch_folder.h"

namespace carvisk {
namespace {

using platform::Disposition;
using platform::SeekOrigin;
constexpr std::uint32_t kShareAll = platform::kShareRead | platform::kShareWrite | platform::kShareDelete;

// The stream truncates an existing file, so cases that reuse one name start from their own bytes
// alone. It closes on return, which puts the bytes in the file before CIoFile opens it.
void WriteBytes(const std::filesystem::path& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Stream-buffer iterators take each byte as it is, white space included. A file that cannot be
// opened gives an empty vector.
std::vector<unsigned char> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

CIoFile OpenForReading(const std::wstring& path) {
    return CIoFile(platform::CurrentBackend().Files(), path, platform::kAccessRead, Disposition::OpenExisting,
                   platform::kFlagsNormal, kShareAll);
}

TEST(IoFile, OpeningAMissingFileRaisesTheOpenError) {
    testing::ScratchFolder scratch;
    const std::wstring path = scratch.Path("missing.txt");
    try {
        CIoFile file(platform::CurrentBackend().Files(), path, platform::kAccessRead, Disposition::OpenExisting,
                     platform::kFlagsNormal, kShareAll);
        FAIL() << "opened a missing file";
    } catch (const COpenFileError& error) {
        EXPECT_EQ(error.Code(), 0x4000);
        EXPECT_EQ(error.SubCode(), 0);
        EXPECT_EQ(error.Message(), L"[Error] : Cann't open file, " + path + L".");
        EXPECT_EQ(error.FileName(), path);
    }
}

TEST(IoFile, ReadAllTextSkipsTwoBytesAndIgnoresAnOddLastByte) {
    struct Case {
        std::vector<unsigned char> bytes;
        std::wstring text;
    };
    const Case cases[] = {
        {{}, L""},
        {{0xFF}, L""},
        {{0xFF, 0xFE}, L""},
        {{0xFF, 0xFE, 0x41}, L""},
        {{0xFF, 0xFE, 0x41, 0x00}, L"A"},
        {{0xFF, 0xFE, 0x41, 0x00, 0x42}, L"A"},
        // Whatever the first two bytes hold is skipped; units are little-endian, surrogates kept as units.
        {{0x00, 0x00, 0x34, 0x12, 0x3D, 0xD8, 0x00, 0xDE},
         std::wstring{wchar_t(0x1234), wchar_t(0xD83D), wchar_t(0xDE00)}},
    };
    testing::ScratchFolder scratch;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        WriteBytes(scratch.Native("text.bin"), c.bytes);
        CIoFile file = OpenForReading(scratch.Path("text.bin"));
        // The old content shows that ReadAllText replaces the string, even when no whole unit
        // follows the first two bytes.
        std::wstring text = L"stale";
        file.ReadAllText(text);
        EXPECT_EQ(text, c.text);
    }
}

TEST(IoFile, WrittenTextIsLittleEndianUtf16AfterTheByteOrderMark) {
    testing::ScratchFolder scratch;
    const std::wstring text{L'A', wchar_t(0x00E9), wchar_t(0xD83D), wchar_t(0xDE00)};
    {
        CIoFile file(platform::CurrentBackend().Files(), scratch.Path("out.txt"), platform::kAccessWrite,
                     Disposition::CreateAlways, platform::kFlagsNormal, kShareAll);
        file.WriteByteOrderMark();
        file.WriteText(text);
    }
    // Two mark bytes, then two for each of the four units: 0x00E9 goes out as E9 00, and the
    // surrogate pair stays two units. That makes ten bytes whatever the size of wchar_t.
    const std::vector<unsigned char> expected = {0xFF, 0xFE, 0x41, 0x00, 0xE9, 0x00, 0x3D, 0xD8, 0x00, 0xDE};
    EXPECT_EQ(ReadBytes(scratch.Native("out.txt")), expected);

    CIoFile file = OpenForReading(scratch.Path("out.txt"));
    std::wstring back;
    file.ReadAllText(back);
    EXPECT_EQ(back, text);
}

// Expects a CError with both codes -1 and exactly this message. COpenFileError is caught first, so
// an open error is reported as a failure here instead of being compared as a general one.
void ExpectFileError(const std::function<void()>& operation, const std::wstring& message) {
    try {
        operation();
        ADD_FAILURE() << "no error raised";
    } catch (const COpenFileError&) {
        ADD_FAILURE() << "open error raised";
    } catch (const CError& error) {
        EXPECT_EQ(error.Code(), -1);
        EXPECT_EQ(error.SubCode(), -1);
        EXPECT_EQ(error.Message(), message);
    }
}

TEST(IoFile, FailedOperationsNameTheOperationAndThePath) {
    testing::ScratchFolder scratch;
    WriteBytes(scratch.Native("four.bin"), {1, 2, 3, 4});
    const std::wstring path = scratch.Path("four.bin");
    CIoFile file = OpenForReading(path);
    unsigned char buffer[8] = {};

    // Five bytes are asked of a four-byte file, so a short read counts as an error; the buffer
    // itself has room for eight.
    ExpectFileError([&] { file.Read(buffer, 5); }, L"[Error] : Cannot read file, " + path + L".");
    ExpectFileError([&] { file.Seek(-1, SeekOrigin::Begin); }, L"[Error] : Cannot set file pointer, " + path + L".");
    // The handle has read access alone, so both ways of writing must fail.
    ExpectFileError([&] { file.Write(buffer, 1); }, L"[Error] : Cannot write file, " + path + L".");
    ExpectFileError([&] { file.WriteByteOrderMark(); }, L"[Error] : Cannot write file, " + path + L".");
    // The file stays usable after a failure.
    EXPECT_TRUE(file.IsOpen());
    // The position is set again so that the read does not depend on where the failed calls left
    // it.
    file.Seek(0, SeekOrigin::Begin);
    file.Read(buffer, 4);
    EXPECT_EQ(buffer[3], 4);

    file.Close();
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    // The path outlives Close and still appears in the message.
    ExpectFileError([&] { file.GetSize(); }, L"[Error] : Cannot get file size, " + path + L".");
    std::wstring text;
    // The message shows that ReadAllText asks for the size before it reads.
    ExpectFileError([&] { file.ReadAllText(text); }, L"[Error] : Cannot get file size, " + path + L".");

    CIoFile closed;
    EXPECT_FALSE(closed.IsOpen());
    // A default-constructed file has an empty path, so nothing stands between "file, " and the
    // full stop.
    ExpectFileError([&] { closed.Read(buffer, 1); }, L"[Error] : Cannot read file, .");
}

// A settings file far larger than any the programs write (a sparse 1 GiB file here) is a read error,
// refused before memory is taken for it.
TEST(IoFile, ReadAllTextRefusesAFileFarLargerThanSettings) {
    testing::ScratchFolder scratch;
    WriteBytes(scratch.Native("huge.ini"), {0xFF, 0xFE});
    std::filesystem::resize_file(scratch.Native("huge.ini"), std::uintmax_t{1} << 30);
    const std::wstring path = scratch.Path("huge.ini");
    CIoFile file = OpenForReading(path);
    std::wstring text = L"kept";
    ExpectFileError([&] { file.ReadAllText(text); }, L"[Error] : Cannot read file, " + path + L".");
    EXPECT_EQ(text, L"kept");
}

// The SMART exchange file is written and read back unbuffered with page-aligned buffers.
TEST(IoFile, UnbufferedRoundTripWithAlignedBuffers) {
    testing::ScratchFolder scratch;
    const std::wstring path = scratch.Path("exchange.bin");
    {
        std::unique_ptr<platform::File> probe;
        // The platform layer is asked directly first, because its status tells a file system
        // without unbuffered I/O from a real failure. The probe goes out of scope before CIoFile
        // creates the file again.
        const platform::Status status = platform::CurrentBackend().Files().Open(
            path, platform::kAccessRead | platform::kAccessWrite, Disposition::CreateAlways, platform::kFlagNoBuffering,
            kShareAll, probe);
        if (status == platform::Status::NotSupported) GTEST_SKIP() << "this file system refuses unbuffered I/O";
        ASSERT_EQ(status, platform::Status::Ok);
    }
    // Unbuffered I/O wants offsets, lengths and buffer addresses on sector boundaries; 8192 is two
    // blocks of 4096, so the half read below stays aligned too.
    constexpr std::size_t kBytes = 8192;
    auto* out = static_cast<unsigned char*>(platform::AllocatePages(kBytes));
    auto* in = static_cast<unsigned char*>(platform::AllocatePages(kBytes));
    ASSERT_NE(out, nullptr);
    ASSERT_NE(in, nullptr);
    for (std::size_t i = 0; i < kBytes; ++i) out[i] = static_cast<unsigned char>(i * 7 + 1);

    CIoFile file(platform::CurrentBackend().Files(), path, platform::kAccessRead | platform::kAccessWrite,
                 Disposition::CreateAlways, platform::kFlagNoBuffering, kShareAll);
    file.Write(out, kBytes);
    EXPECT_EQ(file.GetSize(), kBytes);
    file.Seek(4096, SeekOrigin::Begin);
    file.Read(in, 4096);
    EXPECT_EQ(std::memcmp(in, out + 4096, 4096), 0);
    // Reading the second half left the position at 8192, the end, so it must go back before the
    // whole file is read.
    file.Seek(0, SeekOrigin::Begin);
    file.Read(in, kBytes);
    EXPECT_EQ(std::memcmp(in, out, kBytes), 0);
    file.Close();

    platform::FreePages(out, kBytes);
    platform::FreePages(in, kBytes);
}

}  // namespace
}  // namespace carvisk
