#include "platform/linux/disk_drives.h"

#include <carvisk/protocol_constants.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/linux/block_device.h"
#include "platform/linux/known_card_readers.h"
#include "platform/linux/native_services.h"
#include "platform/linux/usb_reader_path.h"

namespace carvisk::platform::native {
namespace {

namespace fs = std::filesystem;

std::string FirstLine(const fs::path& file) {
    std::string line = ReadFirstLine(file.string());
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    return line;
}

bool ReadNumber(const fs::path& file, DeviceNumber& out) {
    std::ifstream in(file);
    char colon = 0;
    return static_cast<bool>(in >> out.major >> colon >> out.minor) && colon == ':';
}

// The device the disk belongs to (the MMC card, the SCSI device): the folder above its "block".
fs::path DeviceFolderOf(const std::string& sysRoot, const std::string& diskName) {
    std::error_code error;
    const fs::path real = fs::canonical(fs::path(sysRoot) / "class" / "block" / diskName, error);
    if (error || real.parent_path().filename() != "block") return {};
    return real.parent_path().parent_path();
}

// The USB device a disk lies below (the nearest folder above it with a USB identity), or empty.
fs::path UsbDeviceFolder(fs::path folder) {
    for (; folder.has_relative_path(); folder = folder.parent_path()) {
        if (!FirstLine(folder / "idVendor").empty()) return folder;
    }
    return {};
}

UsbId UsbIdOf(const fs::path& usbDevice) {
    return {static_cast<std::uint16_t>(std::strtoul(FirstLine(usbDevice / "idVendor").c_str(), nullptr, 16)),
            static_cast<std::uint16_t>(std::strtoul(FirstLine(usbDevice / "idProduct").c_str(), nullptr, 16))};
}

// The sysfs folder of the vendor reader the device lies below, or empty.
fs::path VendorReaderFolder(const fs::path& folder) {
    const fs::path usb = UsbDeviceFolder(folder);
    if (usb.empty()) return {};
    const UsbId id = UsbIdOf(usb);
    return id.vendor == protocol::kReaderUsbVendorId && id.product == protocol::kReaderUsbProductId ? usb : fs::path();
}

}  // namespace

bool IsSdMedia(const std::string& sysRoot, const std::string& diskName) {
    const fs::path device = DeviceFolderOf(sysRoot, diskName);
    if (device.empty()) return false;
    if (diskName.rfind("mmcblk", 0) == 0) return FirstLine(device / "type") == "SD";
    if (diskName.rfind("sd", 0) != 0) return false;
    if (FirstLine(fs::path(sysRoot) / "class" / "block" / diskName / "removable") != "1") return false;
    // Only what the USB device is counts: the vendor reader or a card reader known by its identity.
    const fs::path usb = UsbDeviceFolder(device);
    if (usb.empty()) return false;
    const UsbId id = UsbIdOf(usb);
    return !VendorReaderFolder(device).empty() || IsKnownCardReader(id.vendor, id.product);
}

std::vector<DriveEntry> ListDiskDrives(const std::string& sysRoot, const std::vector<MountEntry>& mounts,
                                       const SystemDiskSet& system, const std::map<std::string, std::string>& ids) {
    const fs::path classBlock = fs::path(sysRoot) / "class" / "block";
    std::vector<std::string> disks;
    std::error_code error;
    // Stepped with an error code: sysfs changes under a walk when a reader is plugged in or out.
    for (fs::directory_iterator it(classBlock, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code ignored;
        if (name.rfind("ram", 0) == 0 || name.rfind("zram", 0) == 0) continue;
        if (fs::exists(it->path() / "partition", ignored)) continue;  // listed through its disk
        disks.push_back(name);
    }
    std::sort(disks.begin(), disks.end());

    std::vector<DeviceNumber> mountedDisks;
    for (const MountEntry& mount : mounts) {
        DeviceNumber disk;
        std::string diskName;
        if (ResolveParentDisk(sysRoot, {mount.major, mount.minor}, disk, diskName) == Status::Ok) {
            mountedDisks.push_back(disk);
        }
    }
    const auto contains = [](const std::vector<DeviceNumber>& list, DeviceNumber number) {
        return std::find(list.begin(), list.end(), number) != list.end();
    };

    std::vector<DriveEntry> drives;
    for (const std::string& name : disks) {
        const fs::path folder = classBlock / name;
        DeviceNumber number;
        if (!ReadNumber(folder / "dev", number) || system.Holds(number)) continue;
        const std::string sectors = FirstLine(folder / "size");
        DriveEntry entry;
        entry.sdMedia = IsSdMedia(sysRoot, name);
        const bool removable = FirstLine(folder / "removable") == "1" || entry.sdMedia;
        entry.mediumPresent = !sectors.empty() && sectors != "0";
        // A card reader without a card is still worth listing; an unbound loop device is not.
        if (!entry.mediumPresent && !removable) continue;
        entry.name = SystemTextToUtf16("/dev/" + name);
        entry.diskName = entry.name;
        entry.type = removable ? DriveType::Removable : DriveType::Fixed;
        entry.sizeBytes = entry.mediumPresent ? std::strtoull(sectors.c_str(), nullptr, 10) * 512u : 0u;
        entry.mountedUnguarded = contains(mountedDisks, number);
        entry.readOnly = FirstLine(folder / "ro") == "1";
        if (const auto id = ids.find(name); id != ids.end()) entry.stableId = SystemTextToUtf16(id->second);
        if (const fs::path reader = VendorReaderFolder(DeviceFolderOf(sysRoot, name)); !reader.empty()) {
            entry.vendorReader = SystemTextToUtf16(UsbReaderPathOf(reader.string()));
        }
        drives.push_back(std::move(entry));
    }
    return drives;
}

}  // namespace carvisk::platform::native
