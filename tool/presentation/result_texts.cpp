/*
 * Turns the numbers of one reading into the texts of the result rows. MakeResultTexts fills the
 * array, indexed by ResultRow, from small helpers that each derive one text. The ratios are first
 * cut to hundredths of a percent as numbers and only then printed, so the numeric functions and
 * the texts agree. BandOf sorts a ratio into a colour band and takes no part in the texts.
 */
#include "tool/presentation/result_texts.h"

#include <cmath>
#include <cstdio>

#include "common/text.h"

namespace carvisk::tool {

namespace {

// printf-style "%3.2f%%" with "." whatever the locale: the digits come from integer arithmetic.
std::wstring PercentText(double value) {
    // The value is already a multiple of 0.01 up to rounding; print it to two decimals.
    const long long hundredths = std::llround(value * 100.0);
    // Sign, whole part and cents are handled apart: -0.5 gives -50 hundredths, a whole part of 0
    // and "-0.50%", where the whole part alone would lose the minus.
    const long long whole = std::llabs(hundredths) / 100;
    const long long cents = std::llabs(hundredths) % 100;
    std::wstring text = (hundredths < 0 ? L"-" : L"") + std::to_wstring(whole) + L"." + (cents < 10 ? L"0" : L"") +
                        std::to_wstring(cents);
    while (text.size() < 3) text.insert(text.begin(), L' ');
    return text + L"%";
}

// Truncation toward zero keeping the low 32 bits as a signed value, as the original arithmetic did.
std::int32_t TruncateLow32(long double value) {
    if (!std::isfinite(value)) return 0;
    const long double cut = std::trunc(value);
    // Converting a value outside the range of long long is undefined, so values near 2^63 (about
    // 9.22e18) and beyond give 0.
    if (cut >= 9.2e18L || cut <= -9.2e18L) return 0;
    // Going through unsigned keeps the value modulo 2^32: 4294967301 becomes 5, and 3000000000
    // becomes -1294967296.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<long long>(cut)));
}

std::wstring Unsigned(std::uint32_t value) { return UInt64ToText(value); }

}  // namespace

double EnduranceLifeRatio(double lifeMonitor) {
    const double remaining = 100.0 - lifeMonitor;
    // Cut, not rounded: a lifeMonitor of 12.345 leaves 87.655, then 8765 hundredths, so 87.65. A
    // value above 100 gives a negative ratio, which is passed on as it is.
    const std::int32_t hundredths = TruncateLow32(static_cast<long double>(remaining) * 100.0L);
    return static_cast<double>(hundredths * 0.01L);
}

double GoodBlockRatio(std::uint32_t totalPhysicalBlocks, std::uint32_t badBlocks) {
    // Rules out division by zero and an unsigned subtraction that would wrap. As many bad blocks
    // as blocks is still valid and gives 0.
    if (totalPhysicalBlocks == 0 || badBlocks > totalPhysicalBlocks) return -1.0;
    const std::uint64_t good = totalPhysicalBlocks - badBlocks;
    const double percent = static_cast<double>(static_cast<long double>(good) * 100.0L / totalPhysicalBlocks);
    // With 3 blocks and 1 bad, 66.666... is cut to 66.66. Cutting also keeps a drive with any bad
    // block below 100.
    const std::int32_t hundredths = TruncateLow32(static_cast<long double>(percent) * 100.0L);
    return static_cast<double>(hundredths * 0.01L);
}

std::wstring EnduranceLifeRatioText(double lifeMonitor) { return PercentText(EnduranceLifeRatio(lifeMonitor)); }

std::wstring GoodBlockRatioText(std::uint32_t totalPhysicalBlocks, std::uint32_t badBlocks) {
    const double ratio = GoodBlockRatio(totalPhysicalBlocks, badBlocks);
    if (ratio < 0.0) return L"N/A";
    // Reached only when no block is bad; this value is shown without decimals.
    if (ratio == 100.0) return L"100%";
    return PercentText(ratio);
}

std::wstring MakerInformationText(const std::wstring& flashType) {
    // The search is case-sensitive and finds the mode anywhere in the text. Plain "MLC" or "TLC"
    // does not match, as the leading letter is required.
    for (const wchar_t* mode : {L"sMLC", L"pSLC", L"sTLC"}) {
        if (flashType.find(mode) != std::wstring::npos) return L"pSLC";
    }
    return std::wstring();
}

std::wstring FirmwareVersionText(const std::wstring& mpVersion) {
    // The size test keeps substr from throwing on a short text: "1234.567" gives "567", while five
    // characters or fewer give an empty text.
    return mpVersion.size() > 5 ? mpVersion.substr(5) : std::wstring();
}

ResultTexts MakeResultTexts(const ResultValues& v) {
    // Added in 32 bits, so two full 16-bit counts give 131070 instead of wrapping.
    const std::uint32_t badBlocks = std::uint32_t{v.initialBadBlockCount} + v.laterBadBlockCount;
    ResultTexts t;
    auto set = [&t](ResultRow row, std::wstring text) { t[static_cast<int>(row)] = std::move(text); };
    set(ResultRow::FlashType, v.flashType);
    set(ResultRow::FwVersion, FirmwareVersionText(v.mpVersion));
    set(ResultRow::MakerInformation, MakerInformationText(v.flashType));
    set(ResultRow::EnduranceLifeRatio, EnduranceLifeRatioText(v.lifeMonitor));
    set(ResultRow::GoodBlockRatio, GoodBlockRatioText(v.totalPhysicalBlockCount, badBlocks));
    set(ResultRow::FwEccBit, Unsigned(v.eccCapacity));
    // Counts are never shown negative, also from 2^31 on.
    set(ResultRow::TotalPowerOnCount, Unsigned(v.powerCycleCount));
    set(ResultRow::AbnormalPowerOnCount, Unsigned(v.abnormalShutdownCount));
    set(ResultRow::EraseCountAverage, Unsigned(v.averageEraseCount));
    set(ResultRow::EraseCountMaximum, Unsigned(v.maxEraseCount));
    set(ResultRow::EraseCountTotalNumber, Unsigned(v.totalEraseCount));
    set(ResultRow::EraseCountEraseEndurance, Unsigned(v.peCycleCount));
    set(ResultRow::ScanBadBlock, Unsigned(badBlocks));
    set(ResultRow::EarlyBad, Unsigned(v.initialBadBlockCount));
    set(ResultRow::LaterBad, Unsigned(v.laterBadBlockCount));
    return t;
}

EnduranceBand BandOf(double ratio, const EnduranceBandLimits& thresholds) {
    // The lower limit must be tested first, since a critical ratio is also below the worn limit.
    // Both tests are strict: with the default limits, exactly 10 is Worn and exactly 50 is Good.
    if (ratio < thresholds.criticalBelow) return EnduranceBand::Critical;
    if (ratio < thresholds.wornBelow) return EnduranceBand::Worn;
    return EnduranceBand::Good;
}

}  // namespace carvisk::tool
