// One SCSI command as a simulated device receives it.
#pragma once

#include <cstdint>

namespace carvisk::sim {

enum class DataDirection : std::uint8_t { None, In, Out };

struct ScsiCall {
    // [in]
    std::uint8_t cdb[16] = {};
    std::uint8_t cdbLength = 0;
    DataDirection direction = DataDirection::None;
    std::uint8_t* buffer = nullptr;
    std::uint32_t length = 0;
    // [out]
    bool delivered = false;     // false: the request never completed (the OS call fails)
    std::uint8_t status = 0;    // SCSI status: 0 GOOD, 2 CHECK CONDITION
    std::uint8_t sense[18] = {};
    std::uint8_t senseLength = 0;
    std::uint32_t residual = 0;  // bytes of the data phase that did not move
};

// Fixed-format sense data for a CHECK CONDITION.
inline void SetCheckCondition(ScsiCall& call, std::uint8_t key, std::uint8_t asc, std::uint8_t ascq = 0) {
    call.status = 0x02;
    for (auto& b : call.sense) b = 0;
    call.sense[0] = 0x70;
    call.sense[2] = key;
    call.sense[7] = 10;
    call.sense[12] = asc;
    call.sense[13] = ascq;
    call.senseLength = 18;
}

}  // namespace carvisk::sim
