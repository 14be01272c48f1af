/*
 * Opens a window that draws its chart models with GDI and owns its own C++ object. Show allocates
 * the object and passes it through CreateWindowExW; WindowProc keeps the pointer in the window's
 * user data, sends WM_PAINT to Paint and deletes the object on WM_NCDESTROY. Paint splits the
 * client area between DrawChart, once for each histogram, and DrawHistory. The charts do not
 * change after construction, so each paint is computed afresh from them and the current client
 * size.
 */
#include "tool/win32/details_window.h"

#include <algorithm>
#include <cwchar>
#include <initializer_list>
#include <string>
#include <utility>

#include "common/text.h"
#include "tool/win32/work_area.h"

namespace carvisk::tool::win32ui {

namespace {

constexpr COLORREF kBarColour = RGB(0x20, 0x9f, 0xdf);
constexpr COLORREF kAxisColour = RGB(0x60, 0x60, 0x60);
constexpr COLORREF kGridColour = RGB(0xe4, 0xe4, 0xe4);

// A negative height asks for the height of the characters rather than of the whole cell. Angles
// are in tenths of a degree, counterclockwise: 900 makes text run straight up. Escapement and
// orientation are kept equal, as GDI's default graphics mode expects. The caller must delete the
// font.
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

// Draws one line; DT_VCENTER and DT_BOTTOM take effect only together with DT_SINGLELINE.
// DT_NOPREFIX keeps an ampersand in the text from turning into an underline. The rectangle is
// taken by value because DrawTextW wants a pointer it may write to.
void Text(HDC dc, const std::wstring& text, RECT area, UINT format) {
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area, format | DT_SINGLELINE | DT_NOPREFIX);
}

}  // namespace

HWND CDetailsWindow::Show(HINSTANCE instance, HWND owner, const std::wstring& title, std::vector<ChartModel> charts,
                          std::optional<HistoryChartModel> history) {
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
    // Taken before the move below, so the width does not rest on a moved-from optional.
    const bool withHistory = history.has_value();
    auto* self = new CDetailsWindow(std::move(charts), std::move(history));
    // There is no sizing border, so the user cannot drag the window to another size.
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    // This is the client size, 1380 by 760 with the history and 820 by 760 without.
    // AdjustWindowRectEx grows it to the outer size by moving left and top below zero, which is
    // why the width is taken as right minus left.
    RECT frame{0, 0, kWidth + (withHistory ? kHistoryWidth : 0), kHeight};
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    // Inside the work area of the main window's monitor, no larger than it: the charts shrink.
    const window_layout::Box work = WorkAreaOf(owner);
    const window_layout::Box at =
        window_layout::PlaceInWorkArea(work, std::min<int>(frame.right - frame.left, work.width),
                                       std::min<int>(frame.bottom - frame.top, work.height));
    // Passing `owner` makes this an owned window: it stays above the main window and is destroyed
    // with it. The last argument carries the object to WM_NCCREATE.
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
    // Some messages can arrive before WM_NCCREATE has stored the pointer; until then `self` reads
    // as null.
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
                // WM_NCDESTROY is handled inside this call, so `self` is already deleted when it
                // returns and must not be touched afterwards.
                DestroyWindow(hwnd);
                return 0;
            }
            break;
        // This is the last message the window receives, so the object is freed here and not on
        // WM_DESTROY. The stored pointer is cleared first, and DefWindowProcW below needs only the
        // handle.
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
    // The bitmap is made compatible with the window's DC, not with `buffer`: a new memory DC holds
    // a monochrome bitmap, and the charts would lose their colours.
    HBITMAP surface = CreateCompatibleBitmap(dc, client.right, client.bottom);
    HGDIOBJ oldSurface = SelectObject(buffer, surface);
    FillRect(buffer, &client, GetSysColorBrush(COLOR_WINDOW));
    // Keeps text and the gaps of dashed pens from being filled with a background colour.
    SetBkMode(buffer, TRANSPARENT);
    // At least 1, so that an empty chart list does not divide by zero below.
    const int count = std::max<int>(1, static_cast<int>(charts_.size()));
    const int height = client.bottom / count;
    // The histograms keep their designed share of the width; the history chart takes the rest.
    const int split = history_.has_value() ? client.right * kWidth / (kWidth + kHistoryWidth) : client.right;
    for (int i = 0; i < static_cast<int>(charts_.size()); ++i) {
        const RECT area{0, i * height, split, (i + 1) * height};
        DrawChart(buffer, charts_[static_cast<std::size_t>(i)], area);
    }
    // With a client width of 1000, `split` is 1000 * 820 / 1380 = 594, and the history gets the
    // remaining 406 pixels at full height.
    if (history_.has_value()) DrawHistory(buffer, *history_, {split, 0, client.right, client.bottom});
    BitBlt(dc, 0, 0, client.right, client.bottom, buffer, 0, 0, SRCCOPY);
    // The bitmap must be out of the DC before it is deleted; GDI does not free a bitmap that is
    // still selected.
    SelectObject(buffer, oldSurface);
    DeleteObject(surface);
    DeleteDC(buffer);
    EndPaint(hwnd, &ps);
}

// Draws one histogram inside `area`, or only its title and empty text when there are no bars.
// Apart from the text colour, the DC gets its earlier state back: the old font and pen are
// selected again before the ones made here are deleted.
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
        // Both ends are included, so the zero line gets a label too. The model must supply a step
        // and a maximum above zero: a zero step would never end the loop, and the maximum is a
        // divisor even for the value 0.
        for (std::uint64_t value = 0; value <= chart.axisMaximum; value += chart.axisStep) {
            // Multiplies in 64 bits before dividing, to keep precision. With a maximum of 200 and
            // a plot 400 pixels high, the value 50 lies 50 * 400 / 200 = 100 pixels above the
            // bottom.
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
        // Whole pixels only. A plot 716 wide with 10 bars gives slots of 71, leaving 6 pixels free
        // at the right; the gap is 14, so each bar is 57 wide.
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
            // Measures the label as if it were horizontal, whatever the font's angle; the position
            // below turns that length into a slanted one.
            GetTextExtentPoint32W(dc, bar.label.c_str(), static_cast<int>(bar.label.size()), &extent);
            // The text starts at its lower left end. At 60 degrees a length cx spans cx / 2 across
            // and 0.866 cx upwards, so a label 40 long starts 26 pixels left of the bar's middle
            // and 38 below the axis, and ends 6 left of the middle and 4 below the axis.
            TextOutW(dc, left + slot / 2 - extent.cx / 2 - 6, plot.bottom + 4 + extent.cx * 866 / 1000,
                     bar.label.c_str(), static_cast<int>(bar.label.size()));
        }
        // FillRect took this brush as an argument, so it was never selected and can go at once.
        DeleteObject(barBrush);
        SelectObject(dc, labelFont);
        Text(dc, ChartModel::kBinAxisTitle, {plot.left, area.bottom - 24, plot.right, area.bottom - 4},
             DT_CENTER | DT_VCENTER);
        SelectObject(dc, verticalFont);
        const int middle = (plot.top + plot.bottom) / 2;
        const std::wstring valueTitle = ChartModel::kValueAxisTitle;
        // The font runs upwards, so the title starts 20 pixels below the middle and grows towards
        // the top. The offset is fixed, not measured from the text.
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

// Draws the history through two mappings, `x` from Unix time and `y` from percent to pixels, which
// the grid, threshold, readings and forecast share so that they line up. Later items are painted
// over earlier ones.
void CDetailsWindow::DrawHistory(HDC dc, const HistoryChartModel& chart, const RECT& area) const {
    HFONT titleFont = MakeFont(16, 0, true);
    HFONT labelFont = MakeFont(12, 0, false);
    HFONT verticalFont = MakeFont(12, 900, false);
    HGDIOBJ oldFont = SelectObject(dc, titleFont);
    SetTextColor(dc, RGB(0x20, 0x20, 0x20));
    Text(dc, chart.title, {area.left, area.top + 8, area.right, area.top + 30}, DT_CENTER | DT_VCENTER);
    const RECT plot{area.left + 70, area.top + 40, area.right - 24, area.bottom - 110};
    const double width = plot.right - plot.left;
    const double height = plot.bottom - plot.top;
    // The divisor in `x`, so the axis must end after it begins whenever a reading or a forecast is
    // drawn.
    const double span = static_cast<double>(chart.axis.end - chart.axis.first);
    // Times are not clamped: one outside the axis lands outside the plot. In a plot 466 wide, a
    // time halfway along the axis lies 233 pixels from the left.
    const auto x = [&](double unixTime) {
        return plot.left + static_cast<int>((unixTime - static_cast<double>(chart.axis.first)) / span * width);
    };
    // Values outside 0 to 100 are held at the plot's edge, so 120 is drawn at the top. In a plot
    // 610 high, 25 percent lies 152 pixels above the bottom.
    const auto y = [&](double percent) {
        return plot.bottom - static_cast<int>(std::clamp(percent, 0.0, 100.0) / 100.0 * height);
    };
    SelectObject(dc, labelFont);
    HPEN gridPen = CreatePen(PS_SOLID, 1, kGridColour);
    HGDIOBJ oldPen = SelectObject(dc, gridPen);
    for (int percent = 0; percent <= 100; percent += 25) {
        MoveToEx(dc, plot.left, y(percent), nullptr);
        LineTo(dc, plot.right, y(percent));
        Text(dc, std::to_wstring(percent), {area.left, y(percent) - 8, plot.left - 6, y(percent) + 8},
             DT_RIGHT | DT_VCENTER);
    }
    HPEN axisPen = CreatePen(PS_SOLID, 1, kAxisColour);
    SelectObject(dc, axisPen);
    MoveToEx(dc, plot.left, plot.top, nullptr);
    LineTo(dc, plot.left, plot.bottom);
    LineTo(dc, plot.right, plot.bottom);
    // Copying char by char into a wide string is right only because this format yields plain ASCII
    // digits and hyphens.
    const auto date = [](std::int64_t unixTime) {
        const std::string text = UtcText(unixTime, "%Y-%m-%d");
        return std::wstring(text.begin(), text.end());
    };
    if (chart.axis.anyReading) {
        Text(dc, date(chart.axis.first), {plot.left - 40, plot.bottom + 4, plot.left + 80, plot.bottom + 20}, DT_LEFT);
        Text(dc, date(chart.axis.end), {plot.right - 120, plot.bottom + 4, plot.right + 20, plot.bottom + 20},
             DT_RIGHT);
    }
    Text(dc, HistoryChartModel::kTimeAxisTitle, {plot.left, plot.bottom + 24, plot.right, plot.bottom + 42},
         DT_CENTER | DT_VCENTER);
    // The warning threshold, dashed red; the readings, a line with a dot at each; the forecast, dashed.
    HPEN thresholdPen = CreatePen(PS_DASH, 1, RGB(0xd6, 0x27, 0x28));
    // Pens from CreatePen show dashes only at width 1; a wider one would be drawn solid.
    SelectObject(dc, thresholdPen);
    MoveToEx(dc, plot.left, y(chart.warnPercent), nullptr);
    LineTo(dc, plot.right, y(chart.warnPercent));
    HPEN linePen = CreatePen(PS_SOLID, 2, kBarColour);
    SelectObject(dc, linePen);
    HBRUSH dotBrush = CreateSolidBrush(kBarColour);
    HGDIOBJ oldBrush = SelectObject(dc, dotBrush);
    const std::vector<HistoryPoint>& points = chart.history.points;
    // Joins the points in the order they are stored, without sorting. The first one only sets the
    // starting position, so a single reading appears as a lone dot.
    for (std::size_t i = 0; i < points.size(); ++i) {
        const int px = x(static_cast<double>(points[i].unixTime));
        const int py = y(points[i].lifeRemainingPercent);
        if (i == 0) {
            MoveToEx(dc, px, py, nullptr);
        } else {
            LineTo(dc, px, py);
        }
        // The right and bottom edges of the box are excluded, so -3 and +4 give a box of 7 pixels
        // centred on the point.
        Ellipse(dc, px - 3, py - 3, px + 4, py + 4);
        MoveToEx(dc, px, py, nullptr);
    }
    // Created even when no forecast is shown, so the cleanup list at the end holds a pen in either
    // case.
    HPEN forecastPen = CreatePen(PS_DOT, 1, kBarColour);
    if (chart.forecast.shown) {
        SelectObject(dc, forecastPen);
        MoveToEx(dc, x(chart.forecast.fromTime), y(chart.forecast.fromPercent), nullptr);
        LineTo(dc, x(chart.forecast.toTime), y(chart.forecast.toPercent));
    }
    SetTextColor(dc, RGB(0xd6, 0x27, 0x28));
    wchar_t warning[48];
    swprintf(warning, 48, L"Warning at %.1f %%", chart.warnPercent);
    Text(dc, warning, {plot.left, y(chart.warnPercent) - 18, plot.right - 4, y(chart.warnPercent) - 2},
         DT_RIGHT | DT_BOTTOM);
    SetTextColor(dc, RGB(0x20, 0x20, 0x20));
    RECT note{area.left + 12, area.bottom - 60, area.right - 12, area.bottom - 8};
    // Called directly because the Text helper forces a single line, while the note has to wrap.
    // Lines beyond the 52 pixel height are clipped.
    DrawTextW(dc, chart.note.c_str(), static_cast<int>(chart.note.size()), &note,
              DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, verticalFont);
    const std::wstring valueTitle = HistoryChartModel::kValueAxisTitle;
    TextOutW(dc, area.left + 6, (plot.top + plot.bottom) / 2 + 50, valueTitle.c_str(),
             static_cast<int>(valueTitle.size()));
    // The DC gets its old objects back first, because the pens, brush and fonts must not be
    // deleted while selected.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldFont);
    for (HGDIOBJ object : std::initializer_list<HGDIOBJ>{gridPen, axisPen, thresholdPen, linePen, forecastPen, dotBrush,
                                                         titleFont, labelFont, verticalFont}) {
        DeleteObject(object);
    }
}

}  // namespace carvisk::tool::win32ui
