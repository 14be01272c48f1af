// The per-VB tables of a card, generated from a seed and a distribution so that histograms look like
// the wear of a real card: a bell or spread of erase and read counts, a few unknown entries, gaps
// where the firmware's table layout has them, and scattered run-time bad blocks.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/card_profile.h"

namespace carvisk::sim {

inline constexpr std::uint32_t kUnknownReadCount = 0xFFFFFFFFu;

struct WearTables {
    // One entry per table slot (gaps included).
    std::vector<std::uint16_t> eraseRaw;  // as sent: erase count minus EraseCountOffset; 0xFFFE unknown
    std::vector<std::uint32_t> readCounts;  // whole read counts; kUnknownReadCount unknown
    std::vector<std::uint16_t> runtimeBad;  // status per slot: 0 good, 1 bad, 2 uncorrectable
};

// Number of table entries: ((g != 0 ? VBofFlash / g : 1) - 1) * gapNumber + VBWithHash, in 32 bits.
std::uint32_t TableEntryCount(const TableGeometry& geometry);

// Throws std::invalid_argument when the geometry asks for an unreasonable table.
WearTables GenerateWearTables(const TableGeometry& geometry, const TableRecipe& recipe,
                              std::uint16_t eraseCountOffset);

}  // namespace carvisk::sim
