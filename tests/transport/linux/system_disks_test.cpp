// The disks of the running system: every system file system followed to its disks through a sysfs
// tree in miniature, and the fail-closed answer wherever a root leads nowhere known; then the same
// through the real sysfs with a loop device.
#include "platform/linux/system_disks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "loop_device.h"
#include "temp_tree.h"

namespace carvisk {
namespace {

namespace fs = std::filesystem;
using platform::native::DeviceNumber;

using test::TempFolder;
using test::WriteText;

// vda (vda1), card reader sdb (sdb1), sdc (sdc2) under mapper dm-0, sdd (sdd1) under RAID md0, and
// loop0 (loop0p1) backed by a file on vda1.
class FakeSysfs {
public:
    // Each entry below becomes a small folder tree of absolute links, so the walk can be followed
    // both by device number and by kernel name. Names and numbers must stay unique within the
    // tree, since creating a link that already exists throws.
    FakeSysfs() {
        Disk("vda", "254:0");
        Partition("vda", "vda1", "254:1");
        Disk("sdb", "8:16");
        Partition("sdb", "sdb1", "8:17");
        Disk("sdc", "8:32");
        Partition("sdc", "sdc2", "8:34");
        Disk("sdd", "8:48");
        Partition("sdd", "sdd1", "8:49");
        Disk("dm-0", "253:0");
        Member("dm-0", "sdc", "sdc2");
        Disk("md0", "9:0");
        Member("md0", "sdd", "sdd1");
        Disk("loop0", "7:0");
        // The partition's major number, 259, differs from its disk's, 7, so the disk can't be
        // worked out from the number. Only the nesting of the folders leads from loop0p1 to loop0.
        Partition("loop0", "loop0p1", "259:0");
        // FakeLookup puts this path on 254:1, so the chain runs loop0 (7:0), the image file, vda1
        // (254:1), vda (254:0).
        WriteText(Folder("loop0") / "loop/backing_file", "/images/root.img\n");
        Disk("loop1", "7:1");
        // Backed by a device node instead of a file: the path is in FakeLookup's table of nodes,
        // as 254:0, and not in its table of files.
        WriteText(Folder("loop1") / "loop/backing_file", "/dev/vda\n");
        // One btrfs file system over sdc2 and sdd1 (RAID1), another on sdb1 alone.
        BtrfsDevice("4d6e", "sdc", "sdc2");
        // The same uuid as the line before, so both members end up in one devices folder. That is
        // how a mount naming only sdc2 can lead to sdd1 too.
        BtrfsDevice("4d6e", "sdd", "sdd1");
        BtrfsDevice("9a01", "sdb", "sdb1");
    }
    std::string Root() const { return sys_.path().string(); }

private:
    fs::path Folder(const std::string& disk) const { return sys_.path() / "devices/block" / disk; }
    // Registers a device under both of sysfs's indexes: dev/block by "major:minor" and class/block
    // by name. Both links point to the one real folder, whose place in the tree tells the parent
    // disk.
    void Link(const fs::path& target, const std::string& name, const std::string& number) {
        fs::create_directories(sys_.path() / "dev/block");
        fs::create_directories(sys_.path() / "class/block");
        fs::create_directory_symlink(target, sys_.path() / "dev/block" / number);
        fs::create_directory_symlink(target, sys_.path() / "class/block" / name);
    }
    void Disk(const std::string& name, const std::string& number) {
        WriteText(Folder(name) / "dev", number + "\n");
        Link(Folder(name), name, number);
    }
    void Partition(const std::string& disk, const std::string& name, const std::string& number) {
        // The partition's folder lies inside its disk's folder, as in the real sysfs, and the
        // "partition" attribute tells it from other subfolders of a disk.
        WriteText(Folder(disk) / name / "dev", number + "\n");
        WriteText(Folder(disk) / name / "partition", "1\n");
        Link(Folder(disk) / name, name, number);
    }
    void BtrfsDevice(const std::string& uuid, const std::string& disk, const std::string& member) {
        fs::create_directories(sys_.path() / "fs/btrfs" / uuid / "devices");
        fs::create_directory_symlink(Folder(disk) / member, sys_.path() / "fs/btrfs" / uuid / "devices" / member);
    }
    // Links run downwards, from the assembled device to what it is built on: dm-0/slaves/sdc2
    // leads into sdc's folder, and from there to sdc.
    void Member(const std::string& holder, const std::string& disk, const std::string& member) {
        fs::create_directories(Folder(holder) / "slaves");
        fs::create_directory_symlink(Folder(disk) / member, Folder(holder) / "slaves" / member);
    }

    // Owns the tree, which is deleted with this object. A string from Root() names a folder that
    // exists only as long as the FakeSysfs does.
    TempFolder sys_;
};

// Paths as the walk sees them: folders and files on file systems, and block device nodes.
platform::native::PathLookup FakeLookup() {
    // Static because the returned lookup keeps references to these tables after the function has
    // ended. Major 0 marks an anonymous device: 0:40 is the tmpfs of the mount texts below, with
    // no disk of its own.
    static const std::map<std::string, DeviceNumber> fileSystems = {
        {"/images/root.img", {254, 1}}, {"/lower", {259, 0}}, {"/upper", {0, 40}}, {"/work", {0, 40}},
        {"/swapfile", {8, 49}},         {"/a:b", {8, 17}}};
    static const std::map<std::string, DeviceNumber> nodes = {
        {"/dev/sdc2", {8, 34}}, {"/dev/sdd1", {8, 49}}, {"/dev/sdb1", {8, 17}}, {"/dev/vda", {254, 0}}};
    auto from = [](const std::map<std::string, DeviceNumber>& table) {
        // An unknown path gives false and leaves `device` as it was. The cases with /dev/gone,
        // /gone/swap and /var/lib/layers/1 depend on this, so those paths must not be added to the
        // tables.
        return [&table](const std::string& path, DeviceNumber& device) {
            const auto it = table.find(path);
            if (it == table.end()) return false;
            device = it->second;
            return true;
        };
    };
    // loopBackingOf stays empty here, so the loop devices are followed by the backing_file text in
    // the tree. The FUSE check further down fills it in.
    platform::native::PathLookup lookup{from(fileSystems), from(nodes), {}, {}};
    // The ext4 file system on sdd1 keeps its journal on sdb1.
    lookup.journalDevicesOf = [](const std::string& fsName) {
        // Takes and returns kernel names, not numbers. sdd1 also turns up below md0, in the btrfs
        // pair and as swap, and there the expected sets leave out 8:16: the journal counts only
        // where sdd1 itself is the mounted ext4 file system.
        return fsName == "sdd1" ? std::vector<std::string>{"sdb1"} : std::vector<std::string>{};
    };
    return lookup;
}

// Runs each case's mount and swap texts through the parsers and FindSystemDisks over one fake
// tree, then compares the disks as a set. Anything the walk can't follow to a disk must make the
// whole answer undetermined, even when the root itself was found.
TEST(SystemDisks, EverySystemFileSystemIsFollowedToItsDisksOrNothingIsTrusted) {
    // The third field is the device number: 254:1 is vda1, and the expected answer is its disk,
    // 254:0.
    const std::string root = "1 0 254:1 / / rw - ext4 /dev/vda1 rw\n";
    const std::string card = "9 1 8:17 / /media/card rw - vfat /dev/sdb1 rw\n";
    // The lower layer goes 259:0 (loop0p1), 7:0 (loop0), /images/root.img, 254:1, 254:0, so both
    // 7:0 and 254:0 are expected. The upper layer is on 0:40, which the second line identifies as
    // a tmpfs, and adds nothing.
    const std::string overlayRoot =
        "1 0 0:50 / / rw - overlay overlay rw,lowerdir=/lower,upperdir=/upper,workdir=/work\n"
        "2 1 0:40 / /run/upper rw - tmpfs tmpfs rw\n";
    const std::string swapHeading = "Filename\tType\tSize\tUsed\tPriority\n";
    struct Case {
        const char* name;
        std::string mounts, swaps;
        bool determined;
        // Whole disks in any order, with no partitions, but with the mapper, RAID and loop devices
        // passed on the way: /usr on 253:0 gives 253:0 and, through sdc2, 8:32.
        std::vector<DeviceNumber> disks;
    };
    // Two cases reach one disk by two routes: / and /var are both on 254:1, and the swap partition
    // and the swap file are both on 8:49. Each such disk is listed once. The btrfs root has the
    // anonymous number 0:33, so its disks must come from the source name and the devices folder in
    // sysfs.
    const Case cases[] = {
        {"ext4 root on a partition; a card mounted elsewhere is no system disk", root + card, "", true, {{254, 0}}},
        {"/usr on a mapper volume, /boot on RAID, /var next to the root",
         root + "2 1 253:0 / /usr rw - ext4 /dev/mapper/usr rw\n3 1 9:0 / /boot rw - ext4 /dev/md0 rw\n"
                "4 1 254:1 /var /var rw - ext4 /dev/vda1 rw\n",
         "",
         true,
         {{254, 0}, {253, 0}, {8, 32}, {9, 0}, {8, 48}}},
        {"/boot/efi on the card reader's disk",
         root + "2 1 8:17 / /boot/efi rw - vfat /dev/sdb1 rw\n",
         "",
         true,
         {{254, 0}, {8, 16}}},
        {"overlay root with its layers on a loop disk's partition, upper layer in memory",
         overlayRoot,
         "",
         true,
         {{7, 0}, {254, 0}}},
        {"overlay layer with an escaped colon in its name",
         "1 0 0:50 / / rw - overlay overlay rw,lowerdir=/a\\:b,upperdir=/upper,workdir=/work\n"
         "2 1 0:40 / /run/upper rw - tmpfs tmpfs rw\n",
         "",
         true,
         {{8, 16}}},
        {"btrfs RAID1 root over two disks: the source names one, sysfs lists both",
         "1 0 0:33 / / rw - btrfs /dev/sdc2 rw\n",
         "",
         true,
         {{8, 32}, {8, 48}}},
        {"XFS root with its log on the card reader's disk",
         "1 0 254:1 / / rw - xfs /dev/vda1 rw,logdev=/dev/sdb1,noquota\n",
         "",
         true,
         {{254, 0}, {8, 16}}},
        {"ext4 root with its journal on the card reader's disk",
         "1 0 8:49 / / rw - ext4 /dev/sdd1 rw\n",
         "",
         true,
         {{8, 48}, {8, 16}}},
        {"XFS root whose log device cannot be found",
         "1 0 254:1 / / rw - xfs /dev/vda1 rw,logdev=/dev/gone\n",
         "",
         false,
         {}},
        {"swap partition and swap file",
         root,
         swapHeading + "/dev/sdd1 partition 1024 0 -2\n/swapfile file 1024 0 -3\n",
         true,
         {{254, 0}, {8, 48}}},
        {"overlay root with a layer this process cannot see (a container)",
         "1 0 0:50 / / rw - overlay overlay rw,lowerdir=/var/lib/layers/1,upperdir=/upper,workdir=/work\n",
         "",
         false,
         {}},
        {"overlay root whose layers are all in memory",
         "1 0 0:50 / / rw - overlay overlay rw,upperdir=/upper,workdir=/work\n"
         "2 1 0:40 / /run/upper rw - tmpfs tmpfs rw\n",
         "",
         false,
         {}},
        {"tmpfs root", "1 0 0:40 / / rw - tmpfs tmpfs rw\n", "", false, {}},
        {"NFS root", "1 0 0:60 / / rw - nfs4 server:/export rw,addr=10.0.0.1\n", "", false, {}},
        {"no root entry", card, "", false, {}},
        {"/usr on a FUSE file system", root + "2 1 0:70 / /usr rw - fuse.sshfs host:/usr rw\n", "", false, {}},
        {"swap file that cannot be reached", root, swapHeading + "/gone/swap file 1024 0 -2\n", false, {}},
    };
    FakeSysfs sys;
    for (const Case& c : cases) {
        const auto set = platform::native::FindSystemDisks(sys.Root(), platform::native::ParseMountInfo(c.mounts),
                                                           platform::native::ParseSwaps(c.swaps), FakeLookup());
        EXPECT_EQ(set.determined, c.determined) << c.name;
        // The list of disks is compared only for a determined answer; otherwise Holds alone shows
        // what callers get.
        if (c.determined) {
            std::vector<DeviceNumber> got = set.disks, want = c.disks;
            auto order = [](DeviceNumber a, DeviceNumber b) {
                return a.major != b.major ? a.major < b.major : a.minor < b.minor;
            };
            // Sorting makes the comparison independent of the walk's order. Duplicates are not
            // removed, so a disk reported twice fails the case.
            std::sort(got.begin(), got.end(), order);
            std::sort(want.begin(), want.end(), order);
            EXPECT_EQ(got, want) << c.name;
            // Holds has to agree with the list for the card reader's disk: true with /boot/efi on
            // sdb1, false with the plain vda1 root.
            EXPECT_EQ(set.Holds({8, 16}), std::find(want.begin(), want.end(), DeviceNumber{8, 16}) != want.end())
                << c.name;
        } else {
            // Undetermined: every disk is taken for the system's, the card reader's as well.
            EXPECT_TRUE(set.Holds({8, 16})) << c.name;
        }
    }
}

// A loop device rests on what it reads from: a disk (at any offset) or a file's disk. A file on FUSE
// leads nowhere known, which makes no disk the system's.
TEST(SystemDisks, ALoopDeviceRestsOnWhatItReadsFrom) {
    FakeSysfs sys;
    const auto mounts = platform::native::ParseMountInfo("1 0 254:1 / / rw - ext4 /dev/vda1 rw\n");
    // Looks for one disk and ignores others, so the first checks would pass with extra disks in
    // the answer. The FUSE check at the end compares the whole list.
    auto has = [](const std::vector<DeviceNumber>& disks, DeviceNumber disk) {
        return std::find(disks.begin(), disks.end(), disk) != disks.end();
    };
    // loop1 reads from /dev/vda, so the answer holds the loop device itself, 7:1, and the disk,
    // 254:0.
    const auto overDisk = platform::native::DisksUnder(sys.Root(), {7, 1}, mounts, FakeLookup());
    EXPECT_TRUE(has(overDisk, {7, 1}));
    EXPECT_TRUE(has(overDisk, {254, 0}));
    // loop0 takes one step more: its backing file is on partition 254:1, which leads up to 254:0.
    const auto overFile = platform::native::DisksUnder(sys.Root(), {7, 0}, mounts, FakeLookup());
    EXPECT_TRUE(has(overFile, {254, 0}));
    // The loop device says itself what it reads from, where the backing path means nothing here.
    platform::native::PathLookup fuse = FakeLookup();
    // The tree still says /dev/vda for loop1, so an answer taken from backing_file would bring in
    // 254:0 and fail the comparison below.
    fuse.loopBackingOf = [](const std::string&, DeviceNumber& backing, bool& block) {
        backing = {0, 77};  // an anonymous device: a FUSE file system
        // The number is that of the file system holding the backing file, not of a block device
        // read directly.
        block = false;
        return true;
    };
    EXPECT_EQ(platform::native::DisksUnder(sys.Root(), {7, 1}, mounts, fuse), (std::vector<DeviceNumber>{{7, 1}}));
}

// The heading line is no swap area, so three lines give two entries. \040 is octal for 32, a
// space, and the type column decides the `file` flag.
TEST(SystemDisks, SwapNamesAreDecoded) {
    const auto areas = platform::native::ParseSwaps(
        "Filename Type Size Used Priority\n/swap\\040file file 4 0 -2\n/dev/zram0 partition 8 0 100\n");
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_EQ(areas[0].name, "/swap file");
    EXPECT_TRUE(areas[0].file);
    EXPECT_EQ(areas[1].name, "/dev/zram0");
    EXPECT_FALSE(areas[1].file);
}

// The real sysfs: an overlay root whose lower layer is on a loop device is held by the loop device
// and by the disk its backing file lives on.
TEST(SystemDisks, ALoopDeviceUnderAnOverlayRootLeadsToTheDiskOfItsBackingFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for loop devices and mounts";
    TempFolder temp;
    const auto backing = platform::native::NativePathLookup();
    DeviceNumber folderDevice, backingDisk;
    std::string diskName;
    // The order matters: ResolveParentDisk needs the number that fileSystemOf fills in.
    if (!backing.fileSystemOf(temp.path().string(), folderDevice) ||
        platform::native::ResolveParentDisk("/sys", folderDevice, backingDisk, diskName) != platform::Status::Ok) {
        GTEST_SKIP() << "the temporary folder lies on no block device here";
    }
    // A 4 MiB image in the temporary folder, so its disk is the backingDisk found above. Declared
    // after `temp`, the loop device goes before the folder does.
    testing::LoopDevice loop(temp.path() / "layer.img", 4u << 20);
    if (!loop.ok()) GTEST_SKIP() << "no loop device available";
    const fs::path lower = temp.path() / "lower";
    fs::create_directories(lower);
    if (!testing::MountPrivately(loop.path(), lower.string(), true)) GTEST_SKIP() << "cannot mount the loop device";
    DeviceNumber loopDevice;
    ASSERT_TRUE(backing.blockDeviceOf(loop.path(), loopDevice));

    // Only the text speaks of an overlay; none is mounted. Both layers name the folder that now
    // has the loop device mounted on it, so its path leads to that device and no longer to the
    // temporary folder's disk.
    const auto mounts = platform::native::ParseMountInfo(
        "1 0 0:999 / / rw - overlay overlay rw,lowerdir=" + lower.string() + ",upperdir=" + lower.string() + "\n");
    const auto set = platform::native::FindSystemDisks("/sys", mounts, {}, backing);
    // Checked first because Holds also says yes when the answer is undetermined, which would make
    // the next two checks pass without proving anything.
    ASSERT_TRUE(set.determined);
    EXPECT_TRUE(set.Holds(loopDevice));
    EXPECT_TRUE(set.Holds(backingDisk));
    ::umount(lower.c_str());
}

// This machine's own answer: determined where the root is on a local disk, and holding that disk.
TEST(SystemDisks, TheRunningSystemHoldsTheDiskUnderItsRoot) {
    const auto lookup = platform::native::NativePathLookup();
    DeviceNumber rootDevice, rootDisk;
    std::string name;
    if (!lookup.fileSystemOf("/", rootDevice) ||
        platform::native::ResolveParentDisk("/sys", rootDevice, rootDisk, name) != platform::Status::Ok) {
        GTEST_SKIP() << "the root file system lies on no block device here";
    }
    // Takes no arguments: unlike the calls above, it gathers the mounts, swaps and lookups itself.
    const auto set = platform::native::RunningSystemDisks();
    // Needed beside the Holds check, which an undetermined answer would pass as well.
    EXPECT_TRUE(set.determined);
    EXPECT_TRUE(set.Holds(rootDisk));
}

}  // namespace
}  // namespace carvisk
