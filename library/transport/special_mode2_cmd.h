// Switches the card's firmware into and out of its special mode 2 by writing command sectors to
// logical block 0, and moves whole sectors in between.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/usb_drive.h"
#include "library/transport/sd_host_io.h"

namespace carvisk {

class CSpecialMode2Cmd {
public:
    static constexpr std::uint32_t kSectorSize = 512;
    using Sector = std::array<std::uint8_t, kSectorSize>;

    // Ordinary reader: a CNormalReaderIo over `drive` (not owned); SetVolumeLock reaches the drive.
    CSpecialMode2Cmd(CUsbDrive* drive, std::wstring entryKey);
    // Any other host I/O, owned; SetVolumeLock does nothing. The vendor reader comes in this way.
    CSpecialMode2Cmd(std::unique_ptr<CSdHostIo> hostIo, std::wstring entryKey);

    CSdHostIo& HostIo() { return *hostIo_; }
    bool IsOrdinaryReader() const { return drive_ != nullptr; }
    std::uint8_t Mode() const { return mode_; }
    const std::wstring& EntryKey() const { return entryKey_; }

    // Mode 2 or 3; 3 adds the mode marker to the enter sector.
    void EnterSpecialMode(std::uint8_t mode);
    // Sends the enter sector of the stored mode, then the exit sector.
    void LeaveSpecialMode();
    // Ordinary reader only: false releases the volume lock so the card's files can be used.
    void SetVolumeLock(bool locked);
    // Ordinary reader whose volume should be locked and is not; the vendor reader has no volume lock.
    bool VolumeLockMissing() const { return drive_ != nullptr && drive_->LockMissing(); }

    // What tells, from LBA 0, whether the card in the drive is still the one this command wrote to
    // (installed by the acquisition once sector 0 is saved); without one, every card counts as ours.
    void SetOwnershipCheck(std::function<bool()> check) { ownershipCheck_ = std::move(check); }
    bool CardStillOurs() const { return !ownershipCheck_ || ownershipCheck_(); }

    // `length` is a whole number of 512-byte sectors, at least one.
    void ReadSectors(std::uint32_t lba, void* buffer, std::uint32_t length);
    void WriteSectors(std::uint32_t lba, const void* buffer, std::uint32_t length);

    // The command sectors for an entry key and mode.
    static Sector BuildEnterSector(const std::wstring& entryKey, std::uint8_t mode);
    static Sector BuildExitSector(const std::wstring& entryKey);
    // True for an enter or exit sector of any entry key: what a card without the firmware keeps at
    // LBA 0 when an acquisition died before its sector 0 was put back.
    static bool IsCommandSector(const std::uint8_t* sector);

private:
    std::unique_ptr<CSdHostIo> hostIo_;
    CUsbDrive* drive_ = nullptr;
    std::wstring entryKey_;
    std::uint8_t mode_ = 2;
    std::function<bool()> ownershipCheck_;
};

}  // namespace carvisk
