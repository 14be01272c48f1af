#include "common/usb_drive.h"

#include "common/cbw_param.h"
#include "common/error.h"

namespace carvisk {

CUsbDrive::CUsbDrive(platform::VolumeService& volumes, const std::wstring& volumePath, bool noLock)
    : volumes_(volumes), noLock_(noLock) {
    Open(volumePath);
}

CUsbDrive::~CUsbDrive() { Close(); }

void CUsbDrive::Open(const std::wstring& volumePath) {
    Close();
    path_ = volumePath;
    if (volumes_.HoldsRunningSystem(volumePath)) {
        throw CError(error_code::kSystemDriveRefused, error_text::kSystemDriveRefused + volumePath);
    }
    std::unique_ptr<platform::Volume> opened;
    const platform::Status status = volumes_.OpenVolume(volumePath, opened);
    if (status == platform::Status::AccessDenied) {
        // Same code as a missing drive, but the message says which permission is missing.
        throw CError(error_code::kDriveNotFound,
                     error_text::kDeviceAccessDenied + volumePath + L": " + platform::DeviceAccessAdvice());
    }
    if (status == platform::Status::InUse) {
        const std::string reason = volumes_.InUseReason();
        throw CError(error_code::kDiskInUse,
                     error_text::kDiskInUse + volumePath +
                         (reason.empty() ? L"" : L" (" + platform::SystemTextToUtf16(reason) + L")"));
    }
    if (status != platform::Status::Ok || !opened) {
        throw CError(error_code::kDriveNotFound, error_text::kDriveNotFound + volumePath);
    }
    volume_ = std::move(opened);
    if (!noLock_) lock_ = std::make_unique<CVolumeLock>(volumes_, volume_.get());
}

void CUsbDrive::Close() {
    if (!volume_) return;
    // The lock goes first: its destructor sends the unlock request on the still open volume.
    lock_.reset();
    volume_.reset();
}

void CUsbDrive::SetLocked(bool locked) {
    if (noLock_) return;
    if (locked) {
        if (!volume_ || IsLocked()) return;
        // A lock that could not be had is dropped (its unlock is harmless) before asking again.
        lock_.reset();
        lock_ = std::make_unique<CVolumeLock>(volumes_, volume_.get());
    } else {
        lock_.reset();
    }
}

std::uint32_t CUsbDrive::ReadCapacity() {
    CCbwParam record;
    record.Reset();
    record.SetTransferLength(8);
    record.SetDirection(CCbwParam::kDirectionIn);
    record.SetLun(0);
    record.SetCommandLength(10);
    record.SetOpcodePair(0x25, 0x00);
    std::uint8_t data[8] = {};
    platform::ScsiRequest request = MakeScsiRequest(record, data, kCapacityTimeoutSeconds);
    if (!volume_ || volume_->SendScsi(request) != platform::Status::Ok) {
        throw CError(error_code::kCannotReadDiskSize, error_text::kCannotReadDiskSize);
    }
    // The SCSI status is not examined: a device that answers with an error leaves the data zero.
    const std::uint32_t lastLba = (std::uint32_t{data[0]} << 24) | (std::uint32_t{data[1]} << 16) |
                                  (std::uint32_t{data[2]} << 8) | std::uint32_t{data[3]};
    return lastLba == 0 ? 0 : lastLba + 1;
}

void CUsbDrive::ReadSectors(std::uint32_t lba, std::uint32_t count, void* buffer) {
    Transfer(false, lba, count, buffer);
}

void CUsbDrive::WriteSectors(std::uint32_t lba, std::uint32_t count, const void* buffer) {
    // The request type carries one buffer pointer for both directions; a write only reads from it.
    Transfer(true, lba, count, const_cast<void*>(buffer));
}

void CUsbDrive::Transfer(bool write, std::uint32_t lba, std::uint32_t count, void* buffer) {
    CCbwParam record;
    record.Reset();
    record.SetTransferLength(count * kSectorSize);
    record.SetDirection(write ? CCbwParam::kDirectionOut : CCbwParam::kDirectionIn);
    record.SetLun(0);
    record.SetCommandLength(10);
    record.SetOpcodePair(write ? 0x2A : 0x28, 0x00);
    record.SetBigEndian32(lba);
    record.SetBigEndian16(static_cast<std::uint16_t>(count));
    platform::ScsiRequest request = MakeScsiRequest(record, buffer, kTransferTimeoutSeconds);
    // A transfer the device answered with an error status, or that moved fewer bytes than asked,
    // is not done: taking it as done would report a refused or half sector 0 write-back as success
    // and read stale bytes as the card's answer.
    if (!volume_ || volume_->SendScsi(request) != platform::Status::Ok || request.scsiStatus != 0 ||
        request.residual != 0) {
        throw CError(error_code::kUsbTransaction,
                     write ? error_text::kUsbTransactionWrite : error_text::kUsbTransactionRead);
    }
}

}  // namespace carvisk
