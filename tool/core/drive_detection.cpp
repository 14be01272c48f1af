#include "tool/core/drive_detection.h"

#include <utility>

namespace carvisk::tool {

namespace {

// The reader type of a vendor reader found by the detection: through its driver (Linux: libusb).
constexpr ReaderType kVendorReaderType = ReaderType::VendorDriver;

}  // namespace

CDriveDetection::CDriveDetection(platform::VolumeService& volumes, int driveTypeFilter, Refresher refresher,
                                 platform::ReaderService* readers)
    : volumes_(volumes), driveTypeFilter_(driveTypeFilter), refresher_(std::move(refresher)), readers_(readers) {
    if (!refresher_) refresher_ = [this](CDriveInfo& info) { info.Refresh(volumes_); };
}

void CDriveDetection::Execute(std::vector<std::wstring>& driveNames, std::vector<CDriveInfo>& driveRecords,
                              const Reporter& report) {
    const std::vector<platform::DriveEntry> drives = volumes_.ListDrives();
    driveNames.clear();
    driveRecords.clear();
    bool reported = false;
    for (const platform::DriveEntry& drive : drives) {
        if (drive.type != platform::DriveType::Removable || driveTypeFilter_ != kDriveRemovable) continue;
        // An empty reader is not offered. Where the system refuses to open it at all (Linux: ENOMEDIUM)
        // the refresh below would fail and list it as an unknown volume.
        if (!drive.mediumPresent) continue;
        CDriveInfo info(drive.name);
        bool failed = false;
        try {
            refresher_(info);
        } catch (...) {
            // A volume that cannot be opened or sized still gets its entry, so that menu items and
            // list entries keep the same indexes.
            failed = true;
        }
        if (failed) {
            driveNames.push_back(drive.name);
            driveRecords.push_back(info);
            report(drive.name + kUnknownVolumeSuffix, false);
        } else if (info.SizeValid()) {
            report(drive.name + kSizedSuffix, !reported);
            driveNames.push_back(drive.name);
            driveRecords.push_back(info);
            reported = true;
        }
        // No medium, no size: not listed.
    }
    if (readers_ == nullptr || driveTypeFilter_ != kDriveRemovable) return;
    for (const std::wstring& reader : readers_->ListReaders()) {
        if (platform::ReaderListedAsDisk(drives, reader)) continue;
        // Nothing to refresh: the reader has no volume, and only a reading tells whether it holds a card.
        CDriveInfo info(reader);
        info.SetReaderType(kVendorReaderType);
        report(reader + kVendorReaderSuffix, !reported);
        driveNames.push_back(reader);
        driveRecords.push_back(info);
        reported = true;
    }
}

namespace drive_selection {

int AfterDetection(int selectedIndex, int preferredIndex, int itemCount) {
    if (itemCount <= 0 || selectedIndex < 0) return -1;
    if (selectedIndex < itemCount) return selectedIndex;
    return preferredIndex >= 0 && preferredIndex < itemCount ? preferredIndex : -1;
}

std::wstring ButtonCaption(const std::wstring& itemCaption) {
    if (!itemCaption.empty() && itemCaption.front() == L'&') return itemCaption.substr(1);
    return itemCaption;
}

}  // namespace drive_selection

}  // namespace carvisk::tool
