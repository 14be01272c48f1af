/*
 * Runs the Linux volume code against real kernel objects, namely loop devices, device nodes and
 * mounts, after checks of path spelling and of a made-up sysfs tree that need none of them. A
 * NativeBackend object in scope goes with the use of CurrentBackend(), whose volumes are then
 * opened directly or through CUsbDrive and CDriveInfo. Where the machine lacks the rights or
 * devices for a case, the test skips instead of failing. Each loop device is declared after the
 * folder holding its image, so it is destroyed before that folder.
 */
#include "platform/linux/block_device.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "common/drive_info.h"
#include "common/error.h"
#include "common/usb_drive.h"
#include "loop_device.h"
#include "native_backend_scope.h"
#include "platform/linux/system_disks.h"
#include "platform/linux/volume_mounts.h"
#include "temp_tree.h"

namespace carvisk {
namespace {

namespace fs = std::filesystem;
using platform::native::DeviceNumber;

using test::TempFolder;
using test::WriteText;

// The directory walk holds a descriptor of its own, which is counted as well. That adds the same
// to each call, so two results can be compared, but a single one is not an exact count.
std::size_t OpenDescriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

// The rule concerns spelling: a leading slash, at least one component, and none that is "." or
// "..". "/dev/../dev/sdb" is refused although it would lead to an ordinary name, while a deeper
// path such as the by-id one passes.
TEST(BlockDevicePath, OnlyAbsolutePathsWithoutDotComponents) {
    struct Case {
        const char* path;
        bool ok;
    };
    const Case cases[] = {{"/dev/sdb1", true},
                          {"/dev/mmcblk0", true},
                          {"dev/sdb", false},
                          {"sdb", false},
                          {"/dev/../dev/sdb", false},
                          {"/dev/./sdb", false},
                          {"/dev/sdb/..", false},
                          {"", false},
                          {"/", false},
                          {"/dev/disk/by-id/usb-x", true}};
    for (const Case& c : cases) EXPECT_EQ(platform::native::IsAcceptableDevicePath(c.path), c.ok) << c.path;
}

// A sysfs tree in miniature: sdb with partition sdb1, and a device-mapper volume on sdc2.
TEST(BlockDevicePath, ParentDiskThroughSysfs) {
    TempFolder sys;
    // As in the real sysfs, the directories live under `devices`, and dev/block and class/block
    // hold only links to them.
    const fs::path devices = sys.path() / "devices";
    WriteText(devices / "usb/block/sdb/dev", "8:16\n");
    WriteText(devices / "usb/block/sdb/sdb1/dev", "8:17\n");
    // Only a partition has this file; without it the directory stands for a whole disk.
    WriteText(devices / "usb/block/sdb/sdb1/partition", "1\n");
    WriteText(devices / "pci/block/sdc/dev", "8:32\n");
    WriteText(devices / "pci/block/sdc/sdc2/dev", "8:34\n");
    WriteText(devices / "pci/block/sdc/sdc2/partition", "2\n");
    WriteText(devices / "virtual/block/dm-0/dev", "253:0\n");
    fs::create_directories(devices / "virtual/block/dm-0/slaves");
    fs::create_directory_symlink(devices / "pci/block/sdc/sdc2", devices / "virtual/block/dm-0/slaves/sdc2");
    fs::create_directories(sys.path() / "dev/block");
    fs::create_directories(sys.path() / "class/block");
    const std::pair<const char*, const char*> links[] = {{"8:16", "usb/block/sdb"},
                                                         {"8:17", "usb/block/sdb/sdb1"},
                                                         {"8:32", "pci/block/sdc"},
                                                         {"8:34", "pci/block/sdc/sdc2"},
                                                         {"253:0", "virtual/block/dm-0"}};
    // Each directory gets two links, one by device number and one by kernel name. The name is the
    // last path component, so "usb/block/sdb/sdb1" is linked as "sdb1".
    for (const auto& [number, target] : links) {
        fs::create_directory_symlink(devices / target, sys.path() / "dev/block" / number);
        fs::create_directory_symlink(devices / target, sys.path() / "class/block" / fs::path(target).filename());
    }

    struct Case {
        DeviceNumber device;
        DeviceNumber disk;
        const char* name;
    };
    // Partition 8:17 lies inside the directory of 8:16 and resolves to it, a whole disk resolves
    // to itself, and 8:34 leads to 8:32 on the other bus.
    const Case cases[] = {{{8, 17}, {8, 16}, "sdb"}, {{8, 16}, {8, 16}, "sdb"}, {{8, 34}, {8, 32}, "sdc"}};
    for (const Case& c : cases) {
        DeviceNumber disk;
        std::string name;
        ASSERT_EQ(platform::native::ResolveParentDisk(sys.path(), c.device, disk, name), platform::Status::Ok);
        EXPECT_EQ(disk, c.disk);
        EXPECT_EQ(name, c.name);
    }
    DeviceNumber disk;
    std::string name;
    // No link exists for 9:9, so the lookup must report that instead of giving back some disk.
    EXPECT_EQ(platform::native::ResolveParentDisk(sys.path(), {9, 9}, disk, name), platform::Status::NotFound);
}

TEST(LinuxVolumes, NamesThatAreNotBlockDevicesAreRefusedUntouched) {
    NativeBackend backend;
    TempFolder temp;
    const fs::path file = temp.path() / "image.bin";
    WriteText(file, std::string(4096, 'x'));
    // Compared at the end together with the size, to show that a refusal did not write to the
    // file.
    const auto before = fs::last_write_time(file);
    // A regular file, a folder, a relative path, a path with a ".." component and a missing name:
    // different reasons for refusal, yet CUsbDrive must give the same code for each.
    const std::string names[] = {file.string(), temp.path().string(), "dev/loop0", "/dev/../dev/loop0",
                                 (temp.path() / "missing").string()};
    for (const std::string& name : names) {
        const std::wstring wide = platform::SystemTextToUtf16(name);
        EXPECT_EQ(CodeOf([&] { CUsbDrive drive(platform::CurrentBackend().Volumes(), wide, false); }), 0x100A) << name;
        // The volume service is asked directly as well, so the refusal cannot rest on CUsbDrive
        // alone.
        std::unique_ptr<platform::Volume> volume;
        EXPECT_NE(platform::CurrentBackend().Volumes().OpenVolume(wide, volume), platform::Status::Ok) << name;
        EXPECT_EQ(volume, nullptr);
    }
    EXPECT_EQ(fs::last_write_time(file), before);
    EXPECT_EQ(fs::file_size(file), 4096u);
}

// A node for the disk under the root file system, made in a temporary folder: refused before opening.
TEST(LinuxVolumes, TheDiskOfTheRunningSystemIsRefused) {
    const auto system = platform::native::RunningSystemDisks();
    if (!system.determined || system.disks.empty()) GTEST_SKIP() << "the root file system lies on no block device here";
    TempFolder temp;
    // The node's name says nothing about the disk, so the refusal has to come from the device
    // number behind it.
    const fs::path node = temp.path() / "system-disk";
    // Creates a directory entry with the disk's number and does not open the disk. It usually
    // needs root, hence the skip.
    if (::mknod(node.c_str(), S_IFBLK | 0600, makedev(system.disks[0].major, system.disks[0].minor)) != 0) {
        GTEST_SKIP() << "cannot make device nodes here";
    }
    NativeBackend backend;
    const std::wstring path = platform::SystemTextToUtf16(node.string());
    EXPECT_TRUE(platform::CurrentBackend().Volumes().HoldsRunningSystem(path));
    EXPECT_EQ(CodeOf([&] { CUsbDrive drive(platform::CurrentBackend().Volumes(), path, true); }),
              error_code::kSystemDriveRefused);
    std::unique_ptr<platform::Volume> volume;
    // The volume service must refuse by itself too, for callers that do not go through CUsbDrive.
    EXPECT_EQ(platform::CurrentBackend().Volumes().OpenVolume(path, volume), platform::Status::AccessDenied);
}

// The real block device road: direct I/O on a loop device, READ CAPACITY from its size, the claim.
TEST(LinuxVolumes, LoopDeviceSectorsCapacityLockAndDriveInfo) {
    TempFolder temp("/dev/shm");
    // 1 MiB is 2048 sectors of 512 bytes, so the last valid address is 2047.
    testing::LoopDevice loop(temp.path() / "card.img", 1 << 20);
    if (!loop.ok()) GTEST_SKIP() << "no loop device available";
    NativeBackend backend;
    const std::wstring path = platform::SystemTextToUtf16(loop.path());
    {
        // Lives in its own block, so the device is released before the image file and the drive
        // facts are read below.
        CUsbDrive drive(platform::CurrentBackend().Volumes(), path, false);
        EXPECT_TRUE(drive.IsLocked());
        EXPECT_EQ(drive.ReadCapacity(), 2048u);
        std::vector<std::uint8_t> out(3 * 512), in(3 * 512);
        // Byte 1 of the pattern is 7, the value looked up in the image file later.
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i * 7);
        drive.WriteSectors(5, 3, out.data());
        drive.ReadSectors(5, 3, in.data());
        EXPECT_EQ(in, out);
        // The first of the two sectors exists and the second does not; the request as a whole must
        // fail.
        EXPECT_EQ(CodeOf([&] { drive.ReadSectors(2047, 2, in.data()); }), 0x1002);  // past the end

        // A second holder is refused, and says why.
        const CError second = ErrorOf([&] { CUsbDrive(platform::CurrentBackend().Volumes(), path, false); });
        // `drive` is still open here, and that is what makes the second opening fail.
        EXPECT_EQ(second.Code(), error_code::kDiskInUse);
        EXPECT_NE(second.Message().find(L"another reading"), std::wstring::npos);
        EXPECT_EQ(drive.Handle()->IsMounted(), platform::Status::NotFound);
    }
    // Reads the backing file instead of the device, which proves that sector 5 was written at the
    // right place: 5 * 512 + 1 is the second byte of the first sector written.
    std::ifstream image(temp.path() / "card.img", std::ios::binary);
    image.seekg(5 * 512 + 1);
    EXPECT_EQ(image.get(), 7);

    // The medium carries no file system, so the total falls back to the size of the device and
    // there is no free space to report.
    CDriveInfo info(path);
    info.Refresh(platform::CurrentBackend().Volumes());
    EXPECT_EQ(info.FileSystemName(), L"No FS");
    EXPECT_TRUE(info.SizeValid());
    EXPECT_EQ(info.MediumSize(), 1u << 20);
    EXPECT_EQ(info.TotalBytes(), 1u << 20);
    EXPECT_FALSE(info.FreeSpaceValid());
}

// One card through two device nodes: the claim is the kernel's and the lock is its own node's, so a
// second node of a held disk is refused, whether the card's own file system is mounted here or not.
TEST(LinuxVolumes, ASecondNodeOfAHeldDiskIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for device nodes and mounts";
    TempFolder temp("/dev/shm");
    testing::LoopDevice loop(temp.path() / "card.img", 4 << 20);
    if (!loop.ok()) GTEST_SKIP() << "no loop device available";
    struct stat info {};
    const fs::path second = temp.path() / "second-node";
    // Only the device number is taken from the first node. The second has another path and inode
    // but the same number, so both lead to one disk.
    ASSERT_EQ(::stat(loop.path().c_str(), &info), 0);
    if (::mknod(second.c_str(), S_IFBLK | 0600, info.st_rdev) != 0) GTEST_SKIP() << "cannot make device nodes here";
    NativeBackend backend;
    platform::VolumeService& volumes = platform::CurrentBackend().Volumes();
    // The unmounted round has to come first: the mount made in the second one lasts until the end
    // of the test.
    for (const bool mounted : {false, true}) {
        SCOPED_TRACE(mounted ? "own file system mounted" : "nothing mounted");
        fs::create_directories(temp.path() / "mnt");
        if (mounted && !testing::MountPrivately(loop.path(), (temp.path() / "mnt").string(), false)) {
            GTEST_SKIP() << "cannot format and mount here";
        }
        {
            // Has to stay open while the second node is tried; the block ends its hold before the
            // next attempt.
            CUsbDrive first(volumes, platform::SystemTextToUtf16(loop.path()), false);
            const CError refused =
                ErrorOf([&] { CUsbDrive(volumes, platform::SystemTextToUtf16(second.string()), false); });
            EXPECT_EQ(refused.Code(), error_code::kDiskInUse);
            EXPECT_NE(refused.Message().find(L"another reading"), std::wstring::npos);
        }
        // Once the first closes, the second node is as good as the first.
        EXPECT_EQ(CodeOf([&] { CUsbDrive(volumes, platform::SystemTextToUtf16(second.string()), false); }), 0);
    }
    ::umount((temp.path() / "mnt").c_str());
}

// A write-protected disk still opens for reading, and its volume says it refuses writes; a writable
// one does not.
TEST(LinuxVolumes, WriteProtectedDiskIsReported) {
    // Both values are run, so an answer that is the same for each disk cannot pass.
    for (const bool readOnly : {false, true}) {
        TempFolder temp("/dev/shm");
        testing::LoopDevice loop(temp.path() / "card.img", 1 << 20, readOnly);
        if (!loop.ok()) GTEST_SKIP() << "no loop device available";
        NativeBackend backend;
        std::unique_ptr<platform::Volume> volume;
        ASSERT_EQ(platform::CurrentBackend().Volumes().OpenVolume(platform::SystemTextToUtf16(loop.path()), volume),
                  platform::Status::Ok);
        EXPECT_EQ(volume->WriteProtected(), readOnly);
    }
}

// A mounted file system: facts from mountinfo and statvfs, and the refresh with the lock stepped aside.
TEST(LinuxVolumes, MountedVolumeFactsAndDriveInfo) {
    // The read-only round shows that the mount's state reaches both the volume flags and
    // CDriveInfo.
    for (bool readOnly : {false, true}) {
        TempFolder temp("/dev/shm");
        testing::LoopDevice loop(temp.path() / "card.img", 4 << 20);
        if (!loop.ok()) GTEST_SKIP() << "no loop device available";
        fs::create_directory(temp.path() / "mnt");
        // Mounted before the backend is asked, because the root folder and the file system facts
        // below come from this mount.
        if (!testing::MountPrivately(loop.path(), (temp.path() / "mnt").string(), readOnly)) {
            GTEST_SKIP() << "cannot format and mount here";
        }
        NativeBackend backend;
        platform::VolumeService& volumes = platform::CurrentBackend().Volumes();
        const std::wstring name = platform::SystemTextToUtf16(loop.path());
        // The root is the mount point with a slash at the end, not a path made from the device
        // name.
        EXPECT_EQ(volumes.RootFolder(name), platform::SystemTextToUtf16((temp.path() / "mnt").string() + "/"));
        platform::VolumeInformation info;
        ASSERT_EQ(volumes.GetVolumeInformation(name, info), platform::Status::Ok);
        EXPECT_EQ(info.fileSystemName, L"ext2");
        EXPECT_EQ((info.fileSystemFlags & platform::kFileReadOnlyVolume) != 0, readOnly);

        CDriveInfo drive(name);
        drive.Refresh(platform::CurrentBackend().Volumes());
        EXPECT_EQ(drive.FileSystemName(), L"ext2");
        EXPECT_EQ(drive.ReadOnly(), readOnly);
        EXPECT_TRUE(drive.SpaceAndVolumeInfoValid());
        EXPECT_EQ(drive.MediumSize(), 4u << 20);
        // Only bounds are checked, since the total depends on how much of the 4 MiB the file
        // system keeps for its own tables.
        EXPECT_GT(drive.TotalBytes(), 0u);
        EXPECT_LT(drive.TotalBytes(), 4u << 20);  // the file system's own total, not the medium's
        ::umount((temp.path() / "mnt").c_str());
    }
}

// Repeats successful and failing openings and compares the descriptor count before and after.
// Without a loop device it still runs, covering the failures only.
TEST(LinuxVolumes, NoDescriptorLeftBehindAfterManyOpensAndFailures) {
    TempFolder temp("/dev/shm");
    testing::LoopDevice loop(temp.path() / "card.img", 64 * 1024);
    NativeBackend backend;
    WriteText(temp.path() / "file", "x");
    // These fail for different reasons: not a block device, missing, and refused for its spelling.
    // Each must give back whatever it had opened by then.
    std::vector<std::wstring> names = {platform::SystemTextToUtf16((temp.path() / "file").string()),
                                       platform::SystemTextToUtf16((temp.path() / "none").string()), L"/dev/../x"};
    // Added last, so that names.back() below is the loop device when there is one and the warm-up
    // goes through a real opening.
    if (loop.ok()) names.push_back(platform::SystemTextToUtf16(loop.path()));
    CodeOf([&] {
        CDriveInfo(names.back()).Refresh(platform::CurrentBackend().Volumes());
    });  // warm up state opened once per process
    // Counted after the warm-up, so descriptors kept for the whole process are in the baseline.
    // One lost per round would leave the final count 100 higher.
    const std::size_t before = OpenDescriptors();
    for (int i = 0; i < 100; ++i) {
        for (const std::wstring& name : names) {
            CodeOf([&] {
                CUsbDrive drive(platform::CurrentBackend().Volumes(), name, false);
                std::uint8_t sector[512];
                // Works on the loop device, whose 64 KiB make 128 sectors. The next read starts
                // far beyond them and throws, so `drive` is closed by unwinding and not by a
                // normal end of scope.
                drive.ReadSectors(0, 1, sector);
                drive.ReadSectors(0xFFFFFF, 1, sector);  // fails past the end
            });
            // CDriveInfo opens the device in its own way, so it gets its own attempt. The codes
            // are ignored in both calls; only the descriptors count here.
            CodeOf([&] {
                CDriveInfo info(name);
                info.Refresh(platform::CurrentBackend().Volumes());
            });
        }
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
}  // namespace carvisk
