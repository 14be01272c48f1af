/*
 * Translates between reader paths and USB devices, and finds the block devices that belong to a
 * reader or disk by walking sysfs. ParseUsbReaderPath is the single judge of the path form:
 * UsbReaderPathOf builds a path from sysfs and keeps it if the parser accepts it. The block device
 * lookups return device numbers, which AnyMounted compares with the mount table. They keep "found
 * none" apart from "could not look", and callers must not merge the two. The sysfs root is a
 * parameter of the lookups that search from it.
 */
#include "platform/linux/usb_reader_path.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

namespace carvisk::platform::native {
namespace {

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) parts.push_back(part);
    // getline drops an empty last field, so it is added by hand: "1234:abcd:" gives three parts,
    // the last one empty, which lets the parser refuse a dangling colon.
    if (!text.empty() && text.back() == separator) parts.emplace_back();
    return parts;
}

// Accepts 1 to `max` with leading zeros, so "004" gives 4, while "0", "256" against a limit of 255
// and "0004" fail. The length limit also rules out overflow. `out` is written on success alone.
bool Decimal(const std::string& text, unsigned max, unsigned& out) {
    if (text.empty() || text.size() > 3) return false;
    unsigned value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value == 0 || value > max) return false;
    out = value;
    return true;
}

// Exactly four digits of either case: "1a2B" runs through 1, 26, 418 to 6699, which is 0x1A2B.
// Shorter numbers are not padded.
bool Hex4(const std::string& text, std::uint16_t& out) {
    if (text.size() != 4) return false;
    unsigned value = 0;
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        value = value * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c))
                                                       ? c - '0'
                                                       : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
    }
    out = static_cast<std::uint16_t>(value);
    return true;
}

}  // namespace

bool ParseUsbReaderPath(const std::string& path, UsbReaderAddress& out) {
    if (path.rfind("usb:", 0) != 0) return false;
    const std::vector<std::string> fields = Split(path.substr(4), ':');
    UsbReaderAddress address;
    unsigned bus = 0, device = 0;
    // The two forms cannot be confused: a decimal field has at most three characters and an ID
    // field exactly four. "usb:1:4" is therefore an address and "usb:0001:0004" an ID pair.
    if (fields.size() == 2 && Decimal(fields[0], 255, bus) && Decimal(fields[1], 127, device)) {
        address.kind = UsbReaderAddress::Kind::BusAddress;
        address.bus = static_cast<std::uint8_t>(bus);
        address.address = static_cast<std::uint8_t>(device);
        // The result is built in a local and copied at the end, so a refused path leaves the
        // caller's address as it was.
        out = address;
        return true;
    }
    if ((fields.size() == 2 || fields.size() == 3) && Hex4(fields[0], address.vendorId) &&
        Hex4(fields[1], address.productId)) {
        address.kind = UsbReaderAddress::Kind::VendorProduct;
        if (fields.size() == 3) {
            // A trailing colon without a serial is refused, since an empty serial would otherwise
            // match any reader with that ID.
            if (fields[2].empty()) return false;
            for (char c : fields[2]) {
                if (!std::isprint(static_cast<unsigned char>(c))) return false;
            }
            address.serial = fields[2];
        }
        out = address;
        return true;
    }
    return false;
}

// Bus 3 with ports 1, 4, 2 becomes "3-1.4.2": a dash after the bus, dots between the ports.
std::string UsbSysfsName(std::uint8_t bus, const std::vector<std::uint8_t>& ports) {
    std::string name = std::to_string(bus) + "-";
    for (std::size_t i = 0; i < ports.size(); ++i) {
        if (i != 0) name += '.';
        name += std::to_string(ports[i]);
    }
    return name;
}

namespace {

// Adds the device number in `folder`/dev, if it holds one.
void AddDeviceOf(const std::filesystem::path& folder, std::vector<DeviceNumber>& devices) {
    std::ifstream dev(folder / "dev");
    unsigned major = 0, minor = 0;
    char colon = 0;
    if (dev >> major >> colon >> minor && colon == ':') devices.push_back({major, minor});
}

// The entries of `folder`, stepped with an error code (a range-for would throw from its increment
// when sysfs changes under it). A folder that is not there holds nothing; false when it could not be
// listed whole, since a walk cut short is no answer: the device it missed may be the mounted one.
bool ListFolder(const std::filesystem::path& folder, std::vector<std::filesystem::path>& entries) {
    namespace fs = std::filesystem;
    entries.clear();
    std::error_code error;
    fs::directory_iterator it(folder, error);
    // A missing folder counts as an empty one and returns true; a permission or read error returns
    // false.
    if (error) return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) break;
        entries.push_back(it->path());
    }
    // A failed increment turns the iterator into the end iterator, so the loop may finish
    // normally; the error code is what tells a cut-off listing from a complete one.
    return !error;
}

}  // namespace

std::optional<std::vector<DeviceNumber>> BlockDevicesOfUsbDevice(const std::string& sysRoot,
                                                                 const std::string& usbName) {
    namespace fs = std::filesystem;
    std::vector<fs::path> entries;
    if (!ListFolder(fs::path(sysRoot) / "class" / "block", entries)) return std::nullopt;
    std::vector<DeviceNumber> devices;
    for (const fs::path& entry : entries) {
        std::error_code broken;
        // Entries of class/block are links; the resolved path runs through the USB device's
        // folder, which is where the name is looked for.
        const fs::path real = fs::canonical(entry, broken);
        if (broken) continue;  // a link to nowhere names no device
        // A device below the USB device has it as one whole component of its sysfs path.
        bool below = false;
        // Comparing whole components keeps "1-2" from matching "1-20" or "1-2.3", which a
        // substring search would do.
        for (const fs::path& component : real) below = below || component == usbName;
        if (below) AddDeviceOf(entry, devices);
    }
    return devices;
}

std::optional<std::vector<DeviceNumber>> BlockDevicesOfDiskNode(const std::string& sysRoot, DeviceNumber node,
                                                                bool character) {
    namespace fs = std::filesystem;
    std::error_code error;
    const std::string number = std::to_string(node.major) + ":" + std::to_string(node.minor);
    std::vector<fs::path> entries;
    fs::path disk;
    if (character) {
        // A SCSI generic node's device holds the disk of the same SCSI device, if it has one.
        if (!ListFolder(fs::path(sysRoot) / "dev" / "char" / number / "device" / "block", entries)) return std::nullopt;
        // With no entry, `disk` stays empty and the function returns an empty list below, not a
        // failure.
        if (!entries.empty()) disk = entries.front();
    } else {
        disk = fs::path(sysRoot) / "dev" / "block" / number;
    }
    disk = disk.empty() ? disk : fs::canonical(disk, error);
    if (disk.empty() || error) return std::vector<DeviceNumber>{};
    // sysfs nests a partition's folder inside its disk's folder and marks it with a "partition"
    // file, so sdb1 leads up to sdb and the result covers the whole disk.
    if (fs::exists(disk / "partition", error)) disk = disk.parent_path();
    std::vector<DeviceNumber> devices;
    AddDeviceOf(disk, devices);
    if (devices.empty()) return devices;
    if (!ListFolder(disk, entries)) return std::nullopt;
    // The disk's folder also holds entries such as "queue"; the "partition" file picks out the
    // real partitions.
    for (const fs::path& entry : entries) {
        std::error_code ignored;
        if (fs::exists(entry / "partition", ignored)) AddDeviceOf(entry, devices);
    }
    return devices;
}

namespace {

std::string SysfsLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string text;
    std::getline(in, text);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    return text;
}

bool UsbIds(const std::filesystem::path& device, std::uint16_t& vendor, std::uint16_t& product) {
    // False for a folder without readable IDs; `vendor` may have been written even then, so
    // callers use the values on true alone.
    return Hex4(SysfsLine(device / "idVendor"), vendor) && Hex4(SysfsLine(device / "idProduct"), product);
}

}  // namespace

std::string UsbReaderPathOf(const std::string& usbDevice) {
    const std::filesystem::path device(usbDevice);
    std::uint16_t vendor = 0, product = 0;
    if (!UsbIds(device, vendor, product)) return {};
    // Four digits, a colon, four digits and the terminator make exactly 10 characters.
    char id[10];
    std::snprintf(id, sizeof id, "%04x:%04x", vendor, product);
    std::string path = std::string("usb:") + id + ":" + SysfsLine(device / "serial");
    UsbReaderAddress parsed;
    // The trial parse rejects a serial the form cannot carry: one that is empty, holds a colon (a
    // fourth field) or an unprintable character. Such a device falls back to its bus address.
    if (ParseUsbReaderPath(path, parsed) && !parsed.serial.empty()) return path;
    unsigned bus = 0, address = 0;
    if (Decimal(SysfsLine(device / "busnum"), 255, bus) && Decimal(SysfsLine(device / "devnum"), 127, address)) {
        return "usb:" + std::to_string(bus) + ":" + std::to_string(address);
    }
    return {};
}

std::vector<std::string> UsbReaderPaths(const std::string& sysRoot, std::uint16_t vendorId, std::uint16_t productId) {
    namespace fs = std::filesystem;
    std::vector<fs::path> devices;
    std::error_code error;
    for (fs::directory_iterator it(fs::path(sysRoot) / "bus" / "usb" / "devices", error), end; !error && it != end;
         it.increment(error)) {
        devices.push_back(it->path());
    }
    // Directory order is unspecified, so sorting makes the result repeatable. The order is
    // textual: "1-10" comes before "1-2".
    std::sort(devices.begin(), devices.end());
    std::vector<std::string> paths;
    for (const fs::path& device : devices) {
        std::uint16_t vendor = 0, product = 0;
        // The folder also lists interfaces such as "1-2:1.0", which have no ID files and drop out
        // here.
        if (!UsbIds(device, vendor, product) || vendor != vendorId || product != productId) continue;
        std::string path = UsbReaderPathOf(device.string());
        if (!path.empty()) paths.push_back(std::move(path));
    }
    return paths;
}

// An empty device list gives false, so a lookup that failed has to be refused before this is
// called.
bool AnyMounted(const std::vector<DeviceNumber>& devices, const std::vector<MountEntry>& mounts) {
    for (const DeviceNumber& device : devices) {
        if (FindMount(mounts, device.major, device.minor)) return true;
    }
    return false;
}

}  // namespace carvisk::platform::native
