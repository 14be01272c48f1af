/*
 * Turns literal mountinfo text into MountEntry records, looks them up by device number, and maps
 * kernel file system names to display names. Nothing is read from the running system, so the
 * results don't depend on its mounts.
 */
#include <gtest/gtest.h>

#include "platform/linux/volume_mounts.h"

namespace carvisk::platform::native {
namespace {

TEST(MountInfo, ParsesDevicesMountPointsTypesAndReadOnly) {
    const char* text =
        "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw,discard\n"
        "60 27 8:17 / /media/user/MY\\040CARD rw,nosuid shared:5 master:1 - vfat /dev/sdb1 rw,fmask=0022\n"
        "61 27 179:1 / /mnt/sd ro,relatime - exfat /dev/mmcblk0p1 rw\n"
        "62 27 7:0 / /mnt/loop rw - ntfs3 /dev/loop0 ro,uid=0\n"
        "garbage line\n"
        "63 27 x:y / /bad rw - ext4 /dev/bad rw\n"
        "64 27 8:33 / /short rw\n";
    const std::vector<MountEntry> mounts = ParseMountInfo(text);
    // Seven lines give four entries: the garbage line, the x:y number and the line without the " -
    // " part are dropped, and the rest keep their order.
    ASSERT_EQ(mounts.size(), 4u);
    EXPECT_EQ(mounts[1].major, 8u);
    EXPECT_EQ(mounts[1].minor, 17u);
    EXPECT_EQ(mounts[1].mountPoint, "/media/user/MY CARD");
    EXPECT_EQ(mounts[1].fileSystemType, "vfat");  // optional fields skipped
    EXPECT_EQ(mounts[1].source, "/dev/sdb1");
    EXPECT_FALSE(mounts[1].readOnly);
    EXPECT_TRUE(mounts[2].readOnly);   // mount read-only
    // Either side of the " - " can make an entry read-only.
    EXPECT_TRUE(mounts[3].readOnly);   // super block read-only
    ASSERT_NE(FindMount(mounts, 179, 1), nullptr);
    EXPECT_EQ(FindMount(mounts, 179, 1)->mountPoint, "/mnt/sd");
    EXPECT_EQ(FindMount(mounts, 179, 2), nullptr);
}

// A name without a Windows counterpart, such as ext4, comes back unchanged.
TEST(MountInfo, FileSystemNamesAsWindowsShowsThem) {
    EXPECT_EQ(FileSystemDisplayName("vfat"), L"FAT32");
    EXPECT_EQ(FileSystemDisplayName("exfat"), L"exFAT");
    EXPECT_EQ(FileSystemDisplayName("ntfs3"), L"NTFS");
    EXPECT_EQ(FileSystemDisplayName("ext4"), L"ext4");
}

}  // namespace
}  // namespace carvisk::platform::native
