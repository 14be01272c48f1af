#include "tool/win32/details_window.h"

#include <algorithm>
#include <utility>

#include "common/text.h"
#include "tool/win32/work_area.h"

namespace carvisk::tool::win32ui {

namespace {

constexpr COLORREF kBarColour = RGB(0x20, 0x9f, 0xdf);
constexpr COLORREF kAxisColour = RGB(0x60, 0x60, 0x60);
constexpr COLORREF kGridColour = RGB(0xe4, 0xe4, 0xe4);

HFONT MakeFont(int pixels, int escapement, bool bold) {
    LOGFONTW font{};
    font.lfHeight = -pixels;
    font.lfEscapement = escapement;
    font.lfOrientation = escapement;
    font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfQuality = CLEARTYPE_QUALITY;
    lstrcpynW(font.lfFaceName, L"Segoe UI", LF_FACESIZE);
    return CreateFontIndirectW(&font);
}

void Text(HDC dc, const std::wstring& text, RECT area, UINT format) {
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area, format | DT_SINGLELINE | DT_NOPREFIX);
}

}  // namespace

HWND CDetailsWindow::Show(HINSTANCE instance, HWND owner, const std::wstring& title, std::vector<ChartModel> charts) {
    WNDCLASSEXW wc{};
    if (!GetClassInfoExW(instance, kClassName, &wc)) {
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &CDetailsWindow::WindowProc;
        wc.hInstance = instance;
        wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
        wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
        wc.lpszClassName = kClassName;
        if (RegisterClassExW(&wc) == 0) return nullptr;
    }
    auto* self = new CDetailsWindow(std::move(charts));
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    RECT frame{0, 0, kWidth, kHeight};
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    // Inside the work area of the main window's monitor, no larger than it: the charts shrink.
    const window_layout::Box work = WorkAreaOf(owner);
    const window_layout::Box at =
        window_layout::PlaceInWorkArea(work, std::min<int>(frame.right - frame.left, work.width),
                                       std::min<int>(frame.bottom - frame.top, work.height));
    HWND hwnd = CreateWindowExW(0, kClassName, title.c_str(), style, at.x, at.y, at.width, at.height, owner, nullptr,
                                instance, self);
    if (hwnd == nullptr) {
        delete self;
        return nullptr;
    }
    ShowWindow(hwnd, SW_SHOWNORMAL);
    UpdateWindow(hwnd);
    return hwnd;
}

LRESULT CALLBACK CDetailsWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    }
    auto* self = reinterpret_cast<CDetailsWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (message) {
        case WM_PAINT:
            if (self != nullptr) {
                self->Paint(hwnd);
                return 0;
            }
            break;
        case WM_KEYDOWN:
            // Escape closes the view, as it closes every dialog.
            if (wParam == VK_ESCAPE) {
                DestroyWindow(hwnd);
                return 0;
            }
            break;
        case WM_NCDESTROY:
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            delete self;
            break;
        default:
            break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void CDetailsWindow::Paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client;
    GetClientRect(hwnd, &client);
    // Drawn off screen, then copied in one piece.
    HDC buffer = CreateCompatibleDC(dc);
    HBITMAP surface = CreateCompatibleBitmap(dc, client.right, client.bottom);
    HGDIOBJ oldSurface = SelectObject(buffer, surface);
    FillRect(buffer, &client, GetSysColorBrush(COLOR_WINDOW));
    SetBkMode(buffer, TRANSPARENT);
    const int count = std::max<int>(1, static_cast<int>(charts_.size()));
    const int height = client.bottom / count;
    for (int i = 0; i < static_cast<int>(charts_.size()); ++i) {
        const RECT area{0, i * height, client.right, (i + 1) * height};
        DrawChart(buffer, charts_[static_cast<std::size_t>(i)], area);
    }
    BitBlt(dc, 0, 0, client.right, client.bottom, buffer, 0, 0, SRCCOPY);
    SelectObject(buffer, oldSurface);
    DeleteObject(surface);
    DeleteDC(buffer);
    EndPaint(hwnd, &ps);
}

void CDetailsWindow::DrawChart(HDC dc, const ChartModel& chart, const RECT& area) const {
    HFONT titleFont = MakeFont(16, 0, true);
    HFONT labelFont = MakeFont(12, 0, false);
    HFONT binFont = MakeFont(10, 600, false);  // the bins' ranges rise at 60 degrees
    HFONT verticalFont = MakeFont(12, 900, false);
    HGDIOBJ oldFont = SelectObject(dc, titleFont);
    SetTextColor(dc, RGB(0x20, 0x20, 0x20));
    Text(dc, chart.title, {area.left, area.top + 8, area.right, area.top + 30}, DT_CENTER | DT_VCENTER);
    if (chart.bars.empty()) {
        SelectObject(dc, labelFont);
        Text(dc, chart.EmptyText(), area, DT_CENTER | DT_VCENTER);
    } else {
        // The plot: room on the left for the counts, below for the ranges.
        const RECT plot{area.left + 80, area.top + 40, area.right - 24, area.bottom - 96};
        const int plotHeight = plot.bottom - plot.top;
        SelectObject(dc, labelFont);
        HPEN gridPen = CreatePen(PS_SOLID, 1, kGridColour);
        HPEN axisPen = CreatePen(PS_SOLID, 1, kAxisColour);
        HGDIOBJ oldPen = SelectObject(dc, gridPen);
        for (std::uint64_t value = 0; value <= chart.axisMaximum; value += chart.axisStep) {
            const int y =
                plot.bottom - static_cast<int>(value * static_cast<std::uint64_t>(plotHeight) / chart.axisMaximum);
            MoveToEx(dc, plot.left, y, nullptr);
            LineTo(dc, plot.right, y);
            Text(dc, UInt64ToText(value), {area.left, y - 8, plot.left - 6, y + 8}, DT_RIGHT | DT_VCENTER);
        }
        SelectObject(dc, axisPen);
        MoveToEx(dc, plot.left, plot.top, nullptr);
        LineTo(dc, plot.left, plot.bottom);
        LineTo(dc, plot.right, plot.bottom);
        const int slot = (plot.right - plot.left) / static_cast<int>(chart.bars.size());
        const int gap = std::max(1, slot / 5);
        HBRUSH barBrush = CreateSolidBrush(kBarColour);
        SelectObject(dc, binFont);
        for (std::size_t i = 0; i < chart.bars.size(); ++i) {
            const ChartBar& bar = chart.bars[i];
            const int left = plot.left + static_cast<int>(i) * slot;
            const int top = plot.bottom - static_cast<int>(static_cast<std::uint64_t>(bar.count) *
                                                           static_cast<std::uint64_t>(plotHeight) / chart.axisMaximum);
            const RECT fill{left + gap / 2, top, left + slot - gap / 2, plot.bottom};
            FillRect(dc, &fill, barBrush);
            // The range under its bar, rising to the right and ending below the bar's middle.
            SIZE extent{};
            GetTextExtentPoint32W(dc, bar.label.c_str(), static_cast<int>(bar.label.size()), &extent);
            TextOutW(dc, left + slot / 2 - extent.cx / 2 - 6, plot.bottom + 4 + extent.cx * 866 / 1000,
                     bar.label.c_str(), static_cast<int>(bar.label.size()));
        }
        DeleteObject(barBrush);
        SelectObject(dc, labelFont);
        Text(dc, ChartModel::kBinAxisTitle, {plot.left, area.bottom - 24, plot.right, area.bottom - 4},
             DT_CENTER | DT_VCENTER);
        SelectObject(dc, verticalFont);
        const int middle = (plot.top + plot.bottom) / 2;
        const std::wstring valueTitle = ChartModel::kValueAxisTitle;
        TextOutW(dc, area.left + 6, middle + 20, valueTitle.c_str(), static_cast<int>(valueTitle.size()));
        SelectObject(dc, oldPen);
        DeleteObject(gridPen);
        DeleteObject(axisPen);
    }
    SelectObject(dc, oldFont);
    DeleteObject(titleFont);
    DeleteObject(labelFont);
    DeleteObject(binFont);
    DeleteObject(verticalFont);
}

}  // namespace carvisk::tool::win32ui
