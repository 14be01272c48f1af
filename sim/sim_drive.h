// A drive of the simulated world: a card in an ordinary reader, seen by the host as a volume with a
// file system. Executes READ(10), WRITE(10) and READ CAPACITY(10) against its card.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "sim/card_emulator.h"
#include "sim/command_log.h"
#include "sim/device_faults.h"
#include "sim/scsi_call.h"
#include "sim/shared_file.h"

namespace carvisk::sim {

struct DriveSettings {
    std::wstring name;                 // "E:"
    bool removable = true;
    std::wstring fileSystem = L"FAT32";  // empty: the volume has no file system
    std::wstring label;
    std::uint32_t serialNumber = 0x4730C0DE;
    bool readOnly = false;
    std::uint64_t capacityBytes = 0;   // file system total (0: the card's capacity)
    std::uint64_t freeBytes = 0;
    std::uint32_t clusterBytes = 4096;
    std::uint32_t bytesPerSector = 512;  // the volume's sector size: unbuffered file I/O aligns to it
    // Switches: whether the volume opens, locks and answers queries; faults of its queries.
    bool canOpen = true;
    bool canLock = true;
    bool canQuery = true;              // GetVolumeInformation and the mounted test
    bool freeSpaceFails = false;       // GetDiskFreeSpaceEx
    bool clusterGeometryFails = false; // GetDiskFreeSpace
    bool deleteFails = false;          // files on the volume cannot be deleted
};

class SimDrive {
public:
    // card may be null: a reader without a card (not ready).
    SimDrive(DriveSettings settings, std::shared_ptr<CardEmulator> card, DeviceFaults faults, std::string logFile);

    const DriveSettings& Settings() const { return settings_; }
    CardEmulator* Card() const { return card_.get(); }
    CommandLog& Log() { return log_; }
    const DeviceFaults& Faults() const { return faults_; }

    // One SCSI request through the volume, counted for the fault switches and logged. `owner` names
    // the handle it comes through: while another handle (of this or, for a card image, another
    // process) holds the volume lock, the request is refused undelivered, as a locked volume is
    // accessed only through the handle that locked it.
    void Execute(ScsiCall& call, const void* owner = nullptr);

    // Volume lock held by one open handle at a time; `owner` names the handle. As on a real volume a
    // second lock request fails, also from the handle that holds the lock. A card with an image file
    // is locked across processes too (the image's ".lock" file).
    bool Lock(const void* owner);
    bool Unlock(const void* owner);
    bool LockedByOther(const void* owner) const;
    // LockedByOther, or a card image locked by another process.
    bool LockedAgainst(const void* owner);
    bool Locked() const { return LockedByOther(nullptr); }
    void LogEvent(const char* what, std::uint64_t lba, std::uint32_t length, bool ok);

private:
    void ExecuteOnCard(ScsiCall& call);

    DriveSettings settings_;
    std::shared_ptr<CardEmulator> card_;
    DeviceFaults faults_;
    CommandLog log_;
    mutable std::mutex mutex_;
    std::uint32_t commands_ = 0;
    const void* lockOwner_ = nullptr;
    // A card image is shared by processes: its volume lock is held across them too.
    std::unique_ptr<SharedFile> imageLock_;
};

}  // namespace carvisk::sim
