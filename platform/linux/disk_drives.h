// The drive list of a Linux machine from sysfs: one entry per whole disk, under the disk's name
// (the name a reading uses; its sector 0 is the disk's), with the facts `read --all` goes by.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/linux/system_disks.h"
#include "platform/linux/volume_mounts.h"
#include "platform/platform.h"

namespace carvisk::platform::native {

// True when the whole disk `diskName` under `sysRoot` is SD media, by positive evidence only (the one
// rule of the scan, `read --all` and the udev rule's helper):
//  - mmcblkN: its MMC card's `type` is "SD" (eMMC and MMC cards say "MMC");
//  - a SCSI disk (sdX): it reports removable media and lies below the vendor reader's USB device or a
//    card reader known by its USB identity (known_card_readers.h).
// A model name is never evidence: USB sticks (with or without a CD-ROM LUN), USB SSDs and disks in
// USB enclosures are not SD media, whatever they call themselves.
bool IsSdMedia(const std::string& sysRoot, const std::string& diskName);

// Every whole disk under `sysRoot`/class/block except the disks holding the running system and
// disks without a medium that are neither removable nor SD media (unbound loop devices and the like).
// `ids` maps kernel names to /dev/disk/by-id names.
std::vector<DriveEntry> ListDiskDrives(const std::string& sysRoot, const std::vector<MountEntry>& mounts,
                                       const SystemDiskSet& system, const std::map<std::string, std::string>& ids);

}  // namespace carvisk::platform::native
