// The ordinary reader transport against the simulated world, proven through the drives' command logs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/drive_info.h"
#include "common/error.h"
#include "common/usb_drive.h"
#include "library/transport/special_mode2_cmd.h"
#include "platform/sim/sim_backend.h"
#include "sim/world.h"

namespace carvisk {
namespace {

// One drive for each behaviour: E: and F: differ in file system, G: refuses locks, H: has a card
// without a file system, and R: has no card. A capacity of 4194304 bytes is 8192 sectors of 512.
constexpr const char* kWorld = R"({"drives": [
    {"name": "E:", "fileSystem": "FAT32", "card": {"capacity": 4194304}},
    {"name": "F:", "fileSystem": "NTFS", "card": {"capacity": 4194304}},
    {"name": "G:", "canLock": false, "card": {"capacity": 4194304}},
    {"name": "H:", "fileSystem": null, "card": {"capacity": 4194304}},
    {"name": "R:"}
]})";

// The compared part of a log entry. With the defaulted ==, whole logs are compared at once, so a
// missing, extra or reordered command fails a test.
struct Logged {
    std::string what;
    std::uint64_t lba;
    std::uint32_t length;
    bool ok;
    bool operator==(const Logged&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Logged& l) {
    return out << l.what << " " << l.lba << " " << l.length << (l.ok ? "" : " failed");
}

class SimTransport : public ::testing::Test {
protected:
    // A new world for each test, so logs start empty and cards in mode 0. The fixture shares the
    // world with the backend and so sees what the backend's drives received.
    void SetUp() override {
        world_ = sim::LoadWorldText(kWorld, "");
        platform::SetBackendForTesting(platform::MakeSimBackendForWorld(world_));
    }
    // Runs after the test body's locals are gone, so a CUsbDrive can still send its UNLOCK through
    // the simulated backend.
    void TearDown() override { platform::SetBackendForTesting(nullptr); }

    // Copies the log as it stands at the call. The drive must be one named in kWorld; CardMode
    // also needs a card in it, which rules out R:.
    std::vector<Logged> Log(const wchar_t* drive) {
        std::vector<Logged> out;
        for (const sim::CommandLogEntry& e : world_->FindDrive(drive)->Log().Entries()) {
            out.push_back({e.what, e.lba, e.length, e.ok});
        }
        return out;
    }
    int CardMode(const wchar_t* drive) { return world_->FindDrive(drive)->Card()->Mode(); }

    std::shared_ptr<sim::World> world_;
};

TEST_F(SimTransport, SectorCommandsAndCapacityReachTheCard) {
    CUsbDrive drive(platform::CurrentBackend().Volumes(), platform::CurrentBackend().Volumes().VolumePath(L"E:"), true);
    std::vector<std::uint8_t> out(1024), in(1024);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i ^ 0x5A);
    drive.WriteSectors(10, 2, out.data());
    drive.ReadSectors(10, 2, in.data());
    EXPECT_EQ(in, out);
    // The count of sectors, 4194304 / 512, not the last address, 8191, that the SCSI command
    // itself reports. The 8 in the log below is the length of the reply in bytes.
    EXPECT_EQ(drive.ReadCapacity(), 8192u);
    // No LOCK appears because the drive was opened with `true` as its last argument; the tests
    // passing `false` do get one.
    EXPECT_EQ(Log(L"E:"),
              (std::vector<Logged>{
                  {"WRITE(10)", 10, 1024, true}, {"READ(10)", 10, 1024, true}, {"READ CAPACITY(10)", 0, 8, true}}));
}

TEST_F(SimTransport, LockRetriedThreeTimesThenWorkGoesOnUnlocked) {
    {
        // The inner scope ends the drive's life before the log is read: the three UNLOCK attempts
        // come from its destruction, and are made although no lock was ever held.
        CUsbDrive drive(platform::CurrentBackend().Volumes(), platform::CurrentBackend().Volumes().VolumePath(L"G:"),
                        false);
        EXPECT_FALSE(drive.IsLocked());
        std::uint8_t sector[512];
        drive.ReadSectors(0, 1, sector);
    }
    EXPECT_EQ(Log(L"G:"), (std::vector<Logged>{{"LOCK", 0, 0, false},
                                               {"LOCK", 0, 0, false},
                                               {"LOCK", 0, 0, false},
                                               {"READ(10)", 0, 512, true},
                                               {"UNLOCK", 0, 0, false},
                                               {"UNLOCK", 0, 0, false},
                                               {"UNLOCK", 0, 0, false}}));
}

TEST_F(SimTransport, DriveInfoRefreshOrder) {
    struct Case {
        const wchar_t* drive;
        std::vector<Logged> log;
        std::wstring fileSystem;
        bool sizeValid, freeSpaceValid;
        std::uint64_t medium;
    };
    const Logged lock{"LOCK", 0, 0, true}, unlock{"UNLOCK", 0, 0, true}, capacity{"READ CAPACITY(10)", 0, 8, true};
    // Each case has a drive of its own, so no log carries over. For E: the free-space query falls
    // between the first UNLOCK and the second LOCK; it leaves no entry itself.
    const Case cases[] = {
        // Unlocked around the free-space query (a locked volume refuses it) and locked again.
        {L"E:", {lock, capacity, unlock, lock, unlock}, L"FAT32", true, true, 4194304},
        {L"F:", {capacity}, L"NTFS", true, true, 4194304},  // never locked
        {L"H:", {lock, capacity, unlock, lock, capacity, unlock}, L"No FS", true, false, 4194304},
        {L"R:", {lock, unlock}, L"No FS", false, false, 0},  // empty reader: no READ CAPACITY
    };
    for (const Case& c : cases) {
        CDriveInfo info(c.drive);
        info.Refresh(platform::CurrentBackend().Volumes());
        EXPECT_EQ(Log(c.drive), c.log) << platform::Utf16ToSystemText(c.drive);
        EXPECT_EQ(info.FileSystemName(), c.fileSystem);
        EXPECT_EQ(info.SizeValid(), c.sizeValid);
        EXPECT_EQ(info.FreeSpaceValid(), c.freeSpaceValid);
        EXPECT_EQ(info.MediumSize(), c.medium);
    }
}

TEST_F(SimTransport, CommandSectorsSwitchTheCardFirmware) {
    CUsbDrive drive(platform::CurrentBackend().Volumes(), platform::CurrentBackend().Volumes().VolumePath(L"E:"),
                    false);
    // Both modes use one drive, so the return to 0 after the first is what the second starts from.
    for (std::uint8_t mode : {2, 3}) {
        CSpecialMode2Cmd cmd(&drive, L"KDSMART3");
        cmd.EnterSpecialMode(mode);
        EXPECT_EQ(CardMode(L"E:"), mode);
        cmd.LeaveSpecialMode();
        EXPECT_EQ(CardMode(L"E:"), 0);
    }
    // The firmware's own parser accepted them; with another key the card keeps the sector as data,
    // which shows the bytes that went out.
    CSpecialMode2Cmd foreign(&drive, L"OTHERKEY");
    foreign.EnterSpecialMode(3);
    EXPECT_EQ(CardMode(L"E:"), 0);
    CSpecialMode2Cmd::Sector stored{};
    // Sector 0 is where the enter command was written. Its content equals the built sector only
    // because the card took it as plain data.
    foreign.ReadSectors(0, stored.data(), 512);
    EXPECT_EQ(stored, CSpecialMode2Cmd::BuildEnterSector(L"OTHERKEY", 3));
}

TEST_F(SimTransport, VolumeLockReleasedAndRetakenThroughTheCommand) {
    CUsbDrive drive(platform::CurrentBackend().Volumes(), platform::CurrentBackend().Volumes().VolumePath(L"E:"),
                    false);
    // The command works on the drive passed by address, so SetVolumeLock shows in
    // drive.IsLocked(), and the drive must outlive the command.
    CSpecialMode2Cmd cmd(&drive, L"KDSMART3");
    EXPECT_TRUE(cmd.IsOrdinaryReader());
    cmd.SetVolumeLock(false);
    EXPECT_FALSE(drive.IsLocked());
    platform::FreeSpace space;
    // The query serves as a probe of the real lock state: Ok while unlocked, AccessDenied once
    // locked.
    EXPECT_EQ(platform::CurrentBackend().Volumes().GetFreeSpace(L"E:", space), platform::Status::Ok);
    cmd.SetVolumeLock(true);
    EXPECT_TRUE(drive.IsLocked());
    EXPECT_EQ(platform::CurrentBackend().Volumes().GetFreeSpace(L"E:", space), platform::Status::AccessDenied);
}

TEST_F(SimTransport, LengthChecksSendNothing) {
    // Opened without a lock, so the log stays empty until a read gets through.
    CUsbDrive drive(platform::CurrentBackend().Volumes(), platform::CurrentBackend().Volumes().VolumePath(L"E:"), true);
    CSpecialMode2Cmd cmd(&drive, L"KDSMART3");
    std::vector<std::uint8_t> buffer(1024);
    // Zero, one byte to either side of a sector, and a larger length that is no multiple of 512.
    // The length here is in bytes, whereas CUsbDrive::ReadSectors takes a count of sectors.
    for (std::uint32_t length : {0u, 511u, 513u, 1000u}) {
        try {
            cmd.ReadSectors(0, buffer.data(), length);
            ADD_FAILURE() << length;
        } catch (const CError& e) {
            EXPECT_EQ(e.GetCodes(), 0xB000u);
        }
    }
    EXPECT_TRUE(Log(L"E:").empty());
    // A valid length of two sectors goes through, which proves that the empty log above came from
    // the length check and not from a dead connection.
    cmd.ReadSectors(4, buffer.data(), 1024);
    EXPECT_EQ(Log(L"E:"), (std::vector<Logged>{{"READ(10)", 4, 1024, true}}));
}

}  // namespace
}  // namespace carvisk
