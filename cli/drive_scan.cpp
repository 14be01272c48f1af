/*
 * Builds one list of drives and vendor readers and chooses from it which cards to read. ScanDrives
 * puts the volume service's entries first, then the readers, each marked when a listed disk
 * already stands for it. CardsToRead and ReaderTypeOfName work on that snapshot alone, while
 * WholeDiskOf and ReaderHoldsCard ask the backend at the time of the call.
 */
#include "cli/drive_scan.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "cli/json_value.h"
#include "common/error.h"
#include "library/transport/vendor_reader_link.h"
#include "platform/utf8.h"

namespace carvisk::cli {

std::vector<ScannedDrive> ScanDrives(platform::Backend& backend) {
    std::vector<ScannedDrive> drives;
    platform::VolumeService& volumes = backend.Volumes();
    // Kept for the reader loop below, which checks each reader's path against these entries.
    const std::vector<platform::DriveEntry> entries = volumes.ListDrives();
    for (const platform::DriveEntry& entry : entries) {
        ScannedDrive drive;
        drive.name = platform::Utf16ToSystemText(entry.name);
        drive.stableId = platform::utf8::FromUtf16Replacing(entry.stableId);
        // An entry without a disk name counts as its own disk, so CardsToRead takes it in the
        // whole-disk pass.
        drive.disk = entry.diskName.empty() ? drive.name : platform::Utf16ToSystemText(entry.diskName);
        drive.sizeBytes = entry.sizeBytes;
        drive.removable = entry.type == platform::DriveType::Removable;
        drive.mediumPresent = entry.mediumPresent;
        drive.sdMedia = entry.sdMedia;
        drive.mounted = entry.mountedUnguarded;
        drive.readOnly = entry.readOnly;
        drive.vendorReader = platform::Utf16ToSystemText(entry.vendorReader);
        platform::VolumeInformation info;
        // Asked only when a medium is present; a failed query leaves fileSystem empty and the
        // drive still listed.
        if (drive.mediumPresent && volumes.GetVolumeInformation(entry.name, info) == platform::Status::Ok) {
            drive.fileSystem = platform::utf8::FromUtf16Replacing(info.fileSystemName);
        }
        drives.push_back(std::move(drive));
    }
    for (const std::wstring& path : backend.Readers().ListReaders()) {
        ScannedDrive reader;
        reader.name = platform::Utf16ToSystemText(path);
        reader.disk = reader.name;
        // usb:VID:PID:SERIAL names the reader wherever it is plugged in; usb:BUS:ADDRESS does not.
        if (std::count(reader.name.begin(), reader.name.end(), ':') == 3) reader.stableId = reader.name;
        reader.removable = true;
        reader.mediumPresent = true;  // the reader answers for its card when opened
        reader.sdMedia = true;
        reader.readerType = ReaderType::VendorDriver;
        reader.listedAsDisk = platform::ReaderListedAsDisk(entries, path);
        drives.push_back(std::move(reader));
    }
    return drives;
}

std::string WholeDiskOf(platform::Backend& backend, const std::string& drive) {
    if (drive.empty()) return drive;
    return platform::Utf16ToSystemText(backend.Volumes().DiskOf(platform::SystemTextToUtf16(drive)));
}

namespace {

std::string Lower(std::string text) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF, which a plain char can hold.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

bool SameDrive(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::vector<std::string> CardsToRead(const std::vector<ScannedDrive>& drives) {
    std::vector<std::string> names;
    std::set<std::string> disksTaken;
    // Whole disks first: a card's sector 0 is its disk's.
    for (const bool wholeDisks : {true, false}) {
        for (const ScannedDrive& d : drives) {
            if (IsVendorReader(d.readerType) || !d.sdMedia || !d.mediumPresent || d.mounted) continue;
            // The first pass takes entries that are their own disk, the second the rest. With sda
            // and sda1 both on disk sda, sda is taken and sda1 skipped; if sdb1 is the only entry
            // on sdb, the second pass takes it.
            if ((d.name == d.disk) != wholeDisks || disksTaken.count(d.disk) != 0) continue;
            disksTaken.insert(d.disk);
            names.push_back(d.name);
        }
    }
    for (const ScannedDrive& d : drives) {
        if (!IsVendorReader(d.readerType) || !d.sdMedia || !d.mediumPresent || d.mounted) continue;
        if (!d.listedAsDisk) names.push_back(d.name);
    }
    return names;
}

ReaderType ReaderTypeOfName(const std::string& name, const std::vector<ScannedDrive>& drives) {
    for (const ScannedDrive& d : drives) {
        // Ordinary names must match exactly; only vendor readers match in any case. The first
        // match in list order decides.
        if (d.name == name || (IsVendorReader(d.readerType) && Lower(d.name) == Lower(name))) return d.readerType;
    }
    const std::string lower = Lower(name);
    // rfind with position 0 is a prefix test: an unlisted "USB:1:2" gives VendorDriver, "usbdisk"
    // gives Ordinary.
    const bool readerForm = lower.rfind("usb:", 0) == 0 || lower.rfind("\\\\?\\usb#", 0) == 0;
    return readerForm ? ReaderType::VendorDriver : ReaderType::Ordinary;
}

bool ReaderHoldsCard(platform::Backend& backend, const std::string& name) {
    try {
        CVendorReaderLink::Open(backend.Readers(), ReaderType::VendorDriver, platform::SystemTextToUtf16(name));
        return true;  // the link closes the reader as it goes
    } catch (const CError&) {
        return false;
    }
}

}  // namespace carvisk::cli
