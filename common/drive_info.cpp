#include "common/drive_info.h"

#include "common/usb_drive.h"
#include "platform/platform.h"

namespace carvisk {

void CDriveInfo::Refresh(platform::VolumeService& volumes) {
    freeSpaceValid_ = volumeInfoValid_ = sizeValid_ = mediumAbsent_ = false;
    freeBytesToCaller_ = totalBytes_ = mediumSize_ = totalFreeBytes_ = 0;
    serialNumber_ = maxComponentLength_ = fileSystemFlags_ = 0;
    if (name_.empty()) return;

    platform::VolumeInformation info;
    const platform::Status infoStatus = volumes.GetVolumeInformation(name_, info);
    const bool infoValid = infoStatus == platform::Status::Ok;
    if (infoValid) {
        serialNumber_ = info.serialNumber;
        maxComponentLength_ = info.maxComponentLength;
        fileSystemFlags_ = info.fileSystemFlags;
    }
    readOnly_ = (fileSystemFlags_ & platform::kFileReadOnlyVolume) != 0;
    const bool notReady = infoStatus == platform::Status::NotReady;
    mediumAbsent_ = notReady;

    // NTFS volumes are never locked here: locking one with open files fails and stalls the refresh.
    const bool ntfs = infoValid && info.fileSystemName == L"NTFS";
    CUsbDrive drive(volumes, volumes.VolumePath(name_), ntfs);
    // Set only once the volume opened: a drive that cannot be opened keeps every flag cleared.
    volumeInfoValid_ = infoValid;

    if (!notReady) {
        mediumSize_ = totalBytes_ = std::uint64_t{drive.ReadCapacity()} * CUsbDrive::kSectorSize;
        sizeValid_ = true;
    }

    const bool wasLocked = drive.IsLocked();
    if (drive.IsOpen() && (ntfs || drive.Handle()->IsMounted() == platform::Status::Ok)) {
        // The file system must be reachable for the free-space query, so the lock steps aside.
        if (wasLocked) drive.SetLocked(false);
        platform::FreeSpace space;
        const platform::Status spaceStatus = volumes.GetFreeSpace(name_, space);
        freeSpaceValid_ = spaceStatus == platform::Status::Ok;
        if (wasLocked) drive.SetLocked(true);
        if (freeSpaceValid_) {
            freeBytesToCaller_ = space.freeBytesToCaller;
            totalBytes_ = space.totalBytes;
            totalFreeBytes_ = space.totalFreeBytes;
            sizeValid_ = true;
        } else if (spaceStatus != platform::Status::NotReady) {
            mediumSize_ = std::uint64_t{drive.ReadCapacity()} * CUsbDrive::kSectorSize;
            sizeValid_ = true;
        }
    }
    if (wasLocked) drive.SetLocked(false);

    volumeLabel_ = volumeInfoValid_ ? info.label : std::wstring();
    fileSystemName_ = volumeInfoValid_ ? info.fileSystemName : std::wstring(kNoFileSystem);
    drive.Close();
}

}  // namespace carvisk
