// The command block record of one reader command: command bytes, data phase length and direction.
// A sending operation resets it, fills it, turns it into a SCSI request and drops it.
#pragma once

#include <cstdint>

#include "platform/scsi_request.h"

namespace carvisk {

class CCbwParam {
public:
    static constexpr std::uint8_t kDirectionOut = 0;  // data out, or no data phase
    static constexpr std::uint8_t kDirectionIn = 1;   // device to host

    // Zeroes the transfer length, the command length and command bytes 0..14. Direction and LUN
    // stay: every sender sets them after a reset.
    void Reset();

    void SetTransferLength(std::uint32_t length) { transferLength_ = length; }
    void SetDirection(std::uint8_t direction) { direction_ = direction; }
    void SetLun(std::uint8_t lun) { lun_ = lun; }
    void SetCommandLength(std::uint16_t length) { commandLength_ = length; }
    // Command bytes 0 and 1.
    void SetOpcodePair(std::uint8_t byte0, std::uint8_t byte1);
    // Command bytes 2..5, most significant byte first.
    void SetBigEndian32(std::uint32_t value);
    // Command bytes 7..8, most significant byte first.
    void SetBigEndian16(std::uint16_t value);

    std::uint32_t TransferLength() const { return transferLength_; }
    std::uint8_t Direction() const { return direction_; }
    std::uint8_t Lun() const { return lun_; }
    std::uint16_t CommandLength() const { return commandLength_; }
    const std::uint8_t* CommandBytes() const { return command_; }

private:
    std::uint32_t transferLength_ = 0;
    std::uint8_t direction_ = kDirectionOut;
    std::uint8_t lun_ = 0;
    std::uint16_t commandLength_ = 0;
    std::uint8_t command_[16] = {};
};

// The seam's request for a command record: the CDB is the record's first command-length bytes, the
// direction is in for a record marked in, out when it has a data phase, none otherwise.
platform::ScsiRequest MakeScsiRequest(const CCbwParam& record, void* buffer, std::uint32_t timeoutSeconds);

}  // namespace carvisk
