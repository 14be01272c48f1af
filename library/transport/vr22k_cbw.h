// The command block record of one vendor reader command, and its encoding as the 31-byte USB
// bulk-only Command Block Wrapper that the reader's driver (or our own bulk-only road) sends.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace carvisk {

class CVr22kCbw {
public:
    static constexpr std::size_t kWrapperSize = 31;
    static constexpr std::size_t kCommandSize = 16;
    static constexpr std::uint8_t kDirectionOut = 0;  // data out, or no data phase
    static constexpr std::uint8_t kDirectionIn = 1;   // device to host
    using Wrapper = std::array<std::uint8_t, kWrapperSize>;

    // Zeroes the wrapper image, the transfer length, the command length and command bytes 0..14.
    // Direction and LUN stay: every sender sets them after a reset.
    void Reset();

    void SetTransferLength(std::uint32_t length) { transferLength_ = length; }
    void SetDirection(std::uint8_t direction) { direction_ = direction; }
    void SetLun(std::uint8_t lun) { lun_ = lun; }
    void SetCommandLength(std::uint16_t length) { commandLength_ = length; }
    // Command bytes 0 and 1.
    void SetOpcodePair(std::uint8_t byte0, std::uint8_t byte1);
    // Indexes past the 16 command bytes are ignored.
    void SetCommandByte(std::size_t index, std::uint8_t value);
    // Command bytes 2..5, most significant byte first.
    void SetBigEndian32(std::uint32_t value);
    // Command bytes 6..7, most significant byte first.
    void SetBigEndian16(std::uint16_t value);

    std::uint32_t TransferLength() const { return transferLength_; }
    std::uint8_t Direction() const { return direction_; }
    std::uint8_t Lun() const { return lun_; }
    std::uint16_t CommandLength() const { return commandLength_; }
    const std::uint8_t* CommandBytes() const { return command_; }

    // Writes the wrapper image and returns it. Only command bytes 0..11 travel in it.
    const Wrapper& Encode();

private:
    Wrapper wrapper_{};
    std::uint32_t transferLength_ = 0;
    std::uint8_t direction_ = kDirectionOut;
    std::uint8_t lun_ = 0;
    std::uint16_t commandLength_ = 0;
    std::uint8_t command_[kCommandSize] = {};
};

}  // namespace carvisk
