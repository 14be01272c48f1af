#include "common/volume_lock.h"

namespace carvisk {

CVolumeLock::CVolumeLock(platform::VolumeService& volumes, platform::Volume* volume)
    : volumes_(volumes), volume_(volume) {
    Request(true);
}

CVolumeLock::~CVolumeLock() { Request(false); }

void CVolumeLock::Request(bool lock) {
    if (volume_ == nullptr) return;
    // Systems before Windows 7 get no lock requests at all; the flag stays as it was.
    if (volumes_.VolumeLocksUnsupported()) return;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        const platform::Status status = lock ? volume_->Lock() : volume_->Unlock();
        locked_ = status == platform::Status::Ok;
        if (locked_) return;
        if (attempt < kAttempts) platform::SleepMs(kRetryPauseMs);
    }
}

}  // namespace carvisk
