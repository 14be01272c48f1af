// A card's volume on Linux: the whole disk under the named block device, opened for sector commands.
// SCSI devices (USB card readers, /dev/sdX) get the commands through SG_IO; other block devices
// (built-in slots /dev/mmcblkN, loop devices) have READ(10), WRITE(10) and READ CAPACITY(10) carried
// out as direct I/O on the disk.
#pragma once

#include <memory>
#include <string>

#include "platform/linux/block_device.h"
#include "platform/linux/system_disks.h"
#include "platform/platform.h"

namespace carvisk::platform::native {

// Opens the disk under `path` and claims it (disk_claim.h) until the volume closes. InvalidArgument
// for a name that is not a block device, AccessDenied for a disk of the running system or one it
// rests on through a loop device (every disk when those are undetermined), InUse with `reason` when
// the claim is refused, else the open's own failure.
Status OpenBlockDeviceVolume(const std::string& path, const SystemDiskSet& systemDisks, std::unique_ptr<Volume>& out,
                             std::string& reason);

}  // namespace carvisk::platform::native
