// Files written into folders others may write (a shared metrics folder, a history folder): a link or
// another kind of file planted at a name the program uses never redirects the write.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/platform.h"

namespace carvisk::platform {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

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
    EXPECT_EQ(ReadAll(folder_ / "victim"), "precious");
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(ReadAll(target), "new contents\n");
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
    EXPECT_EQ(ReadAll(history), "one\ntwo\n");

    fs::create_symlink(folder_ / "victim", folder_ / "linked.jsonl");
    fs::create_symlink(folder_ / "nowhere", folder_ / "dangling.jsonl");
    ASSERT_EQ(::mkfifo((folder_ / "fifo.jsonl").c_str(), 0600), 0);
    for (const char* name : {"linked.jsonl", "dangling.jsonl", "fifo.jsonl"}) {
        EXPECT_NE(AppendToFile((folder_ / name).string(), "forged\n"), Status::Ok) << name;
    }
    EXPECT_EQ(ReadAll(folder_ / "victim"), "precious");
    EXPECT_FALSE(fs::exists(folder_ / "nowhere"));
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
