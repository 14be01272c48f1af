// The 80-byte area that IOCTL_SCSI_PASS_THROUGH_DIRECT takes (the structure followed by sense room),
// encoded from and decoded into the seam's SCSI request.
//
// The encoding is pure and parameterised by the target's pointer width, because the structure's size,
// the data buffer field and the sense offset move with it (44/48 bytes on 32-bit, 56/56 on 64-bit).
// Pure and header-only: the Win32 backend uses it, and tests check it byte for byte on every platform.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/scsi_request.h"

namespace carvisk::platform {

inline constexpr std::size_t kScsiPassThroughAreaSize = 80;
inline constexpr std::uint8_t kScsiSenseInfoLength = 24;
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

namespace detail {
inline void PutLittleEndian(ScsiPassThroughArea& area, std::size_t offset, std::uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) area[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
}  // namespace detail

// The zeroed area with the request's fields; `dataBufferAddress` is the data buffer's address as the
// target sees it.
inline ScsiPassThroughArea EncodeScsiPassThroughDirect(const ScsiRequest& request, std::uint64_t dataBufferAddress,
                                                       std::size_t pointerWidth) {
    const ScsiPassThroughLayout layout = ScsiPassThroughLayoutFor(pointerWidth);
    ScsiPassThroughArea area{};
    detail::PutLittleEndian(area, 0, layout.structureSize, 2);
    area[3] = 0;  // PathId
    area[4] = 1;  // TargetId
    area[5] = 0;  // Lun
    const std::uint8_t cdbLength = request.cdbLength > 16 ? 16 : request.cdbLength;
    area[6] = cdbLength;
    area[7] = kScsiSenseInfoLength;
    area[8] = request.direction == ScsiDirection::In ? 1 : 0;  // SCSI_IOCTL_DATA_IN / _OUT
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
                                        ScsiRequest& request) {
    const ScsiPassThroughLayout layout = ScsiPassThroughLayoutFor(pointerWidth);
    request.scsiStatus = area[2];
    // DataTransferLength comes back as the bytes that moved.
    std::uint32_t moved = 0;
    for (std::size_t i = 0; i < 4; ++i) moved |= std::uint32_t{area[12 + i]} << (8 * i);
    request.residual = moved < request.transferLength ? request.transferLength - moved : 0u;
    std::size_t senseLength = area[7];
    if (senseLength > kScsiSenseInfoLength) senseLength = kScsiSenseInfoLength;
    if (senseLength > sizeof(request.sense)) senseLength = sizeof(request.sense);
    request.senseLength = static_cast<std::uint8_t>(senseLength);
    for (std::size_t i = 0; i < senseLength; ++i) request.sense[i] = area[layout.senseOffset + i];
}

}  // namespace carvisk::platform
