// The common reading of any card family's health record: what every family's table fills in, each
// value absent ("not reported") unless the card reported it, and the family's own fields beside it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace carvisk::health {

// A value a family reports beyond the common ones, kept under the family's own field name.
struct FamilyField {
    std::string name;
    std::variant<std::uint64_t, double, std::string> value;
    std::string unit;  // "%", "blocks", "cycles", "sectors", "GB", "MB", or empty
};

struct HealthReading {
    std::string family;  // the family whose table decoded the record ("Transcend", "eMMC", ...)
    std::optional<double> lifeUsedPercent;
    std::optional<double> lifeRemainingPercent;
    std::optional<std::uint64_t> spareBlocks;
    std::optional<std::uint64_t> initialBadBlocks;
    std::optional<std::uint64_t> laterBadBlocks;
    std::optional<std::uint64_t> eraseCountMin;
    std::optional<std::uint64_t> eraseCountAverage;
    std::optional<std::uint64_t> eraseCountMax;
    std::optional<std::uint64_t> eraseCountTotal;
    std::optional<std::uint64_t> powerCycles;
    std::optional<std::uint64_t> abnormalPowerLosses;
    std::optional<std::string> firmware;
    std::optional<std::string> product;
    std::vector<FamilyField> familyFields;
};

}  // namespace carvisk::health
