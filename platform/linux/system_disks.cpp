#include "platform/linux/system_disks.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/linux/disk_claim.h"

namespace carvisk::platform::native {

namespace {

constexpr int kMaxDepth = 12;  // stacks deeper than this are taken as undeterminable

// The mount points whose file systems the running system cannot do without.
constexpr const char* kSystemMountPoints[] = {"/", "/usr", "/boot", "/boot/efi", "/var"};

// File systems that live in memory: as an overlay layer they hold nothing of a disk.
bool InMemory(const std::string& type) { return type == "tmpfs" || type == "ramfs" || type == "rootfs"; }

// Splits at `separator` where no backslash escapes it; the escapes are decoded in the parts.
std::vector<std::string> SplitEscaped(std::string_view text, char separator) {
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == separator || text[i + 1] == '\\')) {
            parts.back().push_back(text[++i]);
        } else if (text[i] == separator) {
            parts.emplace_back();
        } else {
            parts.back().push_back(text[i]);
        }
    }
    return parts;
}

// The folders an overlay is made of, from its super options.
std::vector<std::string> OverlayLayers(const std::string& superOptions) {
    std::vector<std::string> layers;
    for (const std::string& option : SplitEscaped(superOptions, ',')) {
        const std::size_t equals = option.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = option.substr(0, equals);
        const std::string value = DecodeMountEscapes(option.substr(equals + 1));
        if (key == "lowerdir" || key == "lowerdir+" || key == "datadir+") {
            for (const std::string& layer : SplitEscaped(value, ':')) {
                if (!layer.empty()) layers.push_back(layer);
            }
        } else if (key == "upperdir" || key == "workdir") {
            layers.push_back(value);
        }
    }
    return layers;
}

class Walk {
public:
    Walk(const std::string& sysRoot, const std::vector<MountEntry>& mounts, const PathLookup& lookup)
        : sysRoot_(sysRoot), mounts_(mounts), lookup_(lookup) {}

    // False when the device leads nowhere known.
    bool Device(DeviceNumber device, int depth) {
        if (depth > kMaxDepth) return false;
        DeviceNumber disk;
        std::string diskName;
        if (ResolveParentDisk(sysRoot_, device, disk, diskName) == Status::Ok)
            return Disk(device, disk, diskName, depth);
        // No block device: an anonymous device number (overlay, btrfs, tmpfs, ...) of a mount.
        bool any = false;
        for (const MountEntry& entry : mounts_) {
            if (entry.major != device.major || entry.minor != device.minor) continue;
            if (!Mount(entry, depth + 1)) return false;
            any = true;
        }
        return any;
    }

    // False when the file system leads nowhere known.
    bool Mount(const MountEntry& entry, int depth) {
        if (depth > kMaxDepth || !DevicesBeside(entry, depth)) return false;
        DeviceNumber disk;
        std::string diskName;
        const DeviceNumber number{entry.major, entry.minor};
        if (ResolveParentDisk(sysRoot_, number, disk, diskName) == Status::Ok)
            return Disk(number, disk, diskName, depth);
        if (InMemory(entry.fileSystemType)) return true;
        if (entry.fileSystemType == "overlay") {
            const std::vector<std::string> layers = OverlayLayers(entry.superOptions);
            if (layers.empty()) return false;
            for (const std::string& layer : layers) {
                DeviceNumber layerDevice;
                if (!lookup_.fileSystemOf(layer, layerDevice) || !Device(layerDevice, depth + 1)) return false;
            }
            return true;
        }
        // btrfs and the like report an anonymous number; their source names the device.
        DeviceNumber source;
        if (lookup_.blockDeviceOf(entry.source, source)) return Device(source, depth + 1);
        return false;  // network, FUSE, container and unknown file systems
    }

    std::vector<DeviceNumber> TakeDisks() { return std::move(disks_); }
    const std::vector<DeviceNumber>& Disks() const { return disks_; }
    std::size_t Count() const { return disks_.size(); }

private:
    // The devices a file system uses beside the one it is mounted from: an XFS log or realtime
    // device, an ext3/ext4 journal on a device of its own, every device of a btrfs file system.
    bool DevicesBeside(const MountEntry& entry, int depth) {
        for (const std::string& option : SplitEscaped(entry.superOptions, ',')) {
            const std::size_t equals = option.find('=');
            const std::string key = option.substr(0, equals);
            if (equals == std::string::npos || (key != "logdev" && key != "rtdev")) continue;
            DeviceNumber device;
            if (!lookup_.blockDeviceOf(DecodeMountEscapes(option.substr(equals + 1)), device) ||
                !Device(device, depth + 1)) {
                return false;
            }
        }
        const std::string name = KernelName({entry.major, entry.minor});
        if ((entry.fileSystemType == "ext4" || entry.fileSystemType == "ext3") && lookup_.journalDevicesOf) {
            for (const std::string& journal : lookup_.journalDevicesOf(name)) {
                DeviceNumber device;
                if (!ReadDeviceNumber(sysRoot_ + "/class/block/" + journal + "/dev", device) ||
                    !Device(device, depth + 1)) {
                    return false;
                }
            }
        }
        if (entry.fileSystemType == "btrfs") {
            DeviceNumber source;
            if (!lookup_.blockDeviceOf(entry.source, source)) source = {entry.major, entry.minor};
            for (const std::string& uuid : FolderEntries(sysRoot_ + "/fs/btrfs")) {
                const std::string folder = sysRoot_ + "/fs/btrfs/" + uuid + "/devices/";
                std::vector<DeviceNumber> members;
                for (const std::string& member : FolderEntries(folder)) {
                    DeviceNumber device;
                    if (ReadDeviceNumber(folder + member + "/dev", device)) members.push_back(device);
                }
                if (std::find(members.begin(), members.end(), source) == members.end()) continue;
                for (const DeviceNumber member : members) {
                    if (!Device(member, depth + 1)) return false;
                }
            }
        }
        return true;
    }

    std::string KernelName(DeviceNumber device) const {
        const std::string folder =
            RealPath(sysRoot_ + "/dev/block/" + std::to_string(device.major) + ":" + std::to_string(device.minor));
        return folder.empty() ? std::string() : folder.substr(folder.rfind('/') + 1);
    }

    // What a loop device reads from: its own answer where it gives one, else its backing file's path.
    bool LoopBackingDevice(const std::string& loopName, DeviceNumber& backing) {
        bool block = false;
        if (lookup_.loopBackingOf && lookup_.loopBackingOf(loopName, backing, block)) return true;
        std::string path = ReadFirstLine(sysRoot_ + "/class/block/" + loopName + "/loop/backing_file");
        const std::string deleted = " (deleted)";
        if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0) {
            path.resize(path.size() - deleted.size());
        }
        return !path.empty() && (lookup_.blockDeviceOf(path, backing) || lookup_.fileSystemOf(path, backing));
    }

    bool Disk(DeviceNumber device, DeviceNumber disk, const std::string& diskName, int depth) {
        if (std::find(disks_.begin(), disks_.end(), disk) == disks_.end()) disks_.push_back(disk);
        // A loop device holds nothing itself: the device or the file it reads from holds the data.
        const std::string loopFolder = sysRoot_ + "/class/block/" + diskName + "/loop";
        struct stat info {};
        if (::stat(loopFolder.c_str(), &info) == 0) {
            DeviceNumber backingDevice;
            if (!LoopBackingDevice(diskName, backingDevice) || !Device(backingDevice, depth + 1)) return false;
        }
        // A device-mapper or RAID volume lives on its members' disks.
        const std::string deviceFolder =
            RealPath(sysRoot_ + "/dev/block/" + std::to_string(device.major) + ":" + std::to_string(device.minor));
        for (const std::string& holder :
             {sysRoot_ + "/class/block/" + diskName + "/slaves", deviceFolder + "/slaves"}) {
            DIR* dir = ::opendir(holder.c_str());
            if (dir == nullptr) continue;
            bool ok = true;
            while (dirent* entry = ::readdir(dir)) {
                const std::string member = entry->d_name;
                if (member == "." || member == "..") continue;
                DeviceNumber memberDevice;
                if (!ReadDeviceNumber(sysRoot_ + "/class/block/" + member + "/dev", memberDevice) ||
                    !Device(memberDevice, depth + 1)) {
                    ok = false;
                }
            }
            ::closedir(dir);
            if (!ok) return false;
        }
        return true;
    }

    const std::string& sysRoot_;
    const std::vector<MountEntry>& mounts_;
    const PathLookup& lookup_;
    std::vector<DeviceNumber> disks_;
};

// The external journal device of the ext3/ext4 file system on `fsName`: its journal thread is named
// "jbd2/" + the journal's device, with "-" and an inode number for a journal inside the file system.
// Where the thread cannot be seen (another PID namespace), every external journal there is.
std::vector<std::string> ExternalJournals(const std::string& fsName) {
    auto external = [](const std::string& name) {
        const std::size_t dash = name.rfind('-');
        return dash == std::string::npos || dash + 1 == name.size() ||
               name.find_first_not_of("0123456789", dash + 1) != std::string::npos;
    };
    const std::string pid = ReadFirstLine("/sys/fs/ext4/" + fsName + "/journal_task");
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) return {};
    const std::string thread = ReadFirstLine("/proc/" + pid + "/comm");
    if (thread.rfind("jbd2/", 0) == 0) {
        const std::string journal = thread.substr(5);
        if (external(journal)) return {journal};
        return {};
    }
    std::vector<std::string> journals;
    for (const std::string& name : FolderEntries("/proc/fs/jbd2")) {
        if (external(name)) journals.push_back(name);
    }
    return journals;
}

}  // namespace

bool SystemDiskSet::Holds(DeviceNumber disk) const {
    return !determined || std::find(disks.begin(), disks.end(), disk) != disks.end();
}

std::vector<SwapArea> ParseSwaps(std::string_view text) {
    std::vector<SwapArea> areas;
    std::istringstream lines{std::string(text)};
    std::string line;
    std::getline(lines, line);  // the heading
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name, type;
        if (!(fields >> name >> type)) continue;
        areas.push_back({DecodeMountEscapes(name), type == "file"});
    }
    return areas;
}

SystemDiskSet FindSystemDisks(const std::string& sysRoot, const std::vector<MountEntry>& mounts,
                              const std::vector<SwapArea>& swaps, const PathLookup& lookup) {
    Walk walk(sysRoot, mounts, lookup);
    SystemDiskSet set;
    for (const char* point : kSystemMountPoints) {
        for (const MountEntry& entry : mounts) {
            if (entry.mountPoint == point && !walk.Mount(entry, 0)) return set;
        }
        // A root that rests on no disk at all (none listed, or in memory only) was loaded from one
        // that cannot be named.
        if (std::string_view(point) == "/" && walk.Count() == 0) return set;
    }
    for (const SwapArea& swap : swaps) {
        DeviceNumber device;
        const bool found = swap.file ? lookup.fileSystemOf(swap.name, device) : lookup.blockDeviceOf(swap.name, device);
        if (!found || !walk.Device(device, 0)) return set;
    }
    set.disks = walk.TakeDisks();
    set.determined = true;
    return set;
}

std::vector<DeviceNumber> DisksUnder(const std::string& sysRoot, DeviceNumber device,
                                     const std::vector<MountEntry>& mounts, const PathLookup& lookup) {
    Walk walk(sysRoot, mounts, lookup);
    walk.Device(device, 0);  // what cannot be followed (a file on FUSE) is no disk of the system's
    return walk.TakeDisks();
}

bool RestsOnSystemDisk(const SystemDiskSet& systemDisks, DeviceNumber disk) {
    if (systemDisks.Holds(disk)) return true;
    for (const DeviceNumber below : DisksUnder("/sys", disk, ReadMountInfo(), NativePathLookup())) {
        if (systemDisks.Holds(below)) return true;
    }
    return false;
}

PathLookup NativePathLookup() {
    PathLookup lookup;
    lookup.fileSystemOf = [](const std::string& path, DeviceNumber& device) {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) return false;
        device = DeviceNumber{::major(info.st_dev), ::minor(info.st_dev)};
        return true;
    };
    lookup.blockDeviceOf = [](const std::string& path, DeviceNumber& device) {
        return BlockDeviceNumber(path, device) == Status::Ok;
    };
    lookup.loopBackingOf = [](const std::string& loopName, DeviceNumber& backing, bool& block) {
        return LoopBacking("/sys", loopName, backing, block);
    };
    lookup.journalDevicesOf = ExternalJournals;
    return lookup;
}

SystemDiskSet RunningSystemDisks() {
    std::ifstream in("/proc/swaps");
    std::ostringstream swaps;
    if (in) swaps << in.rdbuf();
    return FindSystemDisks("/sys", ReadMountInfo(), ParseSwaps(swaps.str()), NativePathLookup());
}

}  // namespace carvisk::platform::native
