/*
 * Turns the values of a reading into a health judgement, its text and its colour. VerdictOf maps
 * the values onto the inputs of JudgeHealth; the verdict that comes back goes whole to VerdictText
 * and by its level to VerdictBandOf.
 */
#include "tool/core/reading_verdict.h"

#include "platform/platform.h"

namespace carvisk::tool {

HealthVerdict VerdictOf(const ResultValues& values, std::uint8_t funcSel) {
    HealthInputs in;
    in.lifeUsedPercent = values.lifeMonitor;
    in.remainingLifePercent = 100.0 - values.lifeMonitor;  // as the library's remaining life
    in.ratedCycles = values.peCycleCount;
    in.totalPhysicalBlocks = values.totalPhysicalBlockCount;
    in.initialBadBlocks = values.initialBadBlockCount;
    in.laterBadBlocks = values.laterBadBlockCount;
    in.spareBlocks = values.minSpareBlockCount;
    // Only bit 0 counts: funcSel 3 sets the flag, funcSel 2 does not, although both erase counts
    // below are filled in either way.
    in.blockEraseCountsRead = (funcSel & 1u) != 0;
    in.minEraseCount = values.minEraseCount;
    in.maxEraseCount = values.maxEraseCount;
    // The raw counters the tool reads; erased flash reads 0xFFFFFFFF in every one of them.
    in.rawCounters = {values.peCycleCount, values.powerCycleCount, values.abnormalShutdownCount};
    return JudgeHealth(in, HealthThresholds{});
}

std::wstring VerdictText(const HealthVerdict& verdict) {
    std::string text = "Verdict: ";
    text += HealthLevelName(verdict.level);
    for (std::size_t i = 0; i < verdict.reasons.size(); ++i) {
        // The colon comes before the first reason only, so a verdict without reasons ends at its
        // level name.
        text += i == 0 ? ": " : "; ";
        text += verdict.reasons[i];
    }
    return platform::SystemTextToUtf16(text);
}

EnduranceBand VerdictBandOf(HealthLevel level) {
    switch (level) {
        case HealthLevel::Ok:
            return EnduranceBand::Good;
        case HealthLevel::Warning:
            return EnduranceBand::Worn;
        case HealthLevel::Failing:
            return EnduranceBand::Critical;
    }
    // Reached only by a value outside the three levels, which then shows as critical.
    return EnduranceBand::Critical;
}

}  // namespace carvisk::tool
