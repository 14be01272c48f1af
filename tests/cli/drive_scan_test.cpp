// What `read --all` (and the timer) takes from a scan: SD media with a medium and no mounted file
// system, one drive per disk; everything else only when named.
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
    drives.push_back(protectedCard);  // taken: its reading says why it cannot be read
    ScannedDrive vendor = Drive("usb:1e3d:2022:CARVISK0001", "usb:1e3d:2022:CARVISK0001", true);
    vendor.readerType = 1;
    drives.push_back(vendor);
    drives.push_back(Drive("/dev/sdg1", "/dev/sdg", true));  // a backend listing only a partition

    EXPECT_EQ(CardsToRead(drives), (std::vector<std::string>{"/dev/sdb", "/dev/mmcblk1", "/dev/sdf", "/dev/sdg1"}));
}

TEST(CardsToRead, NothingToTakeIsEmpty) {
    EXPECT_TRUE(CardsToRead({}).empty());
    EXPECT_TRUE(CardsToRead({Drive("E:", "E:", false)}).empty());
    EXPECT_EQ(CardsToRead({Drive("E:", "E:", true)}), std::vector<std::string>{"E:"});
}

}  // namespace
}  // namespace carvisk::cli
