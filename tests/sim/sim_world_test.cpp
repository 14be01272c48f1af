// World loading and the volume-level switches and faults of simulated drives.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "sim_test_support.h"

namespace carvisk::simtest {
namespace {

using platform::Status;

// Both fault lists count this drive's commands from 1, and a failed command uses up its number. So
// the same READ(10) sent three times passes, then fails in the call itself as number 2, then is
// delivered as number 3 with SCSI status 2 (CHECK CONDITION).
TEST(SimWorld, VolumeFaultsFollowTheCommandCount) {
    SimWorld w(R"({"drives": [{"name": "E:", "capacity": 1073741824, "card": {},
        "faults": {"failCommands": [2], "scsiStatusCommands": [3]}}]})");
    std::unique_ptr<platform::Volume> v;
    // The lower-case letter must still find the drive configured as "E:".
    ASSERT_EQ(w.backend->Volumes().OpenVolume(L"\\\\.\\e:", v), Status::Ok);
    Bytes b(512);
    auto r = Rw10(false, 0, 1, b.data());
    EXPECT_EQ(v->SendScsi(r), Status::Ok);
    EXPECT_EQ(r.scsiStatus, 0);
    // r is sent again without a reset, so each SendScsi has to overwrite delivered and scsiStatus
    // from the call before.
    EXPECT_EQ(v->SendScsi(r), Status::IoError);
    EXPECT_FALSE(r.delivered);
    EXPECT_EQ(v->SendScsi(r), Status::Ok);
    EXPECT_EQ(r.scsiStatus, 2);
    // The command that was never delivered is logged too, hence three entries for three calls.
    const auto log = w.world->drives[0]->Log().Entries();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].what, "READ(10)");
    EXPECT_TRUE(log[0].ok);
    EXPECT_FALSE(log[1].ok);
    EXPECT_FALSE(log[2].ok);
}

// READ CAPACITY(10) answers with two big-endian words, the last block address and the block
// length. The card rounds its size down to whole units: 1000000000 / 262144 gives 3814 units, or
// 1952768 sectors, so the first word must be 1952767.
TEST(SimWorld, ReadCapacityMatchesTheCsd) {
    SimWorld w(R"({"drives": [{"name": "F:", "card": {"capacity": 1000000000}}]})");
    std::unique_ptr<platform::Volume> v;
    ASSERT_EQ(w.backend->Volumes().OpenVolume(L"\\\\.\\F:", v), Status::Ok);
    std::uint8_t data[8] = {};
    platform::ScsiRequest r;
    r.cdb[0] = 0x25;
    r.cdbLength = 10;
    r.direction = platform::ScsiDirection::In;
    r.buffer = data;
    r.transferLength = 8;
    ASSERT_EQ(v->SendScsi(r), Status::Ok);
    // Below 2 GiB: CSD 1.0 with READ_BL_LEN 9 and C_SIZE_MULT 7 counts in 256 KiB units.
    EXPECT_EQ(Be32(data) + 1u, 1000000000u / 262144u * 512u);
    EXPECT_EQ(Be32(data + 4), 512u);
}

// Two handles on one volume show who a lock binds: other handles lose sector access, and file
// system queries are refused until the locking handle closes.
TEST(SimWorld, LockKeepsOthersAndTheFileSystemOut) {
    SimWorld w(R"({"drives": [{"name": "E:", "capacity": 1073741824, "card": {}}]})");
    platform::VolumeService& volumes = w.backend->Volumes();
    std::unique_ptr<platform::Volume> a, b;
    ASSERT_EQ(volumes.OpenVolume(L"\\\\.\\E:", a), Status::Ok);
    ASSERT_EQ(volumes.OpenVolume(L"\\\\.\\E:", b), Status::Ok);
    ASSERT_EQ(a->Lock(), Status::Ok);
    EXPECT_EQ(b->Lock(), Status::InUse);
    // A real volume refuses a second lock from the handle that holds it too; the first stays.
    EXPECT_EQ(a->Lock(), Status::InUse);
    // Only the locking handle reaches the locked volume.
    std::uint8_t sector[512];
    auto viaB = Rw10(false, 0, 1, sector);
    // The refusal comes from the call itself, so the request counts as not delivered rather than
    // as answered with a SCSI status.
    EXPECT_EQ(b->SendScsi(viaB), Status::IoError);
    EXPECT_FALSE(viaB.delivered);
    auto viaA = Rw10(false, 0, 1, sector);
    EXPECT_EQ(a->SendScsi(viaA), Status::Ok);
    platform::FreeSpace space;
    EXPECT_EQ(volumes.GetFreeSpace(L"E:", space), Status::AccessDenied);
    a.reset();  // closing the handle drops its lock
    // Handle b is still open here, which shows that the lock blocked the query and not the mere
    // presence of a volume handle.
    EXPECT_EQ(volumes.GetFreeSpace(L"E:", space), Status::Ok);
    EXPECT_EQ(space.totalBytes, 1073741824u);
}

// Two worlds on one card image stand for two processes: they share the sectors, the firmware's
// mode and the volume lock.
TEST(SimWorld, WorldsOnOneCardImageShareSectorsFirmwareAndLock) {
    const auto folder = std::filesystem::temp_directory_path() / "carvisk_sim_shared_image_test";
    // The folder name is fixed, so whatever an earlier aborted run left is removed first; an old
    // card image would otherwise bring its sectors into this run.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // The path is written with forward slashes because a backslash inside a JSON string would
    // start an escape sequence.
    const std::string json = R"({"drives": [{"name": "E:", "card": {"capacity": 67108864, "image": ")" +
                             (folder / "card.img").generic_string() + R"("}}]})";
    {
        // Both worlds are loaded separately from the same text; the image path is what they have
        // in common.
        SimWorld one(json), two(json);
        std::unique_ptr<platform::Volume> a, b;
        ASSERT_EQ(one.backend->Volumes().OpenVolume(L"E:", a), Status::Ok);
        ASSERT_EQ(two.backend->Volumes().OpenVolume(L"E:", b), Status::Ok);

        // The command sector goes in through the first world, and the mode is then checked through
        // the second. The way back is crossed as well: b ends the mode that a began.
        WriteSector(*a, 0, CommandSector(true, 2));
        EXPECT_EQ(two.world->FindDrive(L"E:")->Card()->Mode(), 2);
        EXPECT_EQ(ReadSector(*b, 0)[70], 0) << "the other process reads the general header";
        WriteSector(*b, 0, CommandSector(false, 2));
        EXPECT_EQ(one.world->FindDrive(L"E:")->Card()->Mode(), 0);

        ASSERT_EQ(a->Lock(), Status::Ok);
        // Each handle belongs to a different world, so this refusal shows that the lock is kept
        // with the image and not inside one world.
        EXPECT_EQ(b->Lock(), Status::InUse);
        std::uint8_t sector[512];
        auto refused = Rw10(false, 0, 1, sector);
        EXPECT_EQ(b->SendScsi(refused), Status::IoError);
        a.reset();  // closing the handle drops its lock
        EXPECT_EQ(b->Lock(), Status::Ok);
        b.reset();
    }  // the worlds let go of the image before it is removed
    std::filesystem::remove_all(folder);
}

// Each drive carries a different set of switches: E: is read-only, F: is fixed and has no file
// system, G: refuses its volume handle and fails its queries, and H: is a reader without a card.
TEST(SimWorld, DriveSwitchesAndQueryFaults) {
    SimWorld w(R"({"drives": [
        {"name": "E:", "capacity": 1073741824, "readOnly": true, "label": "CARD", "card": {}},
        {"name": "F:", "removable": false, "fileSystem": null, "card": {}},
        {"name": "G:", "canOpen": false, "canLock": false, "card": {},
         "faults": {"freeSpaceFails": true, "clusterGeometryFails": true, "deleteFails": true}},
        {"name": "H:"}]})");
    platform::VolumeService& volumes = w.backend->Volumes();
    platform::VolumeInformation info;
    ASSERT_EQ(volumes.GetVolumeInformation(L"E:", info), Status::Ok);
    EXPECT_EQ(info.label, L"CARD");
    EXPECT_NE(info.fileSystemFlags & platform::kFileReadOnlyVolume, 0u);
    std::unique_ptr<platform::File> file;
    EXPECT_EQ(
        w.backend->Files().Open(L"E:\\x.txt", platform::kAccessWrite, platform::Disposition::CreateAlways, 0, 0, file),
        Status::AccessDenied);

    // With "fileSystem" set to null there is nothing to describe, so the query is not supported
    // and the root folder is an empty string.
    EXPECT_EQ(volumes.GetVolumeInformation(L"F:", info), Status::NotSupported);
    EXPECT_EQ(volumes.RootFolder(L"F:"), L"");

    std::unique_ptr<platform::Volume> v;
    // "canOpen" concerns the volume handle only; further down, a file on the same drive is still
    // created without trouble.
    EXPECT_EQ(volumes.OpenVolume(L"\\\\.\\G:", v), Status::InUse);
    platform::FreeSpace space;
    platform::ClusterGeometry geometry;
    EXPECT_EQ(volumes.GetFreeSpace(L"G:", space), Status::IoError);
    EXPECT_EQ(volumes.GetClusterGeometry(L"G:", geometry), Status::IoError);
    ASSERT_EQ(
        w.backend->Files().Open(L"G:\\x.txt", platform::kAccessWrite, platform::Disposition::CreateAlways, 0, 0, file),
        Status::Ok);
    // The file is closed before the deletion, so that the refusal comes from "deleteFails" and not
    // from a handle still open.
    file.reset();
    EXPECT_EQ(w.backend->Files().Delete(L"G:\\x.txt"), Status::AccessDenied);

    EXPECT_EQ(volumes.GetVolumeInformation(L"H:", info), Status::NotReady);  // reader without a card
    // The device path is available even for a drive that is not ready.
    EXPECT_EQ(volumes.VolumePath(L"H:"), L"\\\\.\\H:");

    const auto drives = volumes.ListDrives();
    // The empty reader H: is listed too, and the indices below rely on the list keeping the order
    // of the JSON.
    ASSERT_EQ(drives.size(), 4u);
    EXPECT_EQ(drives[1].name, L"F:");
    EXPECT_EQ(drives[1].type, platform::DriveType::Fixed);
    // E: does not set "removable", so this also pins the default.
    EXPECT_EQ(drives[0].type, platform::DriveType::Removable);
}

TEST(SimWorld, BadWorldsAreRefusedWithAReason) {
    struct Case {
        const char* json;
        // Only a part of the expected message, so the wording around it may change without
        // breaking the case.
        const char* reason;
    };
    // Each text breaks one rule of the world format. The pair "E:" and "e:" shows that drive names
    // are compared without regard to case.
    const Case cases[] = {
        {R"({"drives": [{"name": "E:", "card": {"busyAnswer": 1}}]})", "busyAnswer"},
        {R"({"drives": [{"name": "E"}]})", "drive letter"},
        {R"({"drives": [{"name": "E:", "card": {"capacity": 100}}]})", "capacity"},
        {R"({"drives": [{"name": "E:", "faults": {"failCommands": [0]}}]})", "count from 1"},
        {R"({"drives": [{"name": "E:"}, {"name": "e:"}]})", "twice"},
        {R"({"drives": [)", "JSON"},
        {R"({})", "no \"drives\", \"readers\" or \"sdCards\" list"},
        {R"({"sdCards": [{"record": "r.json"}]})", "sdCards[0].device: missing"},
        {R"({"sdCards": [{"device": "/dev/mmcblk0"}]})", "sdCards[0].record: missing"},
        {R"({"sdCards": [{"device": "/dev/mmcblk0", "record": "/nonexistent/r.json"}]})",
         "record /nonexistent/r.json: cannot be opened"},
        // Bytes the parser quotes from a file that is not text stay readable in the message.
        {"\xFF\xFE{", "line 1, column 1: syntax error while parsing value - invalid literal; last read: '\\xFF'"},
    };
    for (const Case& c : cases) {
        try {
            // Reaching the next line means the bad world was accepted. An exception of another
            // type is not caught below and fails the test as well.
            sim::LoadWorldText(c.json, "");
            ADD_FAILURE() << c.json;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
    std::string error;
    // This entry point reports by a null backend and a filled error text, where LoadWorldText
    // throws.
    EXPECT_EQ(platform::MakeSimBackend("/nonexistent/world.json", error), nullptr);
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace carvisk::simtest
