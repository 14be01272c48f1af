// Files written into folders others may write (a shared metrics folder, a history folder): a link or
// another kind of file planted at a name the program uses never redirects the write.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/file_text.h"

namespace carvisk::platform {
namespace {

namespace fs = std::filesystem;

class PlantedFolder : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::current_path() / "scratch" /
                  (std::string("PlantedFolder.") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        std::ofstream(folder_ / "victim") << "precious";
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    fs::path folder_;
};

TEST_F(PlantedFolder, ADurableWriteNeverGoesThroughAPlantedTemporaryName) {
    const fs::path target = folder_ / "metrics.prom";
    // The names a temporary file had before: the target plus ".tmp" and the process id.
    fs::create_symlink(folder_ / "victim", folder_ / ("metrics.prom.tmp" + std::to_string(::getpid())));
    ASSERT_EQ(WriteFileDurably(target.string(), "new contents\n", true), Status::Ok);
    EXPECT_EQ(test::ReadFileText(folder_ / "victim"), "precious");
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(test::ReadFileText(target), "new contents\n");
    // Readable by the collector, written only by the owner.
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);

    // A journal stays the owner's alone; no temporary file is left behind.
    const fs::path journal = folder_ / "card.journal";
    ASSERT_EQ(WriteFileDurably(journal.string(), "sector"), Status::Ok);
    EXPECT_EQ(fs::status(journal).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder_)) ++files;
    EXPECT_EQ(files, 4);  // victim, the planted link, metrics.prom, card.journal
}

TEST_F(PlantedFolder, AppendsGoOnlyToARegularFileOfThatName) {
    const fs::path history = folder_ / "card.jsonl";
    ASSERT_EQ(AppendToFile(history.string(), "one\n"), Status::Ok);
    ASSERT_EQ(AppendToFile(history.string(), "two\n"), Status::Ok);
    EXPECT_EQ(test::ReadFileText(history), "one\ntwo\n");

    fs::create_symlink(folder_ / "victim", folder_ / "linked.jsonl");
    fs::create_symlink(folder_ / "nowhere", folder_ / "dangling.jsonl");
    ASSERT_EQ(::mkfifo((folder_ / "fifo.jsonl").c_str(), 0600), 0);
    for (const char* name : {"linked.jsonl", "dangling.jsonl", "fifo.jsonl"}) {
        EXPECT_NE(AppendToFile((folder_ / name).string(), "forged\n"), Status::Ok) << name;
    }
    EXPECT_EQ(test::ReadFileText(folder_ / "victim"), "precious");
    EXPECT_FALSE(fs::exists(folder_ / "nowhere"));
}

// What a planted name holds, and what an output file must say about it.
struct Planted {
    const char* name;
    const char* reason;
};

// Plants, beside "victim", a link to it, a dangling link, a FIFO, a folder and (root only) the two
// character devices a typo of /dev/null or /dev/full makes, and says which it planted.
std::vector<Planted> PlantEveryKind(const fs::path& folder) {
    fs::create_symlink(folder / "victim", folder / "linked");
    fs::create_symlink(folder / "nowhere", folder / "dangling");
    EXPECT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    fs::create_directories(folder / "folder");
    std::vector<Planted> planted = {{"linked", "a link is in its place"},
                                    {"dangling", "a link is in its place"},
                                    {"fifo", "a FIFO is in its place"},
                                    {"folder", "a folder is in its place"}};
    if (::mknod((folder / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 &&
        ::mknod((folder / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0) {
        planted.push_back({"null", "a character device is in its place"});
        planted.push_back({"full", "a character device is in its place"});
    }
    return planted;
}

// The kind and identity of what is at a name, to see it stayed as it was.
std::string NodeOf(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return "absent";
    return std::to_string(info.st_mode & S_IFMT) + ":" + std::to_string(info.st_rdev) + ":" +
           std::to_string(info.st_ino);
}

// Whatever is planted at an output file's name, it is named in the refusal and left as it was: a
// metrics file or report never replaces a device node, a trace or settings file never empties a link's
// target, and nothing waits on a FIFO (the test would hang).
// A file size limit plays the full disk: the write stops part way (EFBIG instead of ENOSPC).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &before_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = before_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit before_{};
    void (*previous_)(int) = nullptr;
};

TEST_F(PlantedFolder, AnAppendTheDiskCannotHoldLeavesTheFileAsItWas) {
    const fs::path history = folder_ / "card.jsonl";
    ASSERT_EQ(AppendToFile(history.string(), "{\"first\": 1}\n"), Status::Ok);
    const std::string line(100, 'x');
    std::string reason;
    {
        const FileSizeLimit full(40);  // room for part of the next line only
        EXPECT_NE(AppendToFile(history.string(), line + "\n", &reason), Status::Ok);
        EXPECT_NE(AppendToFile((folder_ / "new.jsonl").string(), line + "\n"), Status::Ok);
    }
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(test::ReadFileText(history), "{\"first\": 1}\n");  // no half line
    EXPECT_FALSE(fs::exists(folder_ / "new.jsonl"));             // no empty file
    // With room again, the next line goes after the last whole one.
    ASSERT_EQ(AppendToFile(history.string(), "{\"second\": 2}\n"), Status::Ok);
    EXPECT_EQ(test::ReadFileText(history), "{\"first\": 1}\n{\"second\": 2}\n");
}

TEST_F(PlantedFolder, OutputFilesReplaceOrEmptyOnlyARegularFile) {
    const std::vector<Planted> planted = PlantEveryKind(folder_);
    std::unique_ptr<Backend> native = MakeNativeBackend();
    for (const Planted& p : planted) {
        const fs::path path = folder_ / p.name;
        const std::string before = NodeOf(path);
        std::string reason;
        EXPECT_EQ(CheckOutputFile(path.string(), &reason), Status::AccessDenied) << p.name;
        EXPECT_NE(reason.find(p.reason), std::string::npos) << p.name << ": " << reason;
        reason.clear();
        EXPECT_EQ(WriteFileDurably(path.string(), "forged\n", true, &reason), Status::AccessDenied) << p.name;
        EXPECT_NE(reason.find(p.reason), std::string::npos) << p.name << ": " << reason;
        std::unique_ptr<File> file;
        EXPECT_EQ(native->Files().Open(path.wstring(), kAccessWrite, Disposition::CreateAlways, kFlagsNormal,
                                       kShareRead, file),
                  Status::AccessDenied)
            << p.name;
        EXPECT_EQ(NodeOf(path), before) << p.name;
    }
    EXPECT_EQ(test::ReadFileText(folder_ / "victim"), "precious");
    EXPECT_FALSE(fs::exists(folder_ / "nowhere"));
    // Only the names planted and the victim: no temporary file was left behind.
    std::size_t names = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder_)) ++names;
    EXPECT_EQ(names, planted.size() + 1);

    // A regular file, or none in an existing folder, is what an output file may be; a missing folder is
    // said as the system says it.
    std::string reason;
    EXPECT_EQ(CheckOutputFile((folder_ / "victim").string(), &reason), Status::Ok);
    EXPECT_EQ(CheckOutputFile((folder_ / "new.prom").string(), &reason), Status::Ok);
    EXPECT_EQ(CheckOutputFile((folder_ / "no/such.prom").string(), &reason), Status::NotFound);
    EXPECT_EQ(reason, "No such file or directory");
    std::unique_ptr<File> file;
    ASSERT_EQ(native->Files().Open((folder_ / "victim").wstring(), kAccessWrite, Disposition::CreateAlways,
                                   kFlagsNormal, kShareRead, file),
              Status::Ok);
    file.reset();
    EXPECT_EQ(test::ReadFileText(folder_ / "victim"), "");
}

// A file read back (the last metrics, a history, a journal) is read only when it is a regular file,
// and only up to its bound, checked on the file as it is read, not just by its size before.
TEST_F(PlantedFolder, ReadingBackTakesOnlyARegularFileWithinItsBound) {
    const std::vector<Planted> planted = PlantEveryKind(folder_);
    for (const Planted& p : planted) {
        std::string bytes = "stale";
        std::string reason;
        const Status status = ReadRegularFile((folder_ / p.name).string(), 1024, bytes, &reason);
        const bool dangling = std::string(p.name) == "dangling";
        // A link to a regular file is read as that file: reading changes nothing.
        if (std::string(p.name) == "linked") {
            EXPECT_EQ(status, Status::Ok);
            EXPECT_EQ(bytes, "precious");
            continue;
        }
        EXPECT_EQ(status, dangling ? Status::NotFound : Status::AccessDenied) << p.name;
        EXPECT_TRUE(bytes.empty()) << p.name;
        if (!dangling) {
            EXPECT_EQ(reason, "not a regular file") << p.name;
        }
    }
    std::string bytes;
    std::string reason;
    EXPECT_EQ(ReadRegularFile((folder_ / "victim").string(), 8, bytes, &reason), Status::Ok);
    EXPECT_EQ(bytes, "precious");
    EXPECT_EQ(ReadRegularFile((folder_ / "victim").string(), 7, bytes, &reason), Status::NoMemory);
    EXPECT_EQ(reason, "larger than 7 bytes");
    EXPECT_TRUE(bytes.empty());
    // /proc files report size 0 and hold more: the bound holds while reading.
    EXPECT_EQ(ReadRegularFile("/proc/self/maps", 16, bytes, &reason), Status::NoMemory);
    EXPECT_TRUE(bytes.empty());
}

// A history folder is made when missing, with the folders above it, for the owner alone; a link at its
// name is refused (even to a folder), while links above it are followed as paths are.
TEST_F(PlantedFolder, PrivateFoldersAreMadeAndNeverTakenThroughALinkAtTheirName) {
    fs::create_directories(folder_ / "real");
    fs::create_symlink(folder_ / "real", folder_ / "linked");
    fs::create_symlink(folder_ / "nowhere", folder_ / "dangling");
    const struct {
        const char* path;
        bool made;
        const char* reason;  // part of the system's words on failure
    } cases[] = {
        {"new/deeper/history", true, ""},
        {"new/deeper/history/", true, ""},  // a trailing slash names the same folder
        {"real", true, ""},                 // an existing folder is taken as it is
        {"linked/inside", true, ""},        // a link above the last component is a path like any other
        {"linked", false, "link"},
        {"dangling", false, "link"},
        {"victim", false, "Not a directory"},
        {"victim/below", false, "Not a directory"},
    };
    for (const auto& c : cases) {
        std::string reason;
        const fs::path path = folder_ / c.path;
        EXPECT_EQ(MakePrivateFolders(path.string(), &reason) == Status::Ok, c.made) << c.path;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.path << ": " << reason;
        if (!c.made) continue;
        struct stat info {};
        ASSERT_EQ(::lstat(path.c_str(), &info), 0) << c.path;
        EXPECT_TRUE(S_ISDIR(info.st_mode)) << c.path;
    }
    struct stat made {};
    ASSERT_EQ(::stat((folder_ / "new/deeper/history").c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 0777, 0700u);
    EXPECT_FALSE(fs::exists(folder_ / "nowhere"));
    EXPECT_TRUE(fs::is_empty(folder_ / "real" / "inside"));
}

}  // namespace
}  // namespace carvisk::platform
#endif
