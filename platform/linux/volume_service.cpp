// Drives on Linux are block devices named by path (/dev/sdb1, /dev/mmcblk0p1 or a whole disk).
// Sector commands go to the disk under them; file system facts come from mountinfo and statvfs.
#include <dirent.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>

#include "platform/linux/block_device.h"
#include "platform/linux/block_device_volume.h"
#include "platform/linux/disk_claim.h"
#include "platform/linux/disk_drives.h"
#include "platform/linux/disk_ids.h"
#include "platform/linux/native_services.h"
#include "platform/linux/system_disks.h"
#include "platform/linux/volume_mounts.h"
#include "platform/native_services.h"

namespace carvisk::platform::native {
namespace {

constexpr const char* kSysRoot = "/sys";

std::wstring Widen(const std::string& narrow) { return SystemTextToUtf16(narrow); }

// The mount of the block device `name`, or null with the reason in `status`.
const MountEntry* MountOf(const std::wstring& name, const std::vector<MountEntry>& mounts, Status& status) {
    // `status` is Ok exactly when an entry is returned. The entry points into `mounts`, so the
    // caller must keep that vector while using it.
    DeviceNumber number;
    status = BlockDeviceNumber(PathToNative(name), number);
    if (status != Status::Ok) return nullptr;
    if (const MountEntry* entry = FindMount(mounts, number.major, number.minor)) return entry;
    // Nothing mounted: an empty reader has size 0 in sysfs, and says so when opened for reading.
    std::ifstream size("/sys/dev/block/" + std::to_string(number.major) + ":" + std::to_string(number.minor) + "/size");
    std::string sectors;
    // A size of zero sectors already settles the answer, so the device need not be opened.
    if (size >> sectors && sectors == "0") {
        status = Status::NotReady;
        return nullptr;
    }
    const int fd = ::open(PathToNative(name).c_str(), O_RDONLY | O_CLOEXEC);
    // Just ENOMEDIUM means a reader without a card. A device that opens, or fails for another
    // reason, is reported as NotFound: it has no mount. errno is read before close can change it.
    status = fd < 0 && errno == ENOMEDIUM ? Status::NotReady : Status::NotFound;
    if (fd >= 0) ::close(fd);
    return nullptr;
}

// The label udev published for the device, if any ("\x20" escapes decoded).
std::wstring LabelOf(const std::wstring& name) {
    DeviceNumber wanted;
    if (BlockDeviceNumber(PathToNative(name), wanted) != Status::Ok) return {};
    DIR* dir = ::opendir("/dev/disk/by-label");
    if (dir == nullptr) return {};
    std::string label;
    while (dirent* entry = ::readdir(dir)) {
        const std::string link = entry->d_name;
        if (link == "." || link == "..") continue;
        DeviceNumber number;
        // Links are matched by the device number they lead to, not by target name, so any path to
        // the same device finds its label.
        if (BlockDeviceNumber("/dev/disk/by-label/" + link, number) == Status::Ok && number == wanted) {
            for (std::size_t i = 0; i < link.size(); ++i) {
                if (link.compare(i, 2, "\\x") == 0 && i + 3 < link.size()) {
                    // In a link named "MY\x20CARD" the two digits after the "\x" give 0x20, a
                    // space, and the label becomes "MY CARD". The length test above makes sure
                    // that both digits are there.
                    label.push_back(static_cast<char>(std::strtol(link.substr(i + 2, 2).c_str(), nullptr, 16)));
                    i += 3;
                } else {
                    label.push_back(link[i]);
                }
            }
            break;
        }
    }
    ::closedir(dir);
    return Widen(label);
}

class LinuxVolumeService final : public VolumeService {
public:
    // Drives are already named by device path, so the name itself is what OpenVolume takes.
    std::wstring VolumePath(const std::wstring& driveName) override { return driveName; }

    std::wstring RootFolder(const std::wstring& driveName) override {
        Status status;
        const std::vector<MountEntry> mounts = ReadMountInfo();
        const MountEntry* entry = MountOf(driveName, mounts, status);
        if (entry == nullptr) return {};
        std::string folder = entry->mountPoint;
        // The result ends in exactly the slash callers can append to: "/mnt/card" becomes
        // "/mnt/card/", while "/" stays as it is. A drive that is not mounted gives an empty
        // string.
        if (folder.empty() || folder.back() != '/') folder.push_back('/');
        return Widen(folder);
    }

    Status OpenVolume(const std::wstring& volumePath, std::unique_ptr<Volume>& out) override {
        const std::string path = PathToNative(volumePath);
        // Cleared before the first return, so the reason of an earlier refusal is not reported for
        // this call.
        inUseReason.clear();
        if (path.empty()) return Status::InvalidArgument;
        // The running system's disks are looked up anew at each open and handed down together with
        // the place for the reason.
        return OpenBlockDeviceVolume(path, RunningSystemDisks(), out, inUseReason);
    }

    // Must be called on the thread that called OpenVolume, since the text is kept per thread.
    std::string InUseReason() override { return inUseReason; }

    // The MMC layer shows the CID serial of a card in an SD slot; card readers on USB do not.
    std::string CardSerialNumber(const std::wstring& driveName) override {
        DeviceNumber number, disk;
        std::string diskName;
        if (BlockDeviceNumber(PathToNative(driveName), number) != Status::Ok) return {};
        if (ResolveParentDisk(kSysRoot, number, disk, diskName) != Status::Ok) return {};
        // The lookup goes through the whole disk, so a partition such as mmcblk0p1 finds the
        // serial in mmcblk0's device folder.
        const std::string serial = ReadFirstLine(std::string(kSysRoot) + "/class/block/" + diskName + "/device/serial");
        // The MMC layer writes the serial with a 0x prefix; text of another shape is dropped
        // instead of being passed off as a card serial.
        return serial.rfind("0x", 0) == 0 ? serial : std::string();
    }

    // A file system on a block device reports that device's number as the st_dev of its files.
    Status FileSystemId(const std::wstring& driveName, std::uint64_t& id) override {
        DeviceNumber number;
        const Status status = BlockDeviceNumber(PathToNative(driveName), number);
        if (status != Status::Ok) return status;
        // Works from the device number alone, so the drive need not be mounted to get its ID.
        id = static_cast<std::uint64_t>(makedev(number.major, number.minor));
        return Status::Ok;
    }

    bool HoldsRunningSystem(const std::wstring& volumePath) override {
        DeviceNumber number, disk;
        std::string diskName;
        if (BlockDeviceNumber(PathToNative(volumePath), number) != Status::Ok) return false;
        // A block device whose disk cannot be found is taken for the system's: refusing is the safe side.
        if (ResolveParentDisk(kSysRoot, number, disk, diskName) != Status::Ok) return true;
        // The question is asked of the disk and not of the partition: a data partition on the disk
        // the system runs from also counts as the system's.
        return RestsOnSystemDisk(RunningSystemDisks(), disk);
    }

    // Covers uses of the whole disk that this process's own mount table does not show. A name that
    // leads to no block device or no disk gives false.
    bool UsedBeyondSight(const std::wstring& volumePath) override {
        DeviceNumber number, disk;
        std::string diskName;
        if (BlockDeviceNumber(PathToNative(volumePath), number) != Status::Ok) return false;
        if (ResolveParentDisk(kSysRoot, number, disk, diskName) != Status::Ok) return false;
        return InUseBeyondOwnMounts(kSysRoot, disk, diskName);
    }

    // "/dev/sdb1" gives "/dev/sdb". When no parent disk can be found, the name comes back
    // unchanged, so callers get a usable name in each case.
    std::wstring DiskOf(const std::wstring& driveName) override {
        DeviceNumber number, disk;
        std::string diskName;
        if (BlockDeviceNumber(PathToNative(driveName), number) != Status::Ok) return driveName;
        if (ResolveParentDisk(kSysRoot, number, disk, diskName) != Status::Ok) return driveName;
        return Widen("/dev/" + diskName);
    }

    // The mounted file system of a drive and its statvfs figures.
    static Status StatMountedFileSystem(const std::wstring& driveName, MountEntry& entry, struct statvfs& fs) {
        Status status;
        const std::vector<MountEntry> mounts = ReadMountInfo();
        const MountEntry* found = MountOf(driveName, mounts, status);
        if (found == nullptr) return status;
        if (::statvfs(found->mountPoint.c_str(), &fs) != 0) return StatusFromErrno(errno);
        // Copied because `found` points into the local mount list, which is gone after the return.
        // `entry` is left alone on failure.
        entry = *found;
        return Status::Ok;
    }

    Status GetVolumeInformation(const std::wstring& driveName, VolumeInformation& out) override {
        MountEntry entry;
        struct statvfs fs;
        const Status status = StatMountedFileSystem(driveName, entry, fs);
        if (status != Status::Ok) return status;
        // `out` is reset once the file system has answered, so a failed call leaves the caller's
        // old values in place.
        out = VolumeInformation{};
        out.label = LabelOf(driveName);
        out.fileSystemName = FileSystemDisplayName(entry.fileSystemType);
        out.maxComponentLength = static_cast<std::uint32_t>(fs.f_namemax);
        // Read-only is taken from two sources, the mount table and the statvfs flag; either one
        // sets it.
        out.fileSystemFlags = entry.readOnly || (fs.f_flag & ST_RDONLY) != 0 ? kFileReadOnlyVolume : 0u;
        return Status::Ok;
    }

    Status GetFreeSpace(const std::wstring& driveName, FreeSpace& out) override {
        MountEntry entry;
        struct statvfs fs;
        const Status status = StatMountedFileSystem(driveName, entry, fs);
        if (status != Status::Ok) return status;
        // statvfs counts blocks in units of f_frsize. f_bavail leaves out the blocks reserved for
        // privileged users and f_bfree includes them, so the caller's figure can be the smaller
        // one. Widening before the multiplication keeps large volumes from overflowing: 2,000,000
        // blocks of 4096 bytes are 8,192,000,000 bytes, more than 32 bits hold.
        out.freeBytesToCaller = std::uint64_t{fs.f_bavail} * fs.f_frsize;
        out.totalBytes = std::uint64_t{fs.f_blocks} * fs.f_frsize;
        out.totalFreeBytes = std::uint64_t{fs.f_bfree} * fs.f_frsize;
        return Status::Ok;
    }

    Status GetClusterGeometry(const std::wstring& driveName, ClusterGeometry& out) override {
        MountEntry entry;
        struct statvfs fs;
        const Status status = StatMountedFileSystem(driveName, entry, fs);
        if (status != Status::Ok) return status;
        // The output fields have 32 bits; a larger count is held at 4,294,967,295 instead of
        // wrapping to a small number.
        auto clamp = [](std::uint64_t v) { return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, UINT32_MAX)); };
        out.bytesPerSector = 512;
        // A cluster is one statvfs fragment: 32768 bytes give 64 sectors of 512. The lower bound
        // of 1 keeps callers from multiplying or dividing by zero when the fragment is smaller
        // than a sector.
        out.sectorsPerCluster = clamp(std::max<std::uint64_t>(fs.f_frsize / 512, 1));
        out.freeClusters = clamp(fs.f_bavail);
        out.totalClusters = clamp(fs.f_blocks);
        return Status::Ok;
    }

    std::vector<DriveEntry> ListDrives() override {
        // Mounts, system disks and disk IDs are all read afresh on each call, so a card inserted
        // or mounted since the last listing is taken into account.
        return ListDiskDrives(kSysRoot, ReadMountInfo(), RunningSystemDisks(), DiskIdsByDevice("/dev/disk/by-id"));
    }

    bool VolumeLocksUnsupported() override { return false; }

private:
    // Per thread: sessions on several threads open their cards through one service.
    static thread_local std::string inUseReason;
};

// A static thread_local member needs this definition outside the class; each thread starts with an
// empty reason.
thread_local std::string LinuxVolumeService::inUseReason;

}  // namespace

std::unique_ptr<VolumeService> MakeVolumeService() { return std::make_unique<LinuxVolumeService>(); }

}  // namespace carvisk::platform::native
