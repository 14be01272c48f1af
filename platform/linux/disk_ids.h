// Stable names of block devices: the links udev keeps in /dev/disk/by-id.
#pragma once

#include <map>
#include <string>

namespace carvisk::platform::native {

// Kernel name ("sdb1") -> by-id link name ("usb-Generic_SD_Reader_0123-0:0-part1"). Where several
// links name one device, the bus-named one (usb-, mmc-, ata-, ...) wins over wwn- and nvme-eui names,
// then the first in name order. Empty when the folder is missing (no udev).
std::map<std::string, std::string> DiskIdsByDevice(const std::string& byIdFolder);

}  // namespace carvisk::platform::native
