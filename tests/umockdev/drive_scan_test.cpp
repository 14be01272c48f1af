// The drive scan of a real-looking machine under umockdev: the Linux drive list, `carvisk scan`'s
// entries, what `read --all` takes and Tessaly's drive list, all through the real sysfs walk,
// /dev/disk/by-id and mountinfo of the native backend.
#include "cli/drive_scan.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cli/card_journal.h"
#include "machine_testbed.h"
#include "platform/platform.h"
#include "tool/core/drive_detection.h"

namespace carvisk::test {
namespace {

using platform::DriveType;

struct Expected {
    const char* name;
    DriveType type;
    bool sdMedia;
    bool medium;
    std::uint64_t sizeBytes;
    bool readOnly;
    const char* stableId;
};

std::string Describe(const platform::DriveEntry& d) {
    return platform::Utf16ToSystemText(d.name) + " type " + std::to_string(static_cast<int>(d.type)) + " sd " +
           std::to_string(d.sdMedia) + " medium " + std::to_string(d.mediumPresent) + " size " +
           std::to_string(d.sizeBytes) + " ro " + std::to_string(d.readOnly) + " mounted " +
           std::to_string(d.mountedUnguarded) + " id " + platform::Utf16ToSystemText(d.stableId) + " disk " +
           platform::Utf16ToSystemText(d.diskName);
}

std::string Describe(const Expected& e) {
    return std::string(e.name) + " type " + std::to_string(static_cast<int>(e.type)) + " sd " +
           std::to_string(e.sdMedia) + " medium " + std::to_string(e.medium) + " size " + std::to_string(e.sizeBytes) +
           " ro " + std::to_string(e.readOnly) + " mounted 0 id " + e.stableId + " disk " + e.name;
}

// One entry per whole disk, under the disk's name: the card of two partitions once, the empty
// reader's slots, the SD slot and the eMMC apart, never the system disk nor an unbound loop device.
// SD media only on positive evidence: USB SSDs and a stick with a CD-ROM LUN are not, whatever their
// model names or LUN counts say.
TEST(MachineDriveScan, ListsEachDiskOnceWithItsFacts) {
    MachineTestbed machine;
    auto backend = platform::MakeNativeBackend();
    const Expected expected[] = {
        {"/dev/mmcblk0", DriveType::Removable, true, true, 31116288ull * 512, false, "mmc-SD16G_0x1234abcd"},
        {"/dev/mmcblk1", DriveType::Fixed, false, true, 30535680ull * 512, false, "mmc-DG4016_0x9a8b7c6d"},
        {"/dev/sdb", DriveType::Removable, true, true, 15523840ull * 512, false,
         "usb-Generic-_SD_MMC_20120926571200000-0:0"},
        {"/dev/sdc", DriveType::Removable, true, false, 0, false, "usb-Generic_STORAGE_DEVICE_000000000819-0:0"},
        {"/dev/sdd", DriveType::Removable, true, false, 0, false, "usb-Generic_STORAGE_DEVICE_000000000819-0:1"},
        {"/dev/sde", DriveType::Removable, false, true, 30031872ull * 512, false,
         "usb-SanDisk_Cruzer_Blade_4C530001230101112233-0:0"},
        {"/dev/sdf", DriveType::Removable, true, true, 7741440ull * 512, true, "usb-Mass_Card_Reader_812220121004-0:0"},
        {"/dev/sdg", DriveType::Removable, true, true, 16384ull * 512, false, "usb-Carvisk_Reader_CARVISK0001-0:0"},
        {"/dev/sdh", DriveType::Removable, false, true, 1953525168ull * 512, false,
         "usb-Samsung_Portable_SSD_T5_1234567890AB-0:0"},
        {"/dev/sdi", DriveType::Removable, false, true, 1953525168ull * 512, false,
         "usb-Samsung_PSSD_T7_S5T2NS0R123456-0:0"},
        {"/dev/sdj", DriveType::Removable, false, true, 1953525168ull * 512, false,
         "usb-Samsung_SSD_860_EVO_DD56419883F0D-0:0"},
        {"/dev/sdk", DriveType::Removable, false, true, 15633408ull * 512, false,
         "usb-SanDisk_U3_Cruzer_Micro_0774910DB5A0F5B3-0:1"},
        {"/dev/sr0", DriveType::Removable, false, true, 16384ull * 512, true,
         "usb-SanDisk_U3_Cruzer_Micro_0774910DB5A0F5B3-0:0"},
    };
    std::vector<std::string> got, want;
    for (const platform::DriveEntry& d : backend->Volumes().ListDrives()) got.push_back(Describe(d));
    for (const Expected& e : expected) want.push_back(Describe(e));
    EXPECT_EQ(got, want);
}

// `carvisk scan` sees the same disks and the vendor reader by its USB identity; `read --all` takes
// the SD media with a card (the vendor reader's card as its disk, which names the reader above it),
// and stops taking the card reader's card once a partition of it is mounted.
TEST(MachineDriveScan, ReadAllTakesSdMediaWithoutMountedFileSystems) {
    MachineTestbed machine;
    auto backend = platform::MakeNativeBackend();
    const std::vector<cli::ScannedDrive> drives = cli::ScanDrives(*backend);
    ASSERT_FALSE(drives.empty());
    const cli::ScannedDrive& reader = drives.back();
    EXPECT_EQ(reader.name, "usb:1e3d:2022:CARVISK0001");
    EXPECT_EQ(reader.stableId, reader.name);
    EXPECT_EQ(reader.readerType, ReaderType::VendorDriver);
    for (const cli::ScannedDrive& d : drives)
        EXPECT_EQ(d.vendorReader, d.name == "/dev/sdg" ? reader.name : "") << d.name;
    EXPECT_EQ(cli::CardsToRead(drives), (std::vector<std::string>{"/dev/mmcblk0", "/dev/sdb", "/dev/sdf", "/dev/sdg"}));

    machine.SetMountInfo({kSystemRootMount, kCardMount});
    const std::vector<cli::ScannedDrive> mounted = cli::ScanDrives(*backend);
    for (const cli::ScannedDrive& d : mounted) EXPECT_EQ(d.mounted, d.name == "/dev/sdb") << d.name;
    EXPECT_EQ(cli::CardsToRead(mounted), (std::vector<std::string>{"/dev/mmcblk0", "/dev/sdf", "/dev/sdg"}));
}

// A card read by a partition's name journals under its disk's identity, as read by the disk's name:
// the scan lists no partition, the backend names its disk.
TEST(MachineDriveScan, PartitionSharesItsDisksJournalIdentity) {
    MachineTestbed machine;
    auto backend = platform::MakeNativeBackend();
    const cli::CardIdentity disk = cli::IdentityOf(*backend, "/dev/sdb");
    EXPECT_EQ(disk.stableId, "usb-Generic-_SD_MMC_20120926571200000-0:0");
    EXPECT_EQ(disk.sizeBytes, 15523840ull * 512);
    for (const char* partition : {"/dev/sdb1", "/dev/sdb2"}) {
        EXPECT_EQ(cli::IdentityOf(*backend, partition), disk) << partition;
    }
}

// Without a root mount nothing is known to hold the system: the system disk is listed then, as a
// fixed disk that `read --all` never takes.
TEST(MachineDriveScan, SystemDiskIsNeverTakenByReadAll) {
    MachineTestbed machine;
    machine.SetMountInfo({});
    auto backend = platform::MakeNativeBackend();
    const std::vector<cli::ScannedDrive> drives = cli::ScanDrives(*backend);
    const std::vector<std::string> taken = cli::CardsToRead(drives);
    EXPECT_EQ(std::count(taken.begin(), taken.end(), "/dev/sda"), 0);
    EXPECT_EQ(std::count(taken.begin(), taken.end(), "/dev/sde"), 0);
    EXPECT_EQ(std::count(taken.begin(), taken.end(), "/dev/mmcblk1"), 0);
}

// Tessaly lists the removable disks that hold a medium, each card once under its disk's name: the
// empty reader's slots and the eMMC are not offered, nor the vendor reader whose card is its disk's.
TEST(MachineDriveScan, TessalyListsEachCardOnce) {
    MachineTestbed machine;
    auto backend = platform::MakeNativeBackend();
    tool::CDriveDetection detection(backend->Volumes(), tool::kDriveRemovable, {}, &backend->Readers());
    std::vector<std::wstring> names;
    std::vector<CDriveInfo> records;
    std::vector<std::wstring> captions;
    detection.Execute(names, records, [&captions](const std::wstring& caption, bool) { captions.push_back(caption); });
    std::vector<std::string> listed;
    for (const std::wstring& name : names) listed.push_back(platform::Utf16ToSystemText(name));
    EXPECT_EQ(listed, (std::vector<std::string>{"/dev/mmcblk0", "/dev/sdb", "/dev/sde", "/dev/sdf", "/dev/sdg",
                                                "/dev/sdh", "/dev/sdi", "/dev/sdj", "/dev/sdk", "/dev/sr0"}));
    EXPECT_EQ(captions.size(), names.size());
}

// `carvisk scan --json` itself, run in the testbed (it inherits the preload and the testbed's
// folder): each card once under its disk, the vendor reader by its USB identity, never the system disk.
TEST(MachineDriveScan, CarviskScanProgram) {
    MachineTestbed machine;
    std::string out;
    {
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(CARVISK_PROGRAM " scan --json", "r"), &::pclose);
        ASSERT_NE(pipe, nullptr);
        char chunk[4096];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe.get())) > 0;) out.append(chunk, n);
    }
    const auto count = [&out](const std::string& text) {
        std::size_t n = 0;
        for (std::size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count(R"("name": "/dev/sdb")"), 1u) << out;
    EXPECT_EQ(count("/dev/sdb1"), 0u);
    EXPECT_EQ(count("/dev/sda"), 0u);
    EXPECT_EQ(count(R"("stable_id": "usb-Generic-_SD_MMC_20120926571200000-0:0")"), 1u);
    EXPECT_EQ(count(R"("name": "usb:1e3d:2022:CARVISK0001")"), 1u);
    EXPECT_EQ(count(R"("read_only": true)"), 2u);  // the write-protected card, the stick's CD-ROM LUN
    EXPECT_EQ(count(R"("sd_media": true)"), 7u);   // the SD slot, five reader disks, the vendor reader
}

// `carvisk card-slot`, the udev rule's helper, run in the testbed: it gives a disk or partition to the
// seat exactly when `read --all` would read its disk's card (the same rule), and never a system disk.
TEST(MachineDriveScan, CardSlotHelperNamesWhatReadAllTakes) {
    MachineTestbed machine;
    const struct {
        const char* device;
        bool cardSlot;
    } cases[] = {
        {"/dev/sdb", true},   {"/dev/sdb1", true},     {"/dev/sdc", true},        {"/dev/sdf", true},
        {"/dev/sdg", true},   {"/dev/mmcblk0", true},  {"/dev/mmcblk0p1", true},  {"/dev/sda", false},
        {"/dev/sda2", false}, {"/dev/sde", false},     {"/dev/sde1", false},      {"/dev/sdh", false},
        {"/dev/sdh1", false}, {"/dev/sdi1", false},    {"/dev/sdj1", false},      {"/dev/sdk", false},
        {"/dev/sr0", false},  {"/dev/mmcblk1", false}, {"/dev/mmcblk1p1", false}, {"/dev/no-such-disk", false},
    };
    for (const auto& c : cases) {
        const std::string command = std::string(CARVISK_PROGRAM " card-slot ") + c.device + " >/dev/null";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << c.device;
        EXPECT_EQ(WEXITSTATUS(status), c.cardSlot ? 0 : 1) << c.device;
    }
}

}  // namespace
}  // namespace carvisk::test
