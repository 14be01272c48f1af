// What the platform sees: drives and vendor readers, for `carvisk scan` and `read --all`. Scanning
// only asks the system; it never opens a card for writing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/reader_type.h"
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
    bool sdMedia = false;  // an SD card slot or card reader (not eMMC, not a USB stick)
    bool mounted = false;  // a file system of its disk is mounted and the volume lock cannot hold it off
    bool readOnly = false;
    ReaderType readerType = ReaderType::Ordinary;  // the --reader-type to read it with
    // A disk below a vendor reader: the reader's name (its card is read as this disk).
    std::string vendorReader;
    // A vendor reader whose disk is listed above (platform::ReaderListedAsDisk): read as that disk.
    bool listedAsDisk = false;
};

std::vector<ScannedDrive> ScanDrives(platform::Backend& backend);

// Whether two drive names name one drive: Windows drive letters and device paths ignore case.
bool SameDrive(const std::string& a, const std::string& b);

// The whole disk `drive` lies on as the scan names it (a partition's disk on Linux).
std::string WholeDiskOf(platform::Backend& backend, const std::string& drive);

// What `read --all` reads: one drive per disk that is SD media, holds a medium and has no mounted
// file system the volume lock cannot hold off (the whole disk's entry where listed), and each vendor
// reader no listed disk lies below (else its card is read as that disk). USB sticks, eMMC and fixed
// disks are read only when named. Whether a vendor reader holds a card only its opening tells
// (ReaderHoldsCard).
std::vector<std::string> CardsToRead(const std::vector<ScannedDrive>& drives);

// The reader type a name given to `read` calls for: the scan's for a name it lists (a vendor
// reader's compared without regard to case, as the reader road compares paths), VendorDriver for a
// name in a vendor reader's path form that is not listed (`usb:...` on Linux, `\\?\usb#...` on
// Windows), else Ordinary.
ReaderType ReaderTypeOfName(const std::string& name, const std::vector<ScannedDrive>& drives);

// True when the vendor reader `name` opens and identifies a card (read-only commands), then closes.
bool ReaderHoldsCard(platform::Backend& backend, const std::string& name);

}  // namespace carvisk::cli
