// The catalogue of card families whose controllers keep a health block behind SD command 56
// (GEN_CMD): for each, the argument that selects the block, the signature its first bytes carry,
// the CID manufacturer IDs known to belong to it, and its field table.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "library/health/field_table.h"

namespace carvisk::health {

// Two-step families: a block written with kTwoStepWriteArg, then the health block read with
// kTwoStepReadArg. The written block carries no data the card needs (all zero).
inline constexpr std::uint32_t kTwoStepWriteArg = 0x00000010;
inline constexpr std::uint32_t kTwoStepReadArg = 0x00000021;

struct Family {
    std::string_view name;
    std::uint32_t readArg;
    bool twoStep;
    std::span<const std::string_view> signatures;   // the block's first bytes; none for two-step families
    std::span<const std::uint8_t> manufacturerIds;  // CID MIDs known to be this family's
    std::span<const FieldSpec> fields;
};

std::span<const Family> Families();

// The family of that name, or nullptr.
const Family* FindFamily(std::string_view name);

}  // namespace carvisk::health
