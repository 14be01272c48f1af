// The command block record of one vendor reader command (its 16-bit field at command bytes 6..7),
// and its encoding as the 31-byte USB bulk-only Command Block Wrapper that the reader's driver (or
// our own bulk-only road) sends.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/command_record.h"

namespace carvisk {

class CVr22kCbw : public CommandRecord<6> {
public:
    static constexpr std::size_t kWrapperSize = 31;
    using Wrapper = std::array<std::uint8_t, kWrapperSize>;

    // Also zeroes the wrapper image.
    void Reset();
    // Indexes past the 16 command bytes are ignored.
    void SetCommandByte(std::size_t index, std::uint8_t value);

    // Writes the wrapper image and returns it. Only command bytes 0..11 travel in it.
    const Wrapper& Encode();

private:
    Wrapper wrapper_{};
};

}  // namespace carvisk
