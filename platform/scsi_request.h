// One SCSI command with its data phase, as the seam carries it. A plain type with no calls, so the
// pure encoders above and below the seam can use it without linking the platform.
#pragma once

#include <cstdint>

namespace carvisk::platform {

// A request's time-out of 0 means this default.
inline constexpr std::uint32_t kScsiDefaultTimeoutSeconds = 10;

constexpr std::uint32_t EffectiveTimeoutSeconds(std::uint32_t timeoutSeconds) {
    return timeoutSeconds == 0 ? kScsiDefaultTimeoutSeconds : timeoutSeconds;
}

enum class ScsiDirection : std::uint8_t { None, In, Out };

// One SCSI command with its data phase.
struct ScsiRequest {
    // [in]
    std::uint8_t cdb[16] = {};
    std::uint8_t cdbLength = 0;
    ScsiDirection direction = ScsiDirection::None;
    void* buffer = nullptr;  // data phase buffer (in or out), transferLength bytes
    std::uint32_t transferLength = 0;
    std::uint32_t timeoutSeconds = 0;
    // [out]
    bool delivered = false;       // the OS accepted and completed the request
    std::uint8_t scsiStatus = 0;  // SCSI status byte (0 = GOOD)
    std::uint32_t residual = 0;   // bytes of the data phase that did not move
    std::uint8_t senseLength = 0;
    std::uint8_t sense[32] = {};
};

}  // namespace carvisk::platform
