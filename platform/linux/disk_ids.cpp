/*
 * Maps kernel device names to one by-id link name each, resolving the links in sorted order so
 * that the choice among several does not depend on how the directory lists them.
 */
#include "platform/linux/disk_ids.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <vector>

namespace carvisk::platform::native {
namespace {

// Names built from the medium's serial are what survive a move to another reader or port.
bool Preferred(const std::string& link) { return link.rfind("wwn-", 0) != 0 && link.rfind("nvme-eui", 0) != 0; }

}  // namespace

std::map<std::string, std::string> DiskIdsByDevice(const std::string& byIdFolder) {
    std::map<std::string, std::string> ids;
    DIR* dir = ::opendir(byIdFolder.c_str());
    // A folder that cannot be opened simply means no ids.
    if (dir == nullptr) return ids;
    std::vector<std::string> links;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") links.push_back(name);
    }
    ::closedir(dir);
    std::sort(links.begin(), links.end());
    for (const std::string& link : links) {
        char target[PATH_MAX];
        // Skips a link whose target is gone.
        if (::realpath((byIdFolder + "/" + link).c_str(), target) == nullptr) continue;
        std::string device = target;
        const std::size_t slash = device.rfind('/');
        if (slash != std::string::npos) device.erase(0, slash + 1);
        auto found = ids.find(device);
        // The first link stands unless it is not preferred and a later one is: for one disk,
        // "nvme-eui.01" gives way to "nvme-x1", while "ata-x" stays when "wwn-1" follows.
        if (found == ids.end()) {
            ids.emplace(device, link);
        } else if (!Preferred(found->second) && Preferred(link)) {
            found->second = link;
        }
    }
    return ids;
}

}  // namespace carvisk::platform::native
