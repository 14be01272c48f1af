// The fifteen value texts of the result rows, derived from one reading. The window shows them and the
// report prints them, so both always agree.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace carvisk::tool {

// The values of a successful reading that the rows show (CSmartThread members).
struct ResultValues {
    std::wstring flashType;
    std::wstring mpVersion;
    double lifeMonitor = 0.0;
    std::uint32_t totalPhysicalBlockCount = 0;
    std::uint16_t initialBadBlockCount = 0;
    std::uint16_t laterBadBlockCount = 0;
    std::uint8_t eccCapacity = 0;
    std::uint32_t powerCycleCount = 0;
    std::uint32_t abnormalShutdownCount = 0;
    std::uint32_t averageEraseCount = 0;
    std::uint32_t maxEraseCount = 0;
    std::uint32_t totalEraseCount = 0;
    std::uint32_t peCycleCount = 0;
    // Not in a row: what the verdict below the rows also judges.
    std::uint32_t minEraseCount = 0;
    std::uint32_t minSpareBlockCount = 0;
};

// The value labels, top to bottom.
enum class ResultRow {
    FlashType,
    FwVersion,
    MakerInformation,
    EnduranceLifeRatio,
    GoodBlockRatio,
    FwEccBit,
    TotalPowerOnCount,
    AbnormalPowerOnCount,
    EraseCountAverage,
    EraseCountMaximum,
    EraseCountTotalNumber,
    EraseCountEraseEndurance,
    ScanBadBlock,
    EarlyBad,
    LaterBad,
};
inline constexpr int kResultRowCount = 15;

using ResultTexts = std::array<std::wstring, kResultRowCount>;

inline const std::wstring& TextOf(const ResultTexts& texts, ResultRow row) { return texts[static_cast<int>(row)]; }

ResultTexts MakeResultTexts(const ResultValues& values);

// Remaining endurance in percent, cut to two decimals: trunc((100 - lifeMonitor) * 100) * 0.01.
double EnduranceLifeRatio(double lifeMonitor);
// Good blocks in percent, cut to two decimals; negative when there are no physical blocks or more
// bad blocks than blocks (no meaningful ratio).
double GoodBlockRatio(std::uint32_t totalPhysicalBlocks, std::uint32_t badBlocks);

std::wstring EnduranceLifeRatioText(double lifeMonitor);
std::wstring GoodBlockRatioText(std::uint32_t totalPhysicalBlocks, std::uint32_t badBlocks);
// "pSLC" when the flash type names a pseudo-SLC mode ("sMLC", "pSLC" or "sTLC"), else empty.
std::wstring MakerInformationText(const std::wstring& flashType);
// The MP version without its model number and point (its first five characters).
std::wstring FirmwareVersionText(const std::wstring& mpVersion);

// The colour band of the endurance life ratio's label (the CLI's fleet verdict is another thing:
// common/health_verdict.h). Limits are remaining percent.
enum class EnduranceBand { Good, Worn, Critical };
struct EnduranceBandLimits {
    double criticalBelow = 10.0;
    double wornBelow = 50.0;
};
EnduranceBand BandOf(double enduranceLifeRatio, const EnduranceBandLimits& thresholds);

}  // namespace carvisk::tool
