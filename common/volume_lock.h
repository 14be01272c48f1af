// The volume lock a CUsbDrive holds while its volume is open, so the file system leaves the card
// alone while command sectors go to its block 0. A lock that cannot be had is not an error: work
// goes on with the volume unlocked.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace carvisk {

class CVolumeLock {
public:
    static constexpr int kAttempts = 3;
    static constexpr std::uint32_t kRetryPauseMs = 250;

    // Sends the lock request. `volume` is not owned and must outlive the lock; `volumes` says whether
    // this system takes lock requests at all.
    CVolumeLock(platform::VolumeService& volumes, platform::Volume* volume);
    // Sends the unlock request.
    ~CVolumeLock();
    CVolumeLock(const CVolumeLock&) = delete;
    CVolumeLock& operator=(const CVolumeLock&) = delete;

    // Whether the last lock or unlock attempt succeeded.
    bool Locked() const { return locked_; }

private:
    void Request(bool lock);

    platform::VolumeService& volumes_;
    platform::Volume* volume_;
    bool locked_ = false;
};

}  // namespace carvisk
