// The health verdict of one SMART reading: OK, warning or failing with the reasons, and whether the
// reading is plausible at all. Pure (no platform, no library types), so the command-line tool and the
// desktop tool's core, which loads the library at run time, judge a card the same way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace carvisk {

enum class HealthLevel { Ok, Warning, Failing };

// "OK", "warning", "failing".
const char* HealthLevelName(HealthLevel level);

struct HealthThresholds {
    double lifeWarningPercent = 10.0;      // remaining life at or below: warning
    double lifeFailingPercent = 0.0;       // remaining life at or below: failing
    double badBlockWarningRatio = 0.02;    // later bad blocks above this share of the physical blocks: warning
    std::uint32_t spareWarningBlocks = 4;  // spare blocks at or below: warning
    std::uint32_t spareFailingBlocks = 0;  // spare blocks at or below: failing
    // The most erased block past this share of the rated cycles (%): warning. Blocks wear unevenly;
    // the hottest one is worn out before the average says so.
    double wornBlockWarningPercent = 100.0;
    // Used life above this many times the rated cycles is not wear but a reading that cannot be true.
    double implausibleLifeFactor = 10.0;
};

// The values the verdict looks at, in the units the library reports them.
struct HealthInputs {
    double lifeUsedPercent = 0.0;  // % of the rated erase cycles used
    double remainingLifePercent = 100.0;
    std::uint32_t ratedCycles = 0;  // FlashPECycle
    std::uint32_t totalPhysicalBlocks = 0;
    std::uint32_t initialBadBlocks = 0;
    std::uint32_t laterBadBlocks = 0;  // physical blocks
    std::uint32_t spareBlocks = 0;     // physical blocks
    // The per-block erase counts were read (the detail data asked for included them); without them
    // the smallest and largest count say nothing and are not judged.
    bool blockEraseCountsRead = true;
    std::uint32_t minEraseCount = 0;
    std::uint32_t maxEraseCount = 0;
    // The raw 32-bit counters of the record (total erases, power cycles, abnormal shutdowns, flash
    // cycles, block counts): all 0xFFFFFFFF is erased flash or a bus that read nothing, not a card.
    std::vector<std::uint32_t> rawCounters;
};

struct HealthVerdict {
    HealthLevel level = HealthLevel::Ok;
    std::vector<std::string> reasons;  // why the level is not OK
    bool lifeLow = false;              // remaining life at or below the warning threshold
    bool blocksBad = false;            // bad or spare blocks past their thresholds
    bool blocksWorn = false;           // a block erased past the rated cycles (by the threshold)
    bool implausible = false;          // the values cannot describe a real card
    std::vector<std::string> implausibleReasons;
};

// An implausible reading is failing: its numbers say nothing about the card's health.
HealthVerdict JudgeHealth(const HealthInputs& inputs, const HealthThresholds& thresholds);

}  // namespace carvisk
