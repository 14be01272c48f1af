/*
 * Turns histogram bins into chart models with labelled bars and a rounded axis, and builds the
 * erase and read count charts and the title of the details view from a reading. The tallest bar
 * sets the axis step, and the step sets the axis maximum.
 */
#include "tool/core/chart_model.h"

#include <algorithm>

#include "common/text.h"

namespace carvisk::tool {

namespace {

std::wstring BinLabel(const HistogramBin& bin) {
    // A bin of one value shows just that value, such as 5; a wider one shows its range, such as
    // 10-19.
    const std::wstring lower = UInt64ToText(bin.lower);
    return bin.lower == bin.upper ? lower : lower + L"-" + UInt64ToText(bin.upper);
}

// The smallest step of 1, 2 or 5 times a power of ten that covers `highest` in at most five steps.
std::uint32_t NiceStep(std::uint32_t highest) {
    // 64 bits keep the products from overflowing: the highest 32-bit count needs a step of
    // 1000000000, whose fivefold exceeds 32 bits. For 37 the steps 1, 2 and 5 reach only 25, so 10
    // is chosen.
    std::uint64_t power = 1;
    for (;;) {
        for (const std::uint64_t factor : {1u, 2u, 5u}) {
            const std::uint64_t step = factor * power;
            if (step * 5 >= highest) return static_cast<std::uint32_t>(step);
        }
        power *= 10;
    }
}

}  // namespace

ChartModel MakeChartModel(const std::wstring& title, const std::vector<HistogramBin>& bins) {
    ChartModel model;
    model.title = title;
    std::uint32_t highest = 0;
    for (const HistogramBin& bin : bins) {
        model.bars.push_back({BinLabel(bin), bin.count});
        highest = std::max(highest, bin.count);
    }
    // Without bars, or with zero counts only, 1 stands in, so the axis still has a height.
    model.axisStep = NiceStep(std::max<std::uint32_t>(highest, 1));
    // Rounds up to whole steps: 37 with step 10 gives 4 steps and a maximum of 40.
    const std::uint64_t steps = (std::max<std::uint64_t>(highest, 1) + model.axisStep - 1) / model.axisStep;
    model.axisMaximum = static_cast<std::uint32_t>(std::min<std::uint64_t>(steps * model.axisStep, UINT32_MAX));
    return model;
}

std::vector<ChartModel> DetailsCharts(const CSmartThread& reading) {
    // The function selection's bits: 0 erase counts, 1 read counts (SetFuncSel in carvisk.h).
    constexpr unsigned kEraseCounts = 1U;
    constexpr unsigned kReadCounts = 2U;
    ChartModel erase = MakeChartModel(L"Erase count per block", reading.EraseHistogram());
    // Both charts are returned either way, erase first; the flag tells whether the reading
    // requested those counts.
    erase.asked = (reading.FuncSel() & kEraseCounts) != 0;
    ChartModel read = MakeChartModel(L"Read count per block", reading.ReadHistogram());
    read.asked = (reading.FuncSel() & kReadCounts) != 0;
    return {erase, read};
}

std::wstring DetailsTitle(const CSmartThread& reading) { return L"Details: " + reading.DiskName(); }

}  // namespace carvisk::tool
