// The details view's bar charts, ready to draw: one bar per histogram bin with its label, and a value
// axis with round steps. Both windows draw from it with their own toolkit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tool/core/smart_thread.h"

namespace carvisk::tool {

struct ChartBar {
    std::wstring label;  // "lower-upper", or "lower" when both are equal
    std::uint32_t count = 0;
};

struct ChartModel {
    std::wstring title;
    std::vector<ChartBar> bars;     // empty: the card reported no counters, or none were asked for
    std::uint32_t axisMaximum = 1;  // the top of the value axis, a whole number of steps
    std::uint32_t axisStep = 1;
    // False when the reading did not ask the card for these counters: the configuration's
    // "Raw Data En" is 0, so the function selection leaves them out.
    bool asked = true;
    static constexpr const wchar_t* kValueAxisTitle = L"Blocks";
    static constexpr const wchar_t* kBinAxisTitle = L"Counter range";

    // The text shown in place of a chart without bars.
    std::wstring EmptyText() const {
        return asked ? title + L": the card reported no counters."
                     : title + L": not read, the configuration turned raw data off (Raw Data En = 0).";
    }
};

ChartModel MakeChartModel(const std::wstring& title, const std::vector<HistogramBin>& bins);
// The details view of a reading: the erase-count chart, then the read-count chart, each marked not
// asked when the reading's function selection left its counters out.
std::vector<ChartModel> DetailsCharts(const CSmartThread& reading);
std::wstring DetailsTitle(const CSmartThread& reading);

}  // namespace carvisk::tool
