/*
 * Takes, and explains, the hold on a whole disk. ClaimWholeDisk lists the disk's parts from sysfs,
 * locks the canonical node, looks for stacked loop devices and then tries an exclusive open. When
 * the kernel answers EBUSY, BusyBeyondOwnMounts decides whether the mounts seen here account for
 * it, and only then does a plain open follow. The query functions at the end reuse these checks
 * but keep no descriptor.
 */
#include "platform/linux/disk_claim.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/native_services.h"

namespace carvisk::platform::native {
namespace {

const char* const kUnseenUsers =
    "a mount in another namespace, swap, RAID, device-mapper, btrfs, an external journal or log, or another program";

// The kernel's node of device `number` in /dev, opened with `flags`; -1 (errno ENODEV) when the node
// there is missing or names another device.
int OpenCanonicalNode(const std::string& name, DeviceNumber number, int flags) {
    const std::string path = "/dev/" + name;
    struct stat node {};
    if (::stat(path.c_str(), &node) != 0) return -1;
    // A node left over in /dev can carry the right name and another device's number, so the number
    // decides.
    if (!S_ISBLK(node.st_mode) || !(DeviceNumber{::major(node.st_rdev), ::minor(node.st_rdev)} == number)) {
        errno = ENODEV;
        return -1;
    }
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    // The node opened is the node looked at.
    struct stat opened {};
    // Comparing inode and containing file system catches a node replaced between stat and open,
    // which would put the lock or probe on another device.
    if (::fstat(fd, &opened) != 0 || opened.st_ino != node.st_ino || opened.st_dev != node.st_dev) {
        ::close(fd);
        // Set after close, which may itself change errno.
        errno = ENODEV;
        return -1;
    }
    return fd;
}

}  // namespace

// The whole disk comes first, then its partitions, e.g. sdb, sdb1, sdb2; BusyBeyondOwnMounts
// relies on that order. Empty when the disk's own number cannot be read.
std::vector<DiskPart> PartsOfDisk(const std::string& sysRoot, const std::string& diskName) {
    const std::string folder = sysRoot + "/class/block/" + diskName;
    std::vector<DiskPart> parts;
    DiskPart disk{diskName, {}};
    if (!ReadDeviceNumber(folder + "/dev", disk.number)) return parts;
    parts.push_back(disk);
    for (const std::string& name : FolderEntries(folder)) {
        DiskPart part{name, {}};
        // The disk's folder also holds entries such as queue and holders; only a partition's
        // folder contains a "partition" file.
        if (PathExists(folder + "/" + name + "/partition") &&
            ReadDeviceNumber(folder + "/" + name + "/dev", part.number)) {
            parts.push_back(part);
        }
    }
    return parts;
}

// Each part must be free or mounted here, and at least one must be mounted. With sdb1 mounted here
// and sdb2 idle, sdb is passed over, sdb1 sets ownMount, sdb2 passes the exclusive probe, and the
// result is empty.
std::string BusyBeyondOwnMounts(const std::string& sysRoot, const std::vector<DiskPart>& parts,
                                const std::vector<MountEntry>& mounts) {
    bool ownMount = false;
    for (const DiskPart& part : parts) {
        const std::vector<std::string> holders = FolderEntries(sysRoot + "/class/block/" + part.name + "/holders");
        // Checked before the mounts, so a part that is both mounted here and held by another
        // device still counts as busy.
        if (!holders.empty()) return part.name + " is used by " + holders.front();
        if (FindMount(mounts, part.number.major, part.number.minor) != nullptr) {
            ownMount = true;
            continue;
        }
        if (&part == &parts.front()) continue;  // the whole disk is what was refused
        // Not mounted here, yet the kernel may keep it claimed: ask it.
        const int fd = OpenCanonicalNode(part.name, part.number, O_RDONLY | O_EXCL);
        // The exclusive open succeeded, so nothing claims this partition; closing gives the claim
        // back.
        if (fd >= 0) {
            ::close(fd);
            continue;
        }
        if (errno == EBUSY) return part.name + " is in use by what this process cannot see (" + kUnseenUsers + ")";
        // A partition that cannot be probed counts as busy, since its use cannot be ruled out.
        return "cannot tell who uses " + part.name + " (/dev/" + part.name + " cannot be opened)";
    }
    // Without a mount here and with each partition claimable, the refusal must come from a user of
    // the disk that this process cannot name.
    if (!ownMount) return "the disk is in use by the system or another program (" + std::string(kUnseenUsers) + ")";
    return {};
}

bool LoopBacking(const std::string& sysRoot, const std::string& loopName, DeviceNumber& backing, bool& block) {
    DeviceNumber loop;
    if (!ReadDeviceNumber(sysRoot + "/class/block/" + loopName + "/dev", loop)) return false;
    // The loop device itself says what it reads from, whatever namespace set it up.
    const int fd = OpenCanonicalNode(loopName, loop, O_RDONLY);
    if (fd >= 0) {
        loop_info64 info{};
        const bool known = ::ioctl(fd, LOOP_GET_STATUS64, &info) == 0;
        ::close(fd);
        if (known) {
            // A nonzero lo_rdevice means the backing is itself a block device. Otherwise lo_device
            // is the file system holding the backing file: an image on sdb1 (8:17) gives 8:17 with
            // block false.
            block = info.lo_rdevice != 0;
            const auto number = static_cast<dev_t>(block ? info.lo_rdevice : info.lo_device);
            backing = DeviceNumber{::major(number), ::minor(number)};
            return true;
        }
    }
    // Else its backing's path, as this process sees it.
    std::string path = ReadFirstLine(sysRoot + "/class/block/" + loopName + "/loop/backing_file");
    // The kernel adds this suffix to the path of an unlinked backing file; it is not part of the
    // name.
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0) {
        path.resize(path.size() - deleted.size());
    }
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
    block = S_ISBLK(st.st_mode);
    const dev_t number = block ? st.st_rdev : st.st_dev;
    backing = DeviceNumber{::major(number), ::minor(number)};
    return true;
}

std::string LoopStackedOn(const std::string& sysRoot, const std::vector<DiskPart>& parts) {
    for (const std::string& name : FolderEntries(sysRoot + "/class/block")) {
        if (!PathExists(sysRoot + "/class/block/" + name + "/loop/backing_file")) continue;  // unbound or no loop
        DeviceNumber backing;
        bool block = false;
        // An unknown backing might be this disk, so it is reported as a conflict.
        if (!LoopBacking(sysRoot, name, backing, block)) return "the backing of " + name + " cannot be followed";
        for (const DiskPart& part : parts) {
            if (part.number == backing) return name + " is stacked on " + part.name;
        }
    }
    return {};
}

// On success both descriptors pass to the caller; each failure after the lock closes lockFd, which
// also drops the lock.
Status ClaimWholeDisk(const std::string& sysRoot, DeviceNumber disk, const std::string& diskName,
                      const std::string& ioPath, int ioFlags, DiskClaim& out, std::string& reason) {
    out = DiskClaim{};
    const std::vector<DiskPart> parts = PartsOfDisk(sysRoot, diskName);
    if (parts.empty()) {
        reason = "sysfs does not show " + diskName;
        return Status::NotFound;
    }
    // One lock for every node of the disk: the kernel's own.
    const int lockFd = OpenCanonicalNode(diskName, disk, O_RDONLY);
    if (lockFd < 0) {
        reason = "/dev/" + diskName + " does not name this disk, so no other reading can be kept off";
        return errno == ENODEV ? Status::InUse : StatusFromErrno(errno);
    }
    // LOCK_NB refuses a second reading at once instead of waiting. The lock is taken before the
    // checks below, so two readings cannot both pass them.
    if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        ::close(lockFd);
        reason = "another reading of this card holds it";
        return Status::InUse;
    }
    reason = LoopStackedOn(sysRoot, parts);
    if (!reason.empty()) {
        ::close(lockFd);
        return Status::InUse;
    }
    // Without O_CREAT, O_EXCL on a block device asks the kernel for its exclusive claim.
    int fd = ::open(ioPath.c_str(), ioFlags | O_EXCL | O_CLOEXEC);
    bool exclusive = fd >= 0;
    // Only EBUSY earns a second look; another error, such as missing permission, goes straight to
    // the failure return below.
    if (fd < 0 && errno == EBUSY) {
        reason = BusyBeyondOwnMounts(sysRoot, parts, ReadMountInfo());
        if (!reason.empty()) {
            ::close(lockFd);
            return Status::InUse;
        }
        // The card's own mounts explain the refusal, so this open omits O_EXCL and the flock alone
        // keeps other readings off.
        fd = ::open(ioPath.c_str(), ioFlags | O_CLOEXEC);
    }
    if (fd < 0) {
        // Converted before close can overwrite errno.
        const Status status = StatusFromErrno(errno);
        ::close(lockFd);
        return status;
    }
    out = DiskClaim{fd, lockFd, exclusive};
    return Status::Ok;
}

std::string WhyUnmountedDiskIsBusy(const std::string& sysRoot, DeviceNumber disk, const std::string& diskName) {
    if (InUseBeyondOwnMounts(sysRoot, disk, diskName)) return diskName + " is in use (" + kUnseenUsers + ")";
    return LoopStackedOn(sysRoot, PartsOfDisk(sysRoot, diskName));
}

bool InUseBeyondOwnMounts(const std::string& sysRoot, DeviceNumber disk, const std::string& diskName) {
    const int fd = OpenCanonicalNode(diskName, disk, O_RDONLY | O_EXCL);
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    // Failures other than EBUSY say nothing about use, so they do not count as in use.
    if (errno != EBUSY) return false;
    // EBUSY alone is not enough: a card whose only user is a mount seen here gives an empty
    // reason, and so false.
    return !BusyBeyondOwnMounts(sysRoot, PartsOfDisk(sysRoot, diskName), ReadMountInfo()).empty();
}

}  // namespace carvisk::platform::native
