// The details view for Windows: the histograms of the shown reading as bar charts, drawn with GDI
// from the core's chart models, in a window of its own beside the main window.
#pragma once

#include <windows.h>
// windows.h names an old 16-bit call GetFreeSpace; the platform seam has a method of that name.
#undef GetFreeSpace

#include <string>
#include <vector>

#include "tool/core/chart_model.h"

namespace carvisk::tool::win32ui {

class CDetailsWindow {
public:
    // Opens the window over `owner`; it keeps its own copy of the charts and frees itself when closed.
    static HWND Show(HINSTANCE instance, HWND owner, const std::wstring& title, std::vector<ChartModel> charts);
    static constexpr const wchar_t* kClassName = L"TessalyDetails";
    static constexpr int kWidth = 820;
    static constexpr int kHeight = 760;

private:
    explicit CDetailsWindow(std::vector<ChartModel> charts) : charts_(std::move(charts)) {}
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void Paint(HWND hwnd);
    void DrawChart(HDC dc, const ChartModel& chart, const RECT& area) const;

    std::vector<ChartModel> charts_;
    UINT dpi_ = 96;
};

}  // namespace carvisk::tool::win32ui
