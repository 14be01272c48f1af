// What both command block records share: the ordinary reader's CCbwParam and the vendor reader's
// CVr22kCbw hold the same fields and fill them the same way. Only the 16-bit field sits elsewhere,
// by design of the two command sets (bytes 7..8 of a SCSI CDB, bytes 6..7 of the vendor commands), so
// its place is the template argument. The SCSI request of either record is built by one function.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/scsi_request.h"

namespace carvisk {

template <std::size_t BigEndian16At>
class CommandRecord {
public:
    static constexpr std::size_t kCommandSize = 16;
    static constexpr std::uint8_t kDirectionOut = 0;  // data out, or no data phase
    static constexpr std::uint8_t kDirectionIn = 1;   // device to host

    // Zeroes the transfer length, the command length and command bytes 0..14. Direction and LUN
    // stay: every sender sets them after a reset.
    void Reset() {
        transferLength_ = 0;
        commandLength_ = 0;
        std::memset(command_, 0, 15);
    }

    void SetTransferLength(std::uint32_t length) { transferLength_ = length; }
    void SetDirection(std::uint8_t direction) { direction_ = direction; }
    void SetLun(std::uint8_t lun) { lun_ = lun; }
    void SetCommandLength(std::uint16_t length) { commandLength_ = length; }
    // Command bytes 0 and 1.
    void SetOpcodePair(std::uint8_t byte0, std::uint8_t byte1) {
        command_[0] = byte0;
        command_[1] = byte1;
    }
    // Command bytes 2..5, most significant byte first.
    void SetBigEndian32(std::uint32_t value) {
        command_[2] = static_cast<std::uint8_t>(value >> 24);
        command_[3] = static_cast<std::uint8_t>(value >> 16);
        command_[4] = static_cast<std::uint8_t>(value >> 8);
        command_[5] = static_cast<std::uint8_t>(value);
    }
    // The 16-bit field, most significant byte first.
    void SetBigEndian16(std::uint16_t value) {
        command_[BigEndian16At] = static_cast<std::uint8_t>(value >> 8);
        command_[BigEndian16At + 1] = static_cast<std::uint8_t>(value);
    }

    std::uint32_t TransferLength() const { return transferLength_; }
    std::uint8_t Direction() const { return direction_; }
    std::uint8_t Lun() const { return lun_; }
    std::uint16_t CommandLength() const { return commandLength_; }
    const std::uint8_t* CommandBytes() const { return command_; }

protected:
    std::uint32_t transferLength_ = 0;
    std::uint8_t direction_ = kDirectionOut;
    std::uint8_t lun_ = 0;
    std::uint16_t commandLength_ = 0;
    std::uint8_t command_[kCommandSize] = {};
};

// The seam's request for a command record: the CDB is the record's first command-length bytes (at
// most 16), the direction is in for a record marked in, out when it has a data phase, none otherwise.
template <std::size_t BigEndian16At>
platform::ScsiRequest MakeScsiRequest(const CommandRecord<BigEndian16At>& record, void* buffer,
                                      std::uint32_t timeoutSeconds) {
    platform::ScsiRequest request;
    request.cdbLength = static_cast<std::uint8_t>(std::min<std::size_t>(record.CommandLength(), sizeof request.cdb));
    std::copy_n(record.CommandBytes(), request.cdbLength, request.cdb);
    if (record.Direction() == CommandRecord<BigEndian16At>::kDirectionIn) {
        request.direction = platform::ScsiDirection::In;
    } else {
        request.direction = record.TransferLength() != 0 ? platform::ScsiDirection::Out : platform::ScsiDirection::None;
    }
    request.buffer = buffer;
    request.transferLength = record.TransferLength();
    request.timeoutSeconds = timeoutSeconds;
    return request;
}

}  // namespace carvisk
