// The details view for Windows: the histograms of the shown reading as bar charts, and beside them the
// card's life remaining over its kept readings when a history folder is set, drawn with GDI from the
// core's chart models, in a window of its own beside the main window.
#pragma once

#include <windows.h>
// windows.h names an old 16-bit call GetFreeSpace; the platform seam has a method of that name.
#undef GetFreeSpace

#include <optional>
#include <string>
#include <vector>

#include "tool/core/chart_model.h"
#include "tool/core/history_chart.h"

namespace carvisk::tool::win32ui {

class CDetailsWindow {
public:
    // Opens the window over `owner`; it keeps its own copy of the charts and frees itself when closed.
    static HWND Show(HINSTANCE instance, HWND owner, const std::wstring& title, std::vector<ChartModel> charts,
                     std::optional<HistoryChartModel> history = std::nullopt);
    static constexpr const wchar_t* kClassName = L"TessalyDetails";
    static constexpr int kWidth = 820;
    static constexpr int kHeight = 760;
    static constexpr int kHistoryWidth = 560;  // added beside the histograms for the history chart

private:
    CDetailsWindow(std::vector<ChartModel> charts, std::optional<HistoryChartModel> history)
        : charts_(std::move(charts)), history_(std::move(history)) {}
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void Paint(HWND hwnd);
    void DrawChart(HDC dc, const ChartModel& chart, const RECT& area) const;
    void DrawHistory(HDC dc, const HistoryChartModel& chart, const RECT& area) const;

    std::vector<ChartModel> charts_;
    std::optional<HistoryChartModel> history_;
    UINT dpi_ = 96;
};

}  // namespace carvisk::tool::win32ui
