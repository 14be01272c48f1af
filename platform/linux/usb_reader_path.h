// How a vendor reader is named on Linux, and which of its volumes are mounted.
//
// Path forms of the vendor road (through libusb):
//   usb:BUS:ADDRESS          bus and device address in decimal, 1 to 3 digits each (lsusb's
//                            "Bus 001 Device 004" is usb:1:4 or usb:001:004)
//   usb:VID:PID[:SERIAL]     vendor and product ID as exactly 4 hexadecimal digits each, and
//                            optionally the serial number string; the first match is taken
// The native road takes the path of the reader's disk (/dev/sdX) or its SCSI generic node (/dev/sgN).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/block_device.h"
#include "platform/linux/volume_mounts.h"

namespace carvisk::platform::native {

struct UsbReaderAddress {
    enum class Kind { BusAddress, VendorProduct };
    Kind kind = Kind::BusAddress;
    std::uint8_t bus = 0;
    std::uint8_t address = 0;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::string serial;  // empty: any
};

// False for anything that is not one of the forms above.
bool ParseUsbReaderPath(const std::string& path, UsbReaderAddress& out);

// The kernel's name of a USB device in sysfs: bus and port chain, "1-2" or "3-1.4.2".
std::string UsbSysfsName(std::uint8_t bus, const std::vector<std::uint8_t>& ports);

// The block devices (disks and partitions) that sit below the USB device `usbName` under `sysRoot`;
// none when there is no block class folder. Nothing (not an empty list) when sysfs could not be
// walked whole: a mount check must then refuse, since the device it missed may be mounted.
std::optional<std::vector<DeviceNumber>> BlockDevicesOfUsbDevice(const std::string& sysRoot,
                                                                 const std::string& usbName);

// The block devices of the disk a native-road node lies on (the disk and its partitions), found
// under `sysRoot`; the node is the disk, one of its partitions, or (`character`) the disk's SCSI
// generic node. Empty when sysfs knows no disk for it; nothing when it could not be walked whole.
std::optional<std::vector<DeviceNumber>> BlockDevicesOfDiskNode(const std::string& sysRoot, DeviceNumber node,
                                                                bool character);

// The paths of the USB devices with id VID:PID under `sysRoot`, in sysfs name order: usb:VID:PID:SERIAL
// where the device has a serial that the path form can carry (it stays with the reader across ports
// and reboots), else usb:BUS:ADDRESS.
std::vector<std::string> UsbReaderPaths(const std::string& sysRoot, std::uint16_t vendorId, std::uint16_t productId);

// The path of the USB device whose sysfs folder is `usbDevice`, as UsbReaderPaths names it; empty
// when the folder is no USB device.
std::string UsbReaderPathOf(const std::string& usbDevice);

// True when one of `devices` is mounted.
bool AnyMounted(const std::vector<DeviceNumber>& devices, const std::vector<MountEntry>& mounts);

}  // namespace carvisk::platform::native
