// The native file service against the real file system.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "platform/platform.h"

namespace carvisk::platform {
namespace {

// On Windows the path already holds UTF-16. Elsewhere the narrow path goes through
// SystemTextToUtf16, because wstring() could put a character past U+FFFF into one 32-bit wchar_t,
// while the names these tests pass on are made of 16-bit units, two for such a character.
std::wstring Wide(const std::filesystem::path& path) {
#ifdef _WIN32
    return path.wstring();
#else
    return SystemTextToUtf16(path.string());
#endif
}

// Gives each test its own folder, scratch/NativeFiles.<test name> under the current directory, so
// tests of different names never meet on a file. Tests pass names through PathOf to the service
// and use folder_ directly to prepare or check the same files through the standard library.
class NativeFiles : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::current_path() / "scratch" /
                  (std::string("NativeFiles.") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that ended before TearDown may have left files here, and a leftover would upset
        // tests that expect a name to be absent.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        // The overload taking an error code does not throw on a file system error, so a folder
        // that cannot be removed does not fail a test that has otherwise passed.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    std::wstring PathOf(const std::string& name) const { return Wide(folder_ / name); }

    // Must stay declared before files_: members are initialised in declaration order, and files_
    // binds to the service obtained through this backend.
    std::unique_ptr<Backend> backend_ = MakeNativeBackend();
    FileService& files_ = backend_->Files();
    std::filesystem::path folder_;
};

// NotFound covers a missing last name as well as a missing parent. CreateAlways makes a file but
// not the folder above it, and MakeFolder makes one level only, so "no-folder/sub" fails while
// "no-folder" is absent.
TEST_F(NativeFiles, MissingFilesAndFoldersAreNotFound) {
    std::unique_ptr<File> file;
    EXPECT_EQ(
        files_.Open(PathOf("missing.bin"), kAccessRead, Disposition::OpenExisting, kFlagsNormal, kShareRead, file),
        Status::NotFound);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(files_.Open(PathOf("no-folder/new.bin"), kAccessWrite, Disposition::CreateAlways, kFlagsNormal,
                          kShareRead, file),
              Status::NotFound);
    EXPECT_EQ(files_.Delete(PathOf("missing.bin")), Status::NotFound);
    EXPECT_FALSE(files_.Exists(PathOf("missing.bin")));
    EXPECT_EQ(files_.MakeFolder(PathOf("no-folder/sub")), Status::NotFound);
}

#ifndef _WIN32
// A new file is made only where no name exists: a link planted at the name (to a file, or dangling)
// and a file that is already there are refused, and what they point to stays as it was.
TEST_F(NativeFiles, CreateNewNeverWritesThroughALinkOrAnExistingFile) {
    const std::filesystem::path victim = folder_ / "victim.txt";
    std::ofstream(victim) << "precious";
    std::filesystem::create_symlink(victim, folder_ / "linked.bin");
    std::filesystem::create_symlink(folder_ / "nowhere.txt", folder_ / "dangling.bin");
    std::ofstream(folder_ / "there.bin") << "old";
    std::unique_ptr<File> file;
    // The check is for anything but Ok, so the exact status of each refusal is left open. The null
    // check after it keeps a refused open from handing out a usable file.
    for (const char* name : {"linked.bin", "dangling.bin", "there.bin"}) {
        EXPECT_NE(files_.Open(PathOf(name), kAccessRead | kAccessWrite, Disposition::CreateNew, kFlagsNormal,
                              kShareRead, file),
                  Status::Ok)
            << name;
        EXPECT_EQ(file, nullptr) << name;
    }
    std::ifstream back(victim);
    std::string text;
    // The extraction stops at white space, which is enough here because the expected content is a
    // single word.
    back >> text;
    EXPECT_EQ(text, "precious");
    EXPECT_FALSE(std::filesystem::exists(folder_ / "nowhere.txt"));
    // Three bytes is the length of "old": the refused open neither emptied the file nor wrote to
    // it.
    EXPECT_EQ(std::filesystem::file_size(folder_ / "there.bin"), 3u);

    ASSERT_EQ(files_.Open(PathOf("new.bin"), kAccessWrite, Disposition::CreateNew, kFlagsNormal, kShareRead, file),
              Status::Ok);
    // The file reports the file system it is on, as its folder does.
    std::uint64_t id = 0;
    ASSERT_EQ(file->FileSystemId(id), Status::Ok);
    struct stat info {};
    ASSERT_EQ(::stat(folder_.c_str(), &info), 0);
    EXPECT_EQ(id, static_cast<std::uint64_t>(info.st_dev));
}
#endif

TEST_F(NativeFiles, CreateWriteSeekReadDelete) {
    const std::wstring path = PathOf("data.bin");
    std::unique_ptr<File> file;
    ASSERT_EQ(files_.Open(path, kAccessRead | kAccessWrite, Disposition::CreateAlways, kFlagsNormal, kShareRead, file),
              Status::Ok);
    std::uint32_t done = 0;
    ASSERT_EQ(file->Write("0123456789", 10, done), Status::Ok);
    EXPECT_EQ(done, 10u);
    std::uint64_t size = 0;
    ASSERT_EQ(file->Size(size), Status::Ok);
    EXPECT_EQ(size, 10u);

    char buffer[8] = {};
    // The file holds 10 bytes, so 4 back from the end is position 6. Asking for 8 bytes there
    // yields the 4 that remain, "6789", and the count in done, not the status, tells the caller
    // how much of the buffer is valid.
    ASSERT_EQ(file->Seek(-4, SeekOrigin::End), Status::Ok);
    ASSERT_EQ(file->Read(buffer, 8, done), Status::Ok);
    EXPECT_EQ(done, 4u);  // short at the end of the file, not an error
    EXPECT_EQ(std::string(buffer, done), "6789");
    ASSERT_EQ(file->Seek(2, SeekOrigin::Begin), Status::Ok);
    // Relative to the position 2 just set, so the read starts at 3 and returns "34". A seek that
    // took Current as the start of the file would give "12" instead.
    ASSERT_EQ(file->Seek(1, SeekOrigin::Current), Status::Ok);
    ASSERT_EQ(file->Read(buffer, 2, done), Status::Ok);
    EXPECT_EQ(std::string(buffer, done), "34");
    // A position before the start of the file is refused, not clamped to 0.
    EXPECT_NE(file->Seek(-1, SeekOrigin::Begin), Status::Ok);
    // The handle is released before the same path is opened for writing again, since it was opened
    // sharing reads only.
    file.reset();

    // CreateAlways truncates an existing file.
    ASSERT_EQ(files_.Open(path, kAccessWrite, Disposition::CreateAlways, kFlagsNormal, kShareRead, file), Status::Ok);
    ASSERT_EQ(file->Size(size), Status::Ok);
    EXPECT_EQ(size, 0u);
    // Released before the delete as well: Windows refuses to delete a file while a handle that
    // does not share deletion is open.
    file.reset();

    EXPECT_TRUE(files_.Exists(path));
    EXPECT_EQ(files_.Delete(path), Status::Ok);
    EXPECT_FALSE(files_.Exists(path));
}

// MakeFolder can be repeated on the same name, so callers need no Exists check first, but it
// succeeds only if what stands there is a folder. Exists answers true for folders too, so it does
// not show that a name can be opened as a file.
TEST_F(NativeFiles, FoldersAreMadeOnceAndAreNotFiles) {
    const std::wstring path = PathOf("raw");
    EXPECT_EQ(files_.MakeFolder(path), Status::Ok);
    EXPECT_EQ(files_.MakeFolder(path), Status::Ok);  // already there is fine
    EXPECT_TRUE(files_.Exists(path));
    std::unique_ptr<File> file;
    EXPECT_EQ(files_.Open(path, kAccessRead, Disposition::OpenExisting, kFlagsNormal, kShareRead, file),
              Status::AccessDenied);

    std::ofstream(folder_ / "plain.txt") << "x";
    EXPECT_NE(files_.MakeFolder(PathOf("plain.txt")), Status::Ok);  // a file in the way
}

TEST_F(NativeFiles, NamesBeyondAsciiReachTheFileSystem) {
    // The last two units are a surrogate pair: 0xD83D and 0xDCBE together stand for U+1F4BE. The
    // file is then looked up by its code points through the standard library, so a service that
    // converted each unit alone would create some other name and fail the check.
    const std::wstring name{L'k', wchar_t(0x00E4), wchar_t(0xD83D), wchar_t(0xDCBE)};
    const std::wstring path = Wide(folder_) + PathSeparator() + name;
    std::unique_ptr<File> file;
    ASSERT_EQ(files_.Open(path, kAccessWrite, Disposition::CreateAlways, kFlagsNormal, kShareRead, file), Status::Ok);
    file.reset();
    EXPECT_TRUE(std::filesystem::exists(folder_ / std::filesystem::path(u8"k\u00E4\U0001F4BE")));
}

TEST_F(NativeFiles, InvalidPathsAreRefused) {
    std::unique_ptr<File> file;
    // The NUL is added as a counted string because a plain wide literal would end at it. A system
    // call that takes a C string would see only the part up to "a", so the whole path has to be
    // refused before it gets that far.
    const std::wstring embeddedNul = PathOf("a") + std::wstring(1, L'\0') + L"b";
    EXPECT_EQ(files_.Open(embeddedNul, kAccessRead, Disposition::OpenExisting, kFlagsNormal, kShareRead, file),
              Status::InvalidArgument);
    EXPECT_EQ(files_.Open(L"", kAccessRead, Disposition::OpenExisting, kFlagsNormal, kShareRead, file),
              Status::InvalidArgument);
}

#ifndef _WIN32
// Unbuffered files bypass the page cache: the kernel then insists on aligned transfers.
TEST_F(NativeFiles, NoBufferingReallyBypassesTheCache) {
    std::unique_ptr<File> file;
    const Status status = files_.Open(PathOf("direct.bin"), kAccessRead | kAccessWrite, Disposition::CreateAlways,
                                      kFlagNoBuffering, kShareRead, file);
    // Whether unbuffered access works depends on the file system the tests run on, so a refusal
    // skips the test. Any other failure still fails it.
    if (status == Status::NotSupported) GTEST_SKIP() << "this file system refuses unbuffered I/O";
    ASSERT_EQ(status, Status::Ok);
    // Two pages are allocated so that the 4096 bytes starting at page + 1 still lie inside the
    // block.
    auto* page = static_cast<unsigned char*>(AllocatePages(8192));
    ASSERT_NE(page, nullptr);
    std::uint32_t done = 0;
    // The length is a whole 4096 bytes and only the address is off by one, so the refusal can come
    // from nothing but the buffer's alignment. The same transfer from the page start then
    // succeeds.
    EXPECT_EQ(file->Write(page + 1, 4096, done), Status::InvalidArgument);
    EXPECT_EQ(file->Write(page, 4096, done), Status::Ok);
    EXPECT_EQ(done, 4096u);
    FreePages(page, 8192);
}

TEST(NativeFilesTmpfs, NoBufferingOnAFileSystemWithoutItIsNotSupported) {
    const std::filesystem::path shm = "/dev/shm";
    if (!std::filesystem::is_directory(shm)) GTEST_SKIP() << "no /dev/shm";
    const std::filesystem::path path = shm / "carvisk-direct-probe.bin";
    auto backend = MakeNativeBackend();
    std::unique_ptr<File> file;
    const Status status = backend->Files().Open(SystemTextToUtf16(path.string()), kAccessWrite,
                                                Disposition::CreateAlways, kFlagNoBuffering, kShareRead, file);
    // Removed before the status is looked at, so that neither the skip nor a failed check leaves
    // the probe in the shared folder. Removing a name that was never created is not an error.
    std::filesystem::remove(path);
    if (status == Status::Ok) GTEST_SKIP() << "this kernel's tmpfs accepts unbuffered I/O";
    EXPECT_EQ(status, Status::NotSupported);
}
#endif

}  // namespace
}  // namespace carvisk::platform
