#include "library/transport/mode_guards.h"

namespace carvisk {

SpecialModeGuard::~SpecialModeGuard() {
    if (!entered_) return;
    try {
        command_.LeaveSpecialMode();
    } catch (...) {
    }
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
}

}  // namespace carvisk
