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

// The common fields in the order every output lists them: `visit(key, label, unit, value)` with the
// field's lower_case key (JSON, the record corpus), its label for a person, its unit ("%" or empty)
// and the std::optional member itself.
template <typename Visit>
void ForEachCommonField(const HealthReading& r, Visit&& visit) {
    visit("life_used_percent", "Life used", "%", r.lifeUsedPercent);
    visit("life_remaining_percent", "Life remaining", "%", r.lifeRemainingPercent);
    visit("spare_blocks", "Spare blocks", "", r.spareBlocks);
    visit("initial_bad_blocks", "Initial bad blocks", "", r.initialBadBlocks);
    visit("later_bad_blocks", "Later bad blocks", "", r.laterBadBlocks);
    visit("erase_count_min", "Erase count minimum", "", r.eraseCountMin);
    visit("erase_count_average", "Erase count average", "", r.eraseCountAverage);
    visit("erase_count_max", "Erase count maximum", "", r.eraseCountMax);
    visit("erase_count_total", "Erase count total", "", r.eraseCountTotal);
    visit("power_cycles", "Power cycles", "", r.powerCycles);
    visit("abnormal_power_losses", "Abnormal power losses", "", r.abnormalPowerLosses);
    visit("firmware", "Firmware", "", r.firmware);
    visit("product", "Product", "", r.product);
}

}  // namespace carvisk::health
