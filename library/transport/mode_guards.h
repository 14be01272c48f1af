// Scope guards for the two states an acquisition must never leave behind: the card in special mode
// and the volume unlocked. The happy path and the error rules call Leave()/Relock() explicitly, so
// an error of the leave itself still reaches the caller; the destructors are the backstop for every
// other way out (an exception that is not a CError, or one thrown before the code's own handling),
// and swallow what they meet, since a destructor cannot report.
#pragma once

#include <cstdint>

#include "library/transport/special_mode2_cmd.h"

namespace carvisk {

class SpecialModeGuard {
public:
    explicit SpecialModeGuard(CSpecialMode2Cmd& command) : command_(command) {}
    ~SpecialModeGuard();
    SpecialModeGuard(const SpecialModeGuard&) = delete;
    SpecialModeGuard& operator=(const SpecialModeGuard&) = delete;

    // Mode 2 or 3. A failed entry may already have switched the card, so it counts as entered.
    void Enter(std::uint8_t mode);
    // Sends the leave sectors; its error passes on, and the guard counts as done either way.
    void Leave();
    // The same after a failure, but only while LBA 0 still shows the card we wrote to
    // (CSpecialMode2Cmd::CardStillOurs); else nothing is sent and 0xA001 passes on.
    void LeaveAfterFailure();

private:
    CSpecialMode2Cmd& command_;
    bool entered_ = false;
};

class VolumeUnlockGuard {
public:
    // Releases the volume lock so the file system can reach the card.
    explicit VolumeUnlockGuard(CSpecialMode2Cmd& command);
    ~VolumeUnlockGuard();
    VolumeUnlockGuard(const VolumeUnlockGuard&) = delete;
    VolumeUnlockGuard& operator=(const VolumeUnlockGuard&) = delete;

    // Takes the lock back; 0x2003 when another program took the volume meanwhile.
    void Relock();

private:
    CSpecialMode2Cmd& command_;
    bool unlocked_ = true;
};

}  // namespace carvisk
