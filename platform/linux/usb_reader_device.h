// The vendor reader's driver road on Linux: the reader opened through libusb by one of the path
// forms of usb_reader_path.h, its mass-storage interface taken from the kernel's usb-storage driver
// for as long as the device is open and given back after.
#pragma once

#include <memory>
#include <string>

#include "platform/linux/bulk_only_transport.h"
#include "platform/platform.h"

namespace carvisk::platform::native {

// The driver road over any bulk-only channel: the wrapper exchange, pipe resets as reset recovery
// (pipe "EP 1": the class reset, then the in and the out endpoint; "EP 2": the in endpoint). There
// is no driver, so there is no driver version.
std::unique_ptr<DriverRoadDevice> MakeBulkOnlyDriverRoad(std::unique_ptr<BulkOnlyChannel> channel);

// Opens the reader `path` names through libusb. InvalidArgument for a path of no known form,
// NotFound when no such reader is attached, InUse when a volume of the reader is mounted (nothing
// has been detached then), AccessDenied without permission on the device node, NotSupported in a
// build without libusb.
Status OpenUsbReaderChannel(const std::string& path, std::unique_ptr<BulkOnlyChannel>& out);

}  // namespace carvisk::platform::native
