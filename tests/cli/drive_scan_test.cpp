// What `read --all` (and the timer) takes from a scan: SD media with a medium and no mounted file
// system, one drive per disk, and vendor readers whose card no listed disk holds; everything else
// only when named. Which reader type a name given to `read` calls for.
#include "cli/drive_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace carvisk::cli {
namespace {

ScannedDrive Drive(const std::string& name, const std::string& disk, bool sdMedia, bool removable = true) {
    ScannedDrive d;
    d.name = name;
    d.disk = disk;
    d.sdMedia = sdMedia;
    d.removable = removable;
    d.mediumPresent = true;
    d.sizeBytes = 8ull << 30;
    return d;
}

TEST(CardsToRead, TakesSdMediaOnlyOncePerDiskAndNeverAMountedOne) {
    std::vector<ScannedDrive> drives;
    drives.push_back(Drive("/dev/sda", "/dev/sda", false, false));  // a fixed disk
    drives.push_back(Drive("/dev/sdb1", "/dev/sdb", true));         // a card's partition listed first
    drives.push_back(Drive("/dev/sdb", "/dev/sdb", true));          // ... and its whole disk
    drives.push_back(Drive("/dev/sdb2", "/dev/sdb", true));
    ScannedDrive empty = Drive("/dev/sdc", "/dev/sdc", true);
    empty.mediumPresent = false;
    drives.push_back(empty);                                 // a reader without a card
    drives.push_back(Drive("/dev/sdd", "/dev/sdd", false));  // a USB stick: removable, not SD
    ScannedDrive mounted = Drive("/dev/sde", "/dev/sde", true);
    mounted.mounted = true;
    drives.push_back(mounted);                                              // a card in use by its file system
    drives.push_back(Drive("/dev/mmcblk0", "/dev/mmcblk0", false, false));  // eMMC
    drives.push_back(Drive("/dev/mmcblk1", "/dev/mmcblk1", true));          // the SD slot
    ScannedDrive protectedCard = Drive("/dev/sdf", "/dev/sdf", true);
    protectedCard.readOnly = true;
    drives.push_back(protectedCard);                         // taken: its reading says why it cannot be read
    drives.push_back(Drive("/dev/sdg1", "/dev/sdg", true));  // a backend listing only a partition
    const auto reader = [](const std::string& name) {
        ScannedDrive r = Drive(name, name, true);
        r.readerType = ReaderType::VendorDriver;
        return r;
    };
    drives.push_back(reader("usb:1e3d:2022:CARVISK0001"));  // its card only reachable through it
    // A reader whose disk the system lists (usb-storage holds it): its card is read as that disk, with
    // a journal, and never through both at once.
    ScannedDrive readerDisk = Drive("/dev/sdh", "/dev/sdh", true);
    readerDisk.vendorReader = "usb:1e3d:2022:carvisk0002";
    drives.push_back(readerDisk);
    ScannedDrive readerWithDisk = reader("usb:1e3d:2022:CARVISK0002");
    readerWithDisk.listedAsDisk = true;
    drives.push_back(readerWithDisk);
    ScannedDrive mountedReader = reader("usb:1e3d:2022:CARVISK0003");
    mountedReader.mounted = true;
    drives.push_back(mountedReader);

    EXPECT_EQ(CardsToRead(drives), (std::vector<std::string>{"/dev/sdb", "/dev/mmcblk1", "/dev/sdf", "/dev/sdh",
                                                             "/dev/sdg1", "usb:1e3d:2022:CARVISK0001"}));
}

TEST(ReaderListedAsDisk, ByTheReaderNameADiskCarriesInAnyCase) {
    platform::DriveEntry disk;
    disk.name = L"/dev/sdh";
    disk.vendorReader = L"usb:1e3d:2022:carvisk0002";
    platform::DriveEntry plain;
    plain.name = L"/dev/sdb";  // no reader above it: an empty name matches nothing
    const std::vector<platform::DriveEntry> drives = {plain, disk};
    EXPECT_TRUE(platform::ReaderListedAsDisk(drives, L"usb:1e3d:2022:CARVISK0002"));
    EXPECT_TRUE(platform::ReaderListedAsDisk(drives, L"usb:1e3d:2022:carvisk0002"));
    EXPECT_FALSE(platform::ReaderListedAsDisk(drives, L"usb:1e3d:2022:carvisk0001"));
    EXPECT_FALSE(platform::ReaderListedAsDisk(drives, L"usb:1e3d:2022:carvisk00021"));
    EXPECT_FALSE(platform::ReaderListedAsDisk(drives, L""));
    EXPECT_FALSE(platform::ReaderListedAsDisk({}, L"usb:1e3d:2022:carvisk0002"));
}

TEST(ReaderTypeOfName, TheScansTypeElseThePathForm) {
    ScannedDrive listed = Drive("\\\\?\\usb#vid_1e3d&pid_2022#sim0001#{a5dcbf10}", "", true);
    listed.readerType = ReaderType::VendorDriver;
    const std::vector<ScannedDrive> scanned = {Drive("E:", "E:", true), Drive("/dev/sdb", "/dev/sdb", true), listed};
    const struct {
        const char* name;
        ReaderType type;
    } cases[] = {
        {"E:", ReaderType::Ordinary},
        {"/dev/sdb", ReaderType::Ordinary},
        {"\\\\?\\usb#vid_1e3d&pid_2022#sim0001#{a5dcbf10}", ReaderType::VendorDriver},
        {"\\\\?\\USB#VID_1E3D&PID_2022#SIM0001#{A5DCBF10}", ReaderType::VendorDriver},  // the same reader in other case
        {"usb:1e3d:2022:CARVISK0009", ReaderType::VendorDriver},                        // a reader's form, not listed
        {"usb:1:4", ReaderType::VendorDriver},
        {"Z:", ReaderType::Ordinary},  // not listed: left to the reading to say it is not found
        {"e:", ReaderType::Ordinary},  // a drive's name is taken as given
        {"/dev/usb", ReaderType::Ordinary},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReaderTypeNumber(ReaderTypeOfName(c.name, scanned)), ReaderTypeNumber(c.type)) << c.name;
    }
}

TEST(CardsToRead, NothingToTakeIsEmpty) {
    EXPECT_TRUE(CardsToRead({}).empty());
    EXPECT_TRUE(CardsToRead({Drive("E:", "E:", false)}).empty());
    EXPECT_EQ(CardsToRead({Drive("E:", "E:", true)}), std::vector<std::string>{"E:"});
}

}  // namespace
}  // namespace carvisk::cli
