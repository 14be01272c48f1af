// The card's CID, CSD and SCR registers, consistent with its capacity: a CSD of version 1.0 for
// cards up to 2 GiB (standard capacity), version 2.0 above (high capacity).
#pragma once

#include <array>
#include <cstdint>

#include "sim/card_profile.h"

namespace carvisk::sim {

struct CardRegisters {
    std::array<std::uint8_t, 16> cid{};
    std::array<std::uint8_t, 16> csd{};
    std::array<std::uint8_t, 8> scr{};
    std::uint64_t capacityBytes = 0;  // what the CSD describes: the asked capacity rounded down to its unit
    bool highCapacity = false;        // block addressing on the SD bus
};

// Capacity must be at least 512 KiB and at most 2 TiB; throws std::invalid_argument otherwise.
CardRegisters MakeCardRegisters(std::uint64_t capacityBytes, const CidValues& cid);

// CRC7 of the SD registers (polynomial x^7 + x^3 + 1) over `length` bytes.
std::uint8_t Crc7(const std::uint8_t* data, std::size_t length);

}  // namespace carvisk::sim
