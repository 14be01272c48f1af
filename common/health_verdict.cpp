/*
 * Turns the readings of one card into a level with written reasons. JudgeHealth runs the
 * plausibility checks first and returns at once if one fails, so the later division never meets a
 * block count of zero. Otherwise remaining life, spare blocks, later bad blocks and erase counts
 * are judged independently of each other. The worst level found wins, and the reason of each
 * finding is kept. No state survives between calls.
 */
#include "common/health_verdict.h"

#include <algorithm>
#include <cstdio>

namespace carvisk {
namespace {

// The double parameters convert integer arguments before they reach snprintf, where %.0f needs a
// double. Text beyond 159 characters is cut off.
std::string Format(const char* format, double a, double b) {
    char text[160];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// Relies on HealthLevel being declared from best to worst: a Warning raised after a Failing adds
// its reason but leaves the level at Failing.
void Raise(HealthVerdict& verdict, HealthLevel level, std::string reason) {
    verdict.level = std::max(verdict.level, level);
    verdict.reasons.push_back(std::move(reason));
}

// Runs through all the checks instead of stopping at the first hit, so several reasons can
// collect, in the order of the checks.
void CheckPlausible(const HealthInputs& in, const HealthThresholds& limits, HealthVerdict& verdict) {
    auto implausible = [&verdict](std::string reason) {
        verdict.implausible = true;
        verdict.implausibleReasons.push_back(std::move(reason));
    };
    // all_of is true for an empty range, so without the empty test a caller that supplies no
    // counters would get an implausible verdict.
    if (!in.rawCounters.empty() &&
        std::all_of(in.rawCounters.begin(), in.rawCounters.end(), [](std::uint32_t v) { return v == 0xFFFFFFFFu; })) {
        implausible("every counter reads 0xFFFFFFFF");
    }
    if (in.ratedCycles == 0) implausible("the rated erase cycles are 0");
    if (in.totalPhysicalBlocks == 0) implausible("the card reports no physical blocks");
    if (in.lifeUsedPercent > 100.0 * limits.implausibleLifeFactor) {
        implausible(Format("life used %.0f %% is more than %.0f times the rated cycles", in.lifeUsedPercent,
                           limits.implausibleLifeFactor));
    }
    // Summed in 64 bits: in 32 bits, 0xFFFFFFFF + 1 would wrap to 0 and pass the check below.
    const std::uint64_t bad = std::uint64_t{in.initialBadBlocks} + in.laterBadBlocks;
    // A block count of zero already has its own reason above; the test keeps it from adding a
    // second one here.
    if (in.totalPhysicalBlocks != 0 && bad > in.totalPhysicalBlocks) {
        implausible(Format("more bad blocks (%.0f) than physical blocks (%.0f)", static_cast<double>(bad),
                           in.totalPhysicalBlocks));
    }
    if (in.totalPhysicalBlocks != 0 && in.spareBlocks > in.totalPhysicalBlocks) {
        implausible(
            Format("more spare blocks (%.0f) than physical blocks (%.0f)", in.spareBlocks, in.totalPhysicalBlocks));
    }
    if (in.blockEraseCountsRead && in.minEraseCount > in.maxEraseCount) {
        implausible(Format("smallest erase count %.0f above the largest %.0f", in.minEraseCount, in.maxEraseCount));
    }
}

}  // namespace

const char* HealthLevelName(HealthLevel level) {
    switch (level) {
        case HealthLevel::Ok:
            return "OK";
        case HealthLevel::Warning:
            return "warning";
        case HealthLevel::Failing:
            return "failing";
    }
    // Reached only by a value outside the enumerators, which is named as the worst level.
    return "failing";
}

HealthVerdict JudgeHealth(const HealthInputs& in, const HealthThresholds& limits) {
    HealthVerdict verdict;
    CheckPlausible(in, limits, verdict);
    if (verdict.implausible) {
        Raise(verdict, HealthLevel::Failing, "implausible reading: " + verdict.implausibleReasons.front());
        return verdict;
    }
    // The failing limit is tested first because a value below it is normally below the warning
    // limit too. With the defaults, 0 % fails, 10 % warns and 10.01 % raises nothing.
    if (in.remainingLifePercent <= limits.lifeFailingPercent) {
        verdict.lifeLow = true;
        Raise(verdict, HealthLevel::Failing,
              Format("life remaining %.2f %% at or below %.2f %%", in.remainingLifePercent, limits.lifeFailingPercent));
    } else if (in.remainingLifePercent <= limits.lifeWarningPercent) {
        verdict.lifeLow = true;
        Raise(verdict, HealthLevel::Warning,
              Format("life remaining %.2f %% at or below %.2f %%", in.remainingLifePercent, limits.lifeWarningPercent));
    }
    if (in.spareBlocks <= limits.spareFailingBlocks) {
        verdict.blocksBad = true;
        Raise(verdict, HealthLevel::Failing,
              Format("%.0f spare blocks left, at or below %.0f", in.spareBlocks, limits.spareFailingBlocks));
    } else if (in.spareBlocks <= limits.spareWarningBlocks) {
        verdict.blocksBad = true;
        Raise(verdict, HealthLevel::Warning,
              Format("%.0f spare blocks left, at or below %.0f", in.spareBlocks, limits.spareWarningBlocks));
    }
    // With 1000 physical blocks and the default ratio of 0.02, 20 later bad blocks pass and 21
    // warn, since the comparison is strict.
    const double laterBadRatio = static_cast<double>(in.laterBadBlocks) / in.totalPhysicalBlocks;
    if (laterBadRatio > limits.badBlockWarningRatio) {
        verdict.blocksBad = true;
        Raise(verdict, HealthLevel::Warning,
              Format("later bad blocks are %.2f %% of the physical blocks, above %.2f %%", laterBadRatio * 100.0,
                     limits.badBlockWarningRatio * 100.0));
    }
    // For 3000 rated cycles and the default 100 % the limit is 3000: a block erased 3000 times
    // passes, one erased 3001 times warns.
    const double wornLimit = static_cast<double>(in.ratedCycles) * limits.wornBlockWarningPercent / 100.0;
    if (in.blockEraseCountsRead && in.maxEraseCount > wornLimit) {
        verdict.blocksWorn = true;
        Raise(verdict, HealthLevel::Warning,
              Format("blocks past the rated P/E cycles: most erased %.0f, above %.0f", in.maxEraseCount, wornLimit));
    }
    return verdict;
}

}  // namespace carvisk
