// The disks the running system lives on, which never get a command sector. Every file system the
// system needs (/, /usr, /boot, /boot/efi, /var and swap) is followed down to its disks: through
// device-mapper and RAID members, loop devices to the disk of their backing file, and overlay layers
// to the file systems they live on. When any of them leads nowhere known (a network or RAM root, a
// layer this process cannot see), the disks are undetermined and every disk counts as the system's.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/block_device.h"
#include "platform/linux/volume_mounts.h"

namespace carvisk::platform::native {

struct SystemDiskSet {
    bool determined = false;
    std::vector<DeviceNumber> disks;
    // True for the disks found, and for every disk when they could not be determined.
    bool Holds(DeviceNumber disk) const;
};

// How paths become device numbers; false when the path cannot be reached or is no such thing.
struct PathLookup {
    // The device of the file system a path lives on (st_dev): overlay layers, backing files.
    std::function<bool(const std::string& path, DeviceNumber& device)> fileSystemOf;
    // The device a block device node names (st_rdev): mount sources, swap partitions.
    std::function<bool(const std::string& path, DeviceNumber& device)> blockDeviceOf;
    // What loop device `loopName` reads from: a block device (`block`) or a file system's device.
    // Where unset or false, its sysfs backing_file path is looked up instead.
    std::function<bool(const std::string& loopName, DeviceNumber& backing, bool& block)> loopBackingOf;
    // The kernel names of the devices that hold the journal of the ext3/ext4 file system on device
    // `fsName` apart from it (none for a journal inside the file system).
    std::function<std::vector<std::string>(const std::string& fsName)> journalDevicesOf;
};
// Through stat and BlockDeviceNumber.
PathLookup NativePathLookup();

// The names /proc/swaps lists ("\040" and the like decoded), each with whether it is a file.
struct SwapArea {
    std::string name;
    bool file = false;
};
std::vector<SwapArea> ParseSwaps(std::string_view text);

// `sysRoot` is where sysfs is ("/sys").
SystemDiskSet FindSystemDisks(const std::string& sysRoot, const std::vector<MountEntry>& mounts,
                              const std::vector<SwapArea>& swaps, const PathLookup& lookup);

// The running system's disks as this process sees them (/sys, mountinfo, /proc/swaps, stat).
SystemDiskSet RunningSystemDisks();

// The disks `device` rests on: itself, a loop device's backing device or the disks of its backing
// file's file system, mapper and RAID members, as far as they can be followed.
std::vector<DeviceNumber> DisksUnder(const std::string& sysRoot, DeviceNumber device,
                                     const std::vector<MountEntry>& mounts, const PathLookup& lookup);

// True when the disk `disk`, or a disk it rests on, is one of `systemDisks` (this machine's /sys).
bool RestsOnSystemDisk(const SystemDiskSet& systemDisks, DeviceNumber disk);

}  // namespace carvisk::platform::native
