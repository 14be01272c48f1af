// The details view's history chart: remaining life over the readings that `carvisk read --history`
// kept of the card just read, with its forecast line and the warning threshold, ready to draw. Both
// windows draw it from this model with their own toolkit, as `carvisk history --plot` draws it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/wear_history.h"
#include "platform/platform.h"

namespace carvisk::tool {

// A history file larger than this is not read: a card read every hour for years stays far below it.
inline constexpr std::uint64_t kMaxHistoryFileBytes = std::uint64_t{32} * 1024 * 1024;

struct HistoryChartModel {
    std::wstring title;  // "Life remaining over time: SDDC08G-19088743"
    WearHistory history;
    ChartTimeAxis axis;
    ForecastLine forecast;
    double warnPercent = 10.0;
    // Below the chart: the forecast's sentence, or why there is no line (no file for this card, a
    // file that cannot be read).
    std::wstring note;
    static constexpr const wchar_t* kValueAxisTitle = L"Life remaining (%)";
    static constexpr const wchar_t* kTimeAxisTitle = L"Reading time";
};

// The chart of the card `productName` / `serialNumber` (the CID's, as a reading reports them) from
// its file in `folder`. Never throws: a missing, unreadable or oversized file gives a chart without
// readings whose note says why.
HistoryChartModel MakeHistoryChart(platform::FileService& files, const std::wstring& folder,
                                   const std::wstring& productName, std::uint32_t serialNumber, double warnPercent);

}  // namespace carvisk::tool
