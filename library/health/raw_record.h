// Every byte a health decoder reads, as the road read it (or a file gave it): the card's registers,
// the eMMC EXT_CSD, and the GEN_CMD blocks with the argument each was read with. Decoding needs
// nothing else, so a record saved from a card replays the same reading without it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace carvisk::health {

inline constexpr std::size_t kRegisterSize = 16;
inline constexpr std::size_t kDataBlockSize = 512;
// A road reads one block per family it asks; more than this in a record is not a card's record.
inline constexpr std::size_t kMaxGenCmdBlocks = 8;

using RegisterBytes = std::array<std::uint8_t, kRegisterSize>;
using DataBlock = std::array<std::uint8_t, kDataBlockSize>;

struct GenCmdBlock {
    std::uint32_t arg = 0;
    DataBlock data{};
};

struct RawRecord {
    std::optional<RegisterBytes> cid;
    std::optional<RegisterBytes> csd;
    std::optional<DataBlock> extCsd;   // eMMC only
    std::vector<GenCmdBlock> genCmd;   // read blocks, in the order they were read
    std::optional<GenCmdBlock> write;  // the block written before a two-step read
    bool serialMasked = false;         // the CID's serial number was replaced by zeros
};

}  // namespace carvisk::health
