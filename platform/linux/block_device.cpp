/*
 * Answers questions about block devices from path text, stat and sysfs, without opening a device
 * node. BlockDeviceNumber turns a path into a major and minor number, and ResolveParentDisk takes
 * such a number to the disk it lies on. The small readers report failure as an empty or false
 * result, while these two return a Status.
 */
#include "platform/linux/block_device.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>

#include "platform/linux/native_services.h"

namespace carvisk::platform::native {

std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

bool IsAcceptableDevicePath(const std::string& path) {
    // A NUL inside the string would end the name early in a system call, so the path opened would
    // differ from the one checked here.
    if (path.size() < 2 || path[0] != '/' || path.find('\0') != std::string::npos) return false;
    std::size_t pos = 1;
    while (pos <= path.size()) {
        const std::size_t end = path.find('/', pos);
        const std::size_t stop = end == std::string::npos ? path.size() : end;
        const std::string part = path.substr(pos, stop - pos);
        // Whole components are compared, so "/dev/..x" passes and "/dev/../x" does not. Empty
        // ones, from a double or trailing slash, pass too.
        if (part == "." || part == "..") return false;
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    return true;
}

Status ResolveParentDisk(const std::string& sysRoot, DeviceNumber device, DeviceNumber& disk, std::string& diskName) {
    const std::string folder =
        RealPath(sysRoot + "/dev/block/" + std::to_string(device.major) + ":" + std::to_string(device.minor));
    if (folder.empty()) return Status::NotFound;
    // The number's entry is a link, so it must be resolved before its parent means anything.
    // Partition 8:1 resolves to a folder ending in sda/sda1, which has a "partition" file; cutting
    // the last component leaves sda.
    const std::string diskFolder = PathExists(folder + "/partition") ? folder.substr(0, folder.rfind('/')) : folder;
    if (!ReadDeviceNumber(diskFolder + "/dev", disk)) return Status::NotFound;
    diskName = diskFolder.substr(diskFolder.rfind('/') + 1);
    return Status::Ok;
}

bool PathExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::string ReadFirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    // readdir gives no fixed order; sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

bool ReadDeviceNumber(const std::string& path, DeviceNumber& out) {
    std::ifstream in(path);
    char colon = 0;
    // "8:1" gives major 8 and minor 1; on failure `out` may already be partly changed.
    return static_cast<bool>(in >> out.major >> colon >> out.minor) && colon == ':';
}

Status BlockDeviceNumber(const std::string& path, DeviceNumber& out) {
    if (!IsAcceptableDevicePath(path)) return Status::InvalidArgument;
    struct stat st;
    // stat follows links, so a symbolic link to a block device is accepted.
    if (::stat(path.c_str(), &st) != 0) return StatusFromErrno(errno);
    if (!S_ISBLK(st.st_mode)) return Status::InvalidArgument;
    out = DeviceNumber{::major(st.st_rdev), ::minor(st.st_rdev)};
    return Status::Ok;
}

}  // namespace carvisk::platform::native
