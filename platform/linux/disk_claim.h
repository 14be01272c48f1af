// The kernel's exclusive claim on a card's whole disk, held for as long as a command sector may stand
// on it. An O_EXCL open of the whole disk is refused by the kernel while any partition is mounted (in
// any mount namespace), or the disk is used by swap, md, dm, btrfs, bcache, an external journal or
// log, or another reading: that refusal is the answer, whatever this process's mount table says.
//
// The file exchange needs the card's own file system mounted, so the claim cannot be had across it.
// Then the disk is held by an flock on its canonical node (/dev/ + the kernel's name, checked against
// the device number; never the node the user gave, so a second node of the same device meets the
// same lock), and only when nothing but the card's own file systems, mounted here, uses the disk.
//
// The kernel does not claim a loop device's backing, so a loop device stacked on the disk refuses it
// in both cases.
#pragma once

#include <string>
#include <vector>

#include "platform/linux/block_device.h"
#include "platform/linux/volume_mounts.h"
#include "platform/platform.h"

namespace carvisk::platform::native {

// What a claim holds: the descriptor to do I/O through and the canonical node's lock.
struct DiskClaim {
    int fd = -1;      // opened O_EXCL when `exclusive`
    int lockFd = -1;  // the canonical node, flocked
    bool exclusive = false;
};

// Claims the whole disk `disk` (kernel name `diskName`), opening `ioPath` (a path of that very disk)
// with `ioFlags`. InUse with `reason` when the disk is in use beyond the card's own mounted file
// systems, held by another reading, or has a loop device stacked on it; the open's own error else.
// `sysRoot` is where sysfs is ("/sys"). On success the caller owns both descriptors.
Status ClaimWholeDisk(const std::string& sysRoot, DeviceNumber disk, const std::string& diskName,
                      const std::string& ioPath, int ioFlags, DiskClaim& out, std::string& reason);

// The disk and its partitions: kernel names and device numbers, from sysfs.
struct DiskPart {
    std::string name;
    DeviceNumber number;
};
std::vector<DiskPart> PartsOfDisk(const std::string& sysRoot, const std::string& diskName);

// Why the disk is in use beyond the card's own file systems mounted in `mounts` (holders in sysfs, a
// partition the kernel keeps claimed that is not mounted here, no own mount at all); empty when its
// own mounts are all that uses it.
std::string BusyBeyondOwnMounts(const std::string& sysRoot, const std::vector<DiskPart>& parts,
                                const std::vector<MountEntry>& mounts);

// The first loop device whose backing is one of `parts` or a file on one of them, as "loop3 is
// stacked on sdb1"; a loop device whose backing cannot be followed is named too. Empty when none.
std::string LoopStackedOn(const std::string& sysRoot, const std::vector<DiskPart>& parts);

// The backing of loop device `loopName`: a block device (`block` true) or the file system a file
// lives on. False when it cannot be followed (its node and its backing path both out of reach).
bool LoopBacking(const std::string& sysRoot, const std::string& loopName, DeviceNumber& backing, bool& block);

// Why a disk that nothing mounts here cannot be taken by a vendor reader road: the kernel keeps it
// claimed, or a loop device is stacked on it; empty when free.
std::string WhyUnmountedDiskIsBusy(const std::string& sysRoot, DeviceNumber disk, const std::string& diskName);

// True when the whole disk cannot be claimed right now for a reason beyond its own mounts here
// (a disk the running system or a program this process cannot see uses). Opens and closes at once;
// false when the disk cannot be opened at all (no permission).
bool InUseBeyondOwnMounts(const std::string& sysRoot, DeviceNumber disk, const std::string& diskName);

}  // namespace carvisk::platform::native
