// Block devices named by path: which names are accepted, and the whole disk a partition lies on,
// found through sysfs (a card's block 0 is the disk's, not the partition's).
#pragma once

#include <string>
#include <vector>

#include "platform/linux/volume_mounts.h"
#include "platform/platform.h"

namespace carvisk::platform::native {

struct DeviceNumber {
    unsigned major = 0;
    unsigned minor = 0;
    bool operator==(const DeviceNumber&) const = default;
};

// An absolute path without "." or ".." components; anything else is refused before any system call.
bool IsAcceptableDevicePath(const std::string& path);

// The whole disk holding device `device`, looked up under `sysRoot` ("/sys"): the device itself for a
// whole disk, the parent folder's device for a partition. `diskName` is the disk's kernel name.
Status ResolveParentDisk(const std::string& sysRoot, DeviceNumber device, DeviceNumber& disk, std::string& diskName);

// `path` with every link resolved; empty when it cannot be resolved.
std::string RealPath(const std::string& path);

// Whether anything is at `path` (stat succeeds; links are followed).
bool PathExists(const std::string& path);

// The first line of a (sysfs) file without its line end; empty when it cannot be read.
std::string ReadFirstLine(const std::string& path);

// The names in a folder but "." and "..", sorted; none when it cannot be read.
std::vector<std::string> FolderEntries(const std::string& folder);

// A "major:minor" line of a sysfs dev file.
bool ReadDeviceNumber(const std::string& path, DeviceNumber& out);

// The device number of the block device `path` names; InvalidArgument for anything that is not a
// block device. Looks at the node only (stat), never opens it.
Status BlockDeviceNumber(const std::string& path, DeviceNumber& out);

}  // namespace carvisk::platform::native
