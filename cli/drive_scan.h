// What the platform sees: drives and vendor readers, for `carvisk scan` and `read --all`. Scanning
// only asks the system; it never opens a card for writing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace carvisk::cli {

struct ScannedDrive {
    std::string name;      // what `carvisk read` takes
    std::string stableId;  // Linux: /dev/disk/by-id name
    std::string disk;      // the whole disk it lies on
    std::uint64_t sizeBytes = 0;
    std::string fileSystem;  // empty: none or not known
    bool removable = false;
    bool mediumPresent = false;
    int readerType = 0;  // the --reader-type to read it with
};

std::vector<ScannedDrive> ScanDrives(platform::Backend& backend);

// One drive per removable disk that holds a medium (a partition before the whole disk, so the file
// exchange finds its file system): what `read --all` reads.
std::vector<std::string> CardsToRead(const std::vector<ScannedDrive>& drives);

}  // namespace carvisk::cli
