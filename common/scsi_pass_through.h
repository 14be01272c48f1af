// The SCSI request of the ordinary reader: built from a command block record, and encoded into the
// 80-byte area that IOCTL_SCSI_PASS_THROUGH_DIRECT takes (the structure followed by sense room).
//
// The encoding is pure and parameterised by the target's pointer width, because the structure's size,
// the data buffer field and the sense offset move with it (44/48 bytes on 32-bit, 56/56 on 64-bit).
// It is header-only so the Win32 backend, which sits below common/, can use it without a link cycle.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/cbw_param.h"
#include "platform/platform.h"

namespace carvisk {

inline constexpr std::size_t kScsiPassThroughAreaSize = 80;
inline constexpr std::uint8_t kScsiSenseInfoLength = 24;
inline constexpr std::uint32_t kScsiDefaultTimeoutSeconds = 10;
using ScsiPassThroughArea = std::array<std::uint8_t, kScsiPassThroughAreaSize>;

// Where the fields of SCSI_PASS_THROUGH_DIRECT sit for one pointer width (4 or 8 bytes).
struct ScsiPassThroughLayout {
    std::uint16_t structureSize;
    std::size_t dataBufferOffset;
    std::size_t senseInfoOffsetField;
    std::size_t cdbOffset;
    std::uint32_t senseOffset;  // where the sense data starts inside the area
};

constexpr ScsiPassThroughLayout ScsiPassThroughLayoutFor(std::size_t pointerWidth) {
    return pointerWidth == 8 ? ScsiPassThroughLayout{56, 24, 32, 36, 56} : ScsiPassThroughLayout{44, 20, 24, 28, 48};
}

// A time-out of 0 means the default of 10 seconds.
constexpr std::uint32_t EffectiveTimeoutSeconds(std::uint32_t timeoutSeconds) {
    return timeoutSeconds == 0 ? kScsiDefaultTimeoutSeconds : timeoutSeconds;
}

namespace detail {
inline void PutLittleEndian(ScsiPassThroughArea& area, std::size_t offset, std::uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) area[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
}  // namespace detail

// The zeroed area with the request's fields; `dataBufferAddress` is the data buffer's address as the
// target sees it.
inline ScsiPassThroughArea EncodeScsiPassThroughDirect(const platform::ScsiRequest& request,
                                                       std::uint64_t dataBufferAddress, std::size_t pointerWidth) {
    const ScsiPassThroughLayout layout = ScsiPassThroughLayoutFor(pointerWidth);
    ScsiPassThroughArea area{};
    detail::PutLittleEndian(area, 0, layout.structureSize, 2);
    area[3] = 0;  // PathId
    area[4] = 1;  // TargetId
    area[5] = 0;  // Lun
    const std::uint8_t cdbLength = request.cdbLength > 16 ? 16 : request.cdbLength;
    area[6] = cdbLength;
    area[7] = kScsiSenseInfoLength;
    area[8] = request.direction == platform::ScsiDirection::In ? 1 : 0;  // SCSI_IOCTL_DATA_IN / _OUT
    detail::PutLittleEndian(area, 12, request.transferLength, 4);
    detail::PutLittleEndian(area, 16, EffectiveTimeoutSeconds(request.timeoutSeconds), 4);
    detail::PutLittleEndian(area, layout.dataBufferOffset, dataBufferAddress, pointerWidth == 8 ? 8 : 4);
    detail::PutLittleEndian(area, layout.senseInfoOffsetField, layout.senseOffset, 4);
    for (std::size_t i = 0; i < cdbLength; ++i) area[layout.cdbOffset + i] = request.cdb[i];
    area[2] = 0xFF;  // ScsiStatus, so a status the driver never wrote cannot pass for GOOD
    return area;
}

// Copies the SCSI status and the sense data that the driver wrote back into the request.
inline void DecodeScsiPassThroughDirect(const ScsiPassThroughArea& area, std::size_t pointerWidth,
                                        platform::ScsiRequest& request) {
    const ScsiPassThroughLayout layout = ScsiPassThroughLayoutFor(pointerWidth);
    request.scsiStatus = area[2];
    std::size_t senseLength = area[7];
    if (senseLength > kScsiSenseInfoLength) senseLength = kScsiSenseInfoLength;
    if (senseLength > sizeof(request.sense)) senseLength = sizeof(request.sense);
    request.senseLength = static_cast<std::uint8_t>(senseLength);
    for (std::size_t i = 0; i < senseLength; ++i) request.sense[i] = area[layout.senseOffset + i];
}

// The seam's request for a command record: the CDB is the record's first command-length bytes, the
// direction is in for a record marked in, out when it has a data phase, none otherwise.
platform::ScsiRequest MakeScsiRequest(const CCbwParam& record, void* buffer, std::uint32_t timeoutSeconds);

}  // namespace carvisk
