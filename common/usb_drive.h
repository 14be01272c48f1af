// A card's volume opened for sector commands: READ(10), WRITE(10) and READ CAPACITY(10) go through
// SCSI pass-through on it, and it holds the volume lock while open (unless made with noLock).
//
// Errors (CError, sub-code 0):
//   0x100A "Drive not found, please detect again! " + path   the volume cannot be opened
//   0x100B "Drive holds the running system, refused! " + path the volume lies on the disk the running
//          system lives on (Linux: the disk under the root file system; Windows: the disk of the
//          system folder); command sectors written to its block 0 would put the whole machine at risk
//   0x100C "The card's disk is in use, refused! " + path + reason   the disk could not be claimed
//          for this volume alone (a mount, swap, a stacked device, another reading); InUseReason says what
//   0x1200 "[Error] : Cannot read USB disk size."             READ CAPACITY(10) not delivered
//   0x1002 "USB Transaction Error (0)" / "(1)"                READ(10) / WRITE(10) not delivered
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/volume_lock.h"
#include "platform/platform.h"

namespace carvisk {

class CUsbDrive {
public:
    static constexpr std::uint32_t kSectorSize = 512;
    static constexpr std::uint32_t kTransferTimeoutSeconds = 6;
    static constexpr std::uint32_t kCapacityTimeoutSeconds = 2;

    // Opens `volumePath` through `volumes` at once; errors of Open leave the constructor.
    CUsbDrive(platform::VolumeService& volumes, const std::wstring& volumePath, bool noLock);
    ~CUsbDrive();
    CUsbDrive(const CUsbDrive&) = delete;
    CUsbDrive& operator=(const CUsbDrive&) = delete;

    void Open(const std::wstring& volumePath);
    void Close();
    bool IsOpen() const { return volume_ != nullptr; }
    platform::Volume* Handle() const { return volume_.get(); }
    const std::wstring& Path() const { return path_; }
    bool NoLock() const { return noLock_; }

    // True takes the lock unless it is held (a second lock request on the same volume would be
    // refused, and replacing the held lock would unlock the volume); false drops it. Nothing with noLock.
    void SetLocked(bool locked);
    bool IsLocked() const { return lock_ != nullptr && lock_->Locked(); }
    // Opened to hold the lock on a system that takes lock requests, yet without it: another program
    // (or another reading) has the volume, and command sectors must not go out.
    bool LockMissing() const {
        return volume_ != nullptr && !noLock_ && !volumes_.VolumeLocksUnsupported() && !IsLocked();
    }

    // Number of 512-byte sectors; 0 when the last logical block address is 0.
    std::uint32_t ReadCapacity();
    // `count` sectors from `lba`, straight into or out of the caller's buffer of count * 512 bytes.
    // Only the low 16 bits of count reach the command; callers keep it below 65536.
    void ReadSectors(std::uint32_t lba, std::uint32_t count, void* buffer);
    void WriteSectors(std::uint32_t lba, std::uint32_t count, const void* buffer);

private:
    void Transfer(bool write, std::uint32_t lba, std::uint32_t count, void* buffer);

    platform::VolumeService& volumes_;
    std::unique_ptr<platform::Volume> volume_;
    std::unique_ptr<CVolumeLock> lock_;
    bool noLock_;
    std::wstring path_;
};

}  // namespace carvisk
