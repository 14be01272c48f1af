/*
 * Exercises raw sector access to a removable drive, its volume lock and the drive information
 * built on top of them, with a fake drive in place of the operating system. Each test prepares a
 * FakeDrive, installs it with ScopedFakeBackend and then takes the volumes from
 * platform::CurrentBackend(), so the backend has to be in place before a drive is opened or
 * refreshed. The fake keeps two records: the SCSI requests, for checking exact commands, and a
 * list of events, for checking the order of open, lock, unlock and close. Its status and failure
 * fields choose which step goes wrong.
 */
#include "common/usb_drive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/drive_info.h"
#include "common/error.h"
#include "fake_volume_backend.h"
#include "library/transport/normal_reader_io.h"

namespace carvisk {
namespace {

using testing::FakeDrive;
using testing::ScopedFakeBackend;
using Events = std::vector<std::string>;

// Cuts the command at its own cdbLength, so a wrong length fails the comparison as surely as a
// wrong byte.
std::vector<std::uint8_t> Cdb(const platform::ScsiRequest& r) { return {r.cdb, r.cdb + r.cdbLength}; }

TEST(CUsbDrive, SectorCommandsCarryExactCdbsDirectionsAndTimeouts) {
    FakeDrive fake;
    ScopedFakeBackend backend(fake);
    // With true as the last argument the drive is opened without a volume lock, so no lock
    // requests are involved here.
    CUsbDrive drive(platform::CurrentBackend().Volumes(), L"\\\\.\\E:", true);
    std::vector<std::uint8_t> buffer(3 * 512);
    drive.ReadSectors(0x01020304, 3, buffer.data());
    drive.WriteSectors(0xA0B0C0D0, 0x10002, buffer.data());  // only the low 16 bits reach the command
    drive.ReadCapacity();

    struct Expected {
        std::vector<std::uint8_t> cdb;
        platform::ScsiDirection direction;
        std::uint32_t length, timeout;
    };
    // In the two transfer commands the address is big-endian in bytes 2 to 5 and the count
    // big-endian in bytes 7 and 8. The count 0x10002 therefore appears as 0, 2, while the transfer
    // length still covers all 0x10002 sectors.
    const Expected expected[] = {
        {{0x28, 0, 1, 2, 3, 4, 0, 0, 3, 0}, platform::ScsiDirection::In, 3 * 512, 6},
        {{0x2A, 0, 0xA0, 0xB0, 0xC0, 0xD0, 0, 0, 2, 0}, platform::ScsiDirection::Out, 0x10002u * 512, 6},
        {{0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, platform::ScsiDirection::In, 8, 2},
    };
    ASSERT_EQ(fake.requests.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Cdb(fake.requests[i]), expected[i].cdb) << i;
        EXPECT_EQ(fake.requests[i].direction, expected[i].direction) << i;
        EXPECT_EQ(fake.requests[i].transferLength, expected[i].length) << i;
        EXPECT_EQ(fake.requests[i].timeoutSeconds, expected[i].timeout) << i;
    }
    EXPECT_EQ(fake.requests[0].buffer, buffer.data());  // the caller's buffer, no copy
}

TEST(CUsbDrive, CapacityIsLastAddressPlusOneExceptZero) {
    struct Case {
        std::uint32_t lastLba;
        std::uint8_t status;
        std::uint32_t sectors;
    };
    // The device answers with the last address, so 0x3FFFF means 0x40000 sectors and 1 means 2. A
    // last address of 0 is taken as no medium and gives 0, not 1, and so does the answer with
    // status 0x02.
    const Case cases[] = {{0x0003FFFF, 0, 0x40000}, {0, 0, 0}, {1, 0, 2}, {0x0003FFFF, 0x02, 0}};
    for (const Case& c : cases) {
        FakeDrive fake;
        fake.lastLba = c.lastLba;
        fake.scsiStatus = c.status;  // an answered error leaves the data zero
        ScopedFakeBackend backend(fake);
        CUsbDrive drive(platform::CurrentBackend().Volumes(), L"\\\\.\\E:", true);
        EXPECT_EQ(drive.ReadCapacity(), c.sectors) << c.lastLba;
    }
}

// Runs the action and hands back a copy of its CError, so that code and text can be checked
// outside the handler. When nothing is thrown it records a failure and returns a default CError,
// which lets the calling test run on. Other exception types pass through.
CError Caught(const std::function<void()>& action) {
    try {
        action();
    } catch (const CError& e) {
        return e;
    }
    ADD_FAILURE() << "no error";
    return CError();
}

TEST(CUsbDrive, FailuresRaiseTheirCodesAndTheDriveStaysUsable) {
    FakeDrive fake;
    ScopedFakeBackend backend(fake);
    CUsbDrive drive(platform::CurrentBackend().Volumes(), L"\\\\.\\E:", true);
    std::vector<std::uint8_t> buffer(512);
    struct Case {
        std::function<void()> action;
        std::int32_t code;
        std::wstring message;
    };
    // The number in brackets tells the direction: 0 for a read, 1 for a write. Both share code
    // 0x1002, while a failed capacity query has a code and text of its own.
    const Case cases[] = {
        {[&] { drive.ReadSectors(0, 1, buffer.data()); }, 0x1002, L"USB Transaction Error (0)"},
        {[&] { drive.WriteSectors(0, 1, buffer.data()); }, 0x1002, L"USB Transaction Error (1)"},
        {[&] { drive.ReadCapacity(); }, 0x1200, L"[Error] : Cannot read USB disk size."},
    };
    for (const Case& c : cases) {
        // One failure is armed and the action uses it up, so the read at the end of the loop body
        // meets a working drive.
        fake.scsiFailuresLeft = 1;
        const CError e = Caught(c.action);
        EXPECT_EQ(e.GetCodes(), static_cast<std::uint64_t>(c.code));
        EXPECT_EQ(e.Message(), c.message);
        EXPECT_TRUE(drive.IsOpen());
        drive.ReadSectors(0, 1, buffer.data());  // the next command goes through
    }
}

TEST(CUsbDrive, TransfersAnsweredWithAnErrorStatusFail) {
    FakeDrive fake;
    fake.scsiStatus = 0x02;  // CHECK CONDITION: delivered, but nothing was moved
    ScopedFakeBackend backend(fake);
    CUsbDrive drive(platform::CurrentBackend().Volumes(), L"\\.\E:", true);
    std::vector<std::uint8_t> buffer(512);
    // The request itself succeeds here and the status alone makes the transfer an error.
    // ReadCapacity treats the same status differently: it returns 0 and raises nothing.
    EXPECT_EQ(Caught([&] { drive.ReadSectors(0, 1, buffer.data()); }).Message(), L"USB Transaction Error (0)");
    EXPECT_EQ(Caught([&] { drive.WriteSectors(0, 1, buffer.data()); }).Message(), L"USB Transaction Error (1)");
}

TEST(CUsbDrive, OpenFailuresNameThePathAndLeaveNothingOpen) {
    FakeDrive missing;
    missing.openStatus = platform::Status::NotFound;
    FakeDrive refused;
    refused.openStatus = platform::Status::AccessDenied;
    FakeDrive system;
    system.systemDrive = true;
    struct Case {
        FakeDrive* fake;
        std::int32_t code;
        std::wstring message;
    };
    // A missing drive and a refused one share code 0x100A and differ in their text, so a caller
    // that must tell them apart cannot go by the code. The system drive has its own code, 0x100B.
    const Case cases[] = {
        {&missing, 0x100A, L"Drive not found, please detect again! \\\\.\\Q:"},
        {&refused, 0x100A, L"permission denied opening \\\\.\\Q:: " + platform::DeviceAccessAdvice()},
        {&system, 0x100B, L"Drive holds the running system, refused! \\\\.\\Q:"},
    };
    for (const Case& c : cases) {
        ScopedFakeBackend backend(*c.fake);
        // The error leaves the constructor, so no CUsbDrive exists whose destructor could close a
        // handle. The count of open volumes checks that the constructor left none behind.
        const CError e = Caught([] { CUsbDrive drive(platform::CurrentBackend().Volumes(), L"\\\\.\\Q:", false); });
        EXPECT_EQ(e.GetCodes(), static_cast<std::uint64_t>(c.code));
        EXPECT_EQ(e.Message(), c.message);
        EXPECT_EQ(c.fake->openVolumes, 0);
    }
    EXPECT_EQ(system.events, Events{});  // refused before any open
}

TEST(CVolumeLock, RetriedThreeTimesThenWorkGoesOnUnlocked) {
    struct Case {
        int failures;
        bool unsupported;
        bool locked;
        Events events;
    };
    // Two failures still end in a lock at the third attempt. After three failures the drive goes
    // on unlocked and the read is sent anyway, yet an unlock is still issued before the close.
    // Where locks are unsupported, neither lock nor unlock appears.
    const Case cases[] = {
        {0, false, true, {"open \\\\.\\E:", "lock", "scsi 28", "unlock", "close"}},
        {2, false, true, {"open \\\\.\\E:", "lock", "lock", "lock", "scsi 28", "unlock", "close"}},
        {3, false, false, {"open \\\\.\\E:", "lock", "lock", "lock", "scsi 28", "unlock", "close"}},
        {0, true, false, {"open \\\\.\\E:", "scsi 28", "close"}},  // before Windows 7: no requests
    };
    for (const Case& c : cases) {
        FakeDrive fake;
        fake.lockFailures = c.failures;
        fake.locksUnsupported = c.unsupported;
        ScopedFakeBackend backend(fake);
        {
            // The inner scope destroys the drive before the events are compared, since the closing
            // unlock and close come from its destructor.
            CUsbDrive drive(platform::CurrentBackend().Volumes(), L"\\\\.\\E:", false);
            EXPECT_EQ(drive.IsLocked(), c.locked) << c.failures;
            std::vector<std::uint8_t> buffer(512);
            drive.ReadSectors(0, 1, buffer.data());
        }
        EXPECT_EQ(fake.events, c.events) << c.failures;
    }
}

TEST(CUsbDrive, SetLockedTogglesTheLockExceptWithNoLock) {
    FakeDrive fake;
    ScopedFakeBackend backend(fake);
    {
        CUsbDrive drive(platform::CurrentBackend().Volumes(), L"\\\\.\\E:", false);
        // The drive starts out locked because it was opened with false, so this call has a lock to
        // release.
        drive.SetLocked(false);
        EXPECT_FALSE(drive.IsLocked());
        drive.SetLocked(true);
        EXPECT_TRUE(drive.IsLocked());
    }
    {
        CUsbDrive drive(platform::CurrentBackend().Volumes(), L"\\\\.\\E:", true);
        // Opened without a lock, the drive ignores the request: IsLocked() stays false and no
        // event is added.
        drive.SetLocked(true);
        EXPECT_FALSE(drive.IsLocked());
    }
    // Both drives share one fake, so the list runs through both scopes. The second unlock belongs
    // to the first drive's destructor, which releases the lock taken again by SetLocked(true).
    EXPECT_EQ(fake.events,
              (Events{"open \\\\.\\E:", "lock", "unlock", "lock", "unlock", "close", "open \\\\.\\E:", "close"}));
}

TEST(CNormalReaderIo, SectorOperationsReachTheDrive) {
    FakeDrive fake;
    fake.lastLba = 99;
    ScopedFakeBackend backend(fake);
    CUsbDrive drive(platform::CurrentBackend().Volumes(), L"\\\\.\\E:", true);
    CNormalReaderIo io(&drive);
    std::vector<std::uint8_t> block(512, 0x5A);
    io.WriteBlock(3, block.data());
    io.WriteSectors(0, 1, block.data());
    // lastLba is 99, so the capacity is 99 + 1 = 100 sectors.
    EXPECT_EQ(io.GetCapacity(), 100u);
    io.IdentifyCard(CardSetting{0, 2, 0, 512});
    std::vector<std::uint8_t> back(1024);
    io.ReadSectors(3, 1, back.data());
    // Sector 3 returns the 0x5A stored by WriteBlock, which shows that block and sector calls use
    // the same addressing.
    EXPECT_EQ(back[0], 0x5A);
    ASSERT_EQ(fake.requests.size(), 5u);
    EXPECT_EQ(Cdb(fake.requests[0]), (std::vector<std::uint8_t>{0x2A, 0, 0, 0, 0, 3, 0, 0, 1, 0}));
    EXPECT_EQ(Cdb(fake.requests[1]), (std::vector<std::uint8_t>{0x2A, 0, 0, 0, 0, 0, 0, 0, 1, 0}));
    EXPECT_EQ(fake.requests[2].cdb[0], 0x25);
    // IdentifyCard also ends up as a READ CAPACITY, so the five requests are two writes, two
    // capacity queries and one read.
    EXPECT_EQ(fake.requests[3].cdb[0], 0x25);
}

// ------------------------------------------------------------------------------------------------

TEST(CDriveInfo, RefreshOrderOfRequests) {
    struct Case {
        const char* what;
        std::wstring fileSystem;
        platform::Status infoStatus;
        bool mounted;
        Events events;
    };
    // The lock is given up before the free-space query and taken again after it. Without a mounted
    // volume the query is skipped, and so is the second lock. NTFS skips both the locking and the
    // mounted test, which is why its false mounted flag does not stop the free-space query.
    const Case cases[] = {
        {"FAT: unlocked around free space, locked again, released before close",
         L"FAT32",
         platform::Status::Ok,
         true,
         {"volume info", "open \\\\.\\E:", "lock", "scsi 25", "mounted?", "unlock", "free space", "lock", "unlock",
          "close"}},
        {"NTFS: never locked, no mounted test",
         L"NTFS",
         platform::Status::Ok,
         false,
         {"volume info", "open \\\\.\\E:", "scsi 25", "free space", "close"}},
        {"not mounted: no free-space query",
         L"FAT32",
         platform::Status::Ok,
         false,
         {"volume info", "open \\\\.\\E:", "lock", "scsi 25", "mounted?", "unlock", "close"}},
        {"empty reader: no READ CAPACITY",
         L"",
         platform::Status::NotReady,
         true,
         {"volume info", "open \\\\.\\E:", "lock", "mounted?", "unlock", "free space", "lock", "unlock", "close"}},
    };
    for (const Case& c : cases) {
        FakeDrive fake;
        fake.fileSystemName = c.fileSystem;
        fake.volumeInfoStatus = c.infoStatus;
        fake.mounted = c.mounted;
        // An empty reader fails both queries, so the fake has to refuse free space as well as
        // volume information.
        if (c.infoStatus == platform::Status::NotReady) fake.freeSpaceStatus = platform::Status::NotReady;
        ScopedFakeBackend backend(fake);
        CDriveInfo info(L"E:");
        info.Refresh(platform::CurrentBackend().Volumes());
        EXPECT_EQ(fake.events, c.events) << c.what;
        EXPECT_EQ(fake.openVolumes, 0) << c.what;
    }
}

TEST(CDriveInfo, SizesAndFlagsFromEachOutcome) {
    FakeDrive ok;
    FakeDrive noFreeSpace;  // larger than 4 GiB: 64-bit products
    // 0x2000000 sectors of 512 bytes make 17,179,869,184 bytes, a product that would wrap to 0 in
    // 32 bits.
    noFreeSpace.lastLba = 0x01FFFFFF;
    noFreeSpace.freeSpaceStatus = platform::Status::IoError;
    FakeDrive noFs;
    noFs.volumeInfoStatus = platform::Status::NotFound;
    noFs.mounted = false;
    FakeDrive empty;
    empty.volumeInfoStatus = platform::Status::NotReady;
    empty.freeSpaceStatus = platform::Status::NotReady;
    FakeDrive readOnly;
    readOnly.fileSystemFlags = platform::kFileReadOnlyVolume;

    struct Case {
        const char* what;
        FakeDrive* fake;
        std::wstring fileSystem, label;
        std::uint64_t medium, total;
        bool sizeValid, freeValid, infoValid, readOnly;
    };
    // The medium size comes from READ CAPACITY, the total from the free-space query, here 2000.
    // When that query fails or is skipped, the total falls back to the medium size and SizeValid()
    // stays true. An empty reader has neither figure, so both are 0 and the size is invalid.
    const Case cases[] = {
        {"ok", &ok, L"FAT32", L"CARD", 0x40000ull * 512, 2000, true, true, true, false},
        {"no free space", &noFreeSpace, L"FAT32", L"CARD", 0x2000000ull * 512, 0x2000000ull * 512, true, false, true,
         false},
        {"no file system", &noFs, L"No FS", L"", 0x40000ull * 512, 0x40000ull * 512, true, false, false, false},
        {"empty reader", &empty, L"No FS", L"", 0, 0, false, false, false, false},
        {"read-only", &readOnly, L"FAT32", L"CARD", 0x40000ull * 512, 2000, true, true, true, true},
    };
    for (const Case& c : cases) {
        ScopedFakeBackend backend(*c.fake);
        CDriveInfo info(L"E:");
        info.Refresh(platform::CurrentBackend().Volumes());
        EXPECT_EQ(info.FileSystemName(), c.fileSystem) << c.what;
        EXPECT_EQ(info.VolumeLabel(), c.label) << c.what;
        EXPECT_EQ(info.MediumSize(), c.medium) << c.what;
        EXPECT_EQ(info.TotalBytes(), c.total) << c.what;
        EXPECT_EQ(info.SizeValid(), c.sizeValid) << c.what;
        EXPECT_EQ(info.FreeSpaceValid(), c.freeValid) << c.what;
        EXPECT_EQ(info.VolumeInfoValid(), c.infoValid) << c.what;
        // The combined flag needs both parts: a FAT32 card without free-space figures does not
        // satisfy it.
        EXPECT_EQ(info.SpaceAndVolumeInfoValid(), c.freeValid && c.infoValid) << c.what;
        EXPECT_EQ(info.ReadOnly(), c.readOnly) << c.what;
    }
}

TEST(CDriveInfo, EmptyNameOpensNothingAndErrorsLeaveTheRefresh) {
    FakeDrive fake;
    ScopedFakeBackend backend(fake);
    CDriveInfo info;
    // Without a name, Refresh returns before it asks the backend for anything, and the size stays
    // invalid.
    info.Refresh(platform::CurrentBackend().Volumes());
    EXPECT_TRUE(fake.events.empty());
    EXPECT_FALSE(info.SizeValid());

    info.SetName(L"E:");
    // The capacity query is the first SCSI command of a refresh, so it takes the armed failure,
    // and its code 0x1200 leaves Refresh unchanged.
    fake.scsiFailuresLeft = 1;
    EXPECT_EQ(Caught([&] { info.Refresh(platform::CurrentBackend().Volumes()); }).GetCodes(), 0x1200u);
    EXPECT_EQ(fake.openVolumes, 0);  // closed on the way out
    EXPECT_EQ(fake.events.back(), "close");

    fake.openStatus = platform::Status::NotFound;
    EXPECT_EQ(Caught([&] { info.Refresh(platform::CurrentBackend().Volumes()); }).GetCodes(), 0x100Au);
    // A failed open must not leave flags that make sizes or names look usable.
    EXPECT_FALSE(info.SizeValid());
    EXPECT_FALSE(info.VolumeInfoValid());
}

}  // namespace
}  // namespace carvisk
