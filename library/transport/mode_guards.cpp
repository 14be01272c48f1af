#include "library/transport/mode_guards.h"

#include "common/error.h"
#include "common/error_codes.h"

namespace carvisk {

SpecialModeGuard::~SpecialModeGuard() {
    if (!entered_) return;
    try {
        if (command_.CardStillOurs()) command_.LeaveSpecialMode();
    } catch (...) {
    }
}

void SpecialModeGuard::LeaveAfterFailure() {
    entered_ = false;
    // Another card in the reader meanwhile would store the leave sectors over its own sector 0.
    if (!command_.CardStillOurs()) throw CError(error_code::kCardChanged, error_text::kCardChanged);
    command_.LeaveSpecialMode();
}

void SpecialModeGuard::Leave() {
    entered_ = false;
    command_.LeaveSpecialMode();
}

void SpecialModeGuard::Enter(std::uint8_t mode) {
    entered_ = true;
    command_.EnterSpecialMode(mode);
}

VolumeUnlockGuard::VolumeUnlockGuard(CSpecialMode2Cmd& command) : command_(command) { command_.SetVolumeLock(false); }

VolumeUnlockGuard::~VolumeUnlockGuard() {
    if (!unlocked_) return;
    try {
        command_.SetVolumeLock(true);
    } catch (...) {
    }
}

void VolumeUnlockGuard::Relock() {
    unlocked_ = false;
    command_.SetVolumeLock(true);
    // Someone took the volume while it was free: what follows would race with them on block 0.
    if (command_.VolumeLockMissing()) throw CError(error_code::kVolumeInUse, error_text::kVolumeInUse);
}

}  // namespace carvisk
