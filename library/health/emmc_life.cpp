#include "library/health/emmc_life.h"

#include <algorithm>

#include "library/health/card_identity.h"

namespace carvisk::health {
namespace {

constexpr std::uint8_t kPastRatedLife = 0x0B;

std::string EstimateText(std::uint8_t estimate) {
    if (estimate == 0) return "not defined";
    if (estimate == kPastRatedLife) return "past its rated life";
    const int from = (estimate - 1) * 10;
    return std::to_string(from) + "-" + std::to_string(from + 10) + " %";
}

}  // namespace

EmmcLife DecodeEmmcLife(const DataBlock& extCsd, const std::optional<RegisterBytes>& cid) {
    EmmcLife life;
    if (std::ranges::all_of(extCsd, [](std::uint8_t b) { return b == 0xFF; })) {
        life.status = EmmcLifeStatus::NotUnderstood;
        life.problem = "the EXT_CSD is all 0xFF";
        return life;
    }
    if (std::ranges::all_of(extCsd, [](std::uint8_t b) { return b == 0x00; })) {
        life.status = EmmcLifeStatus::NotUnderstood;
        life.problem = "the EXT_CSD is all zero";
        return life;
    }
    const std::uint8_t revision = extCsd[kExtCsdRevision];
    if (revision < kFirstRevisionWithEstimates) {
        life.problem = "EXT_CSD revision " + std::to_string(revision) + " keeps no life time estimates";
        return life;
    }
    const std::uint8_t preEol = extCsd[kPreEolInfo];
    const std::uint8_t a = extCsd[kLifeTimeEstimateA];
    const std::uint8_t b = extCsd[kLifeTimeEstimateB];
    if (preEol > 3 || a > kPastRatedLife || b > kPastRatedLife) {
        life.status = EmmcLifeStatus::NotUnderstood;
        life.problem = "the EXT_CSD's life bytes 267-269 hold values no eMMC defines";
        return life;
    }
    if (preEol == 0 && a == 0 && b == 0) {
        life.problem = "the eMMC defines none of its life time estimates";
        return life;
    }
    life.status = EmmcLifeStatus::Understood;
    HealthReading& reading = life.reading;
    reading.family = "eMMC";
    if (a != 0 || b != 0) reading.lifeUsedPercent = 10.0 * std::max(a, b);
    static constexpr const char* kPreEolTexts[] = {"not defined", "normal", "warning", "urgent"};
    reading.familyFields.push_back({"pre_eol", std::string(kPreEolTexts[preEol]), ""});
    reading.familyFields.push_back({"life_time_estimate_a", EstimateText(a), ""});
    reading.familyFields.push_back({"life_time_estimate_b", EstimateText(b), ""});
    if (cid) reading.product = ProductName(*cid, true);
    return life;
}

}  // namespace carvisk::health
