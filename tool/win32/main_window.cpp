#include "tool/win32/main_window.h"

#include <windowsx.h>

#include <cmath>
#include <utility>

#include "common/error.h"
#include "tool/core/drive_detection.h"
#include "tool/core/reading_values.h"
#include "tool/core/report.h"
#include "tool/win32/resource_ids.h"

namespace carvisk::tool::win32ui {

namespace {

constexpr const wchar_t* kClassName = L"TessalyMainForm";
constexpr UINT kDetectionDoneMessage = WM_APP + 1;
constexpr UINT kReadingDoneMessage = WM_APP + 2;  // wParam: the reading's serial number

// The rows: caption, x of the caption, and the value label on that line (-1: a caption alone).
struct RowLine {
    const wchar_t* caption;
    int x;
    int value;
};
constexpr int kNumberedX = 21;
constexpr int kSubRowX = 145;
constexpr int kColonX = 266;
constexpr int kValueX = 284;
constexpr int kFirstRowY = 165;
constexpr double kRowPitch = 26.5;  // rows alternate 26 and 27 pixels apart
constexpr int kRowHeight = 24;
constexpr int kFontPixels = 15;

constexpr RowLine kRowLines[] = {
    {L"  1.    Flash Type", kNumberedX, 0},
    {L"  2.    FW Version", kNumberedX, 1},
    {L"  3.    Maker Information", kNumberedX, 2},
    {L"  4.    Endurance Life Ratio", kNumberedX, 3},
    {L"  5.    Good Block Ratio", kNumberedX, 4},
    {L"  6.    FW ECC BIT Setting", kNumberedX, 5},
    {L"  7.    Total Power Up Count", kNumberedX, 6},
    {L"  8.    Abnormal Power On Count ", kNumberedX, 7},
    {L"  9.    Erase Count:", kNumberedX, -1},
    {L"Average", kSubRowX, 8},
    {L"Maximum", kSubRowX, 9},
    {L"Total Number", kSubRowX, 10},
    {L"Erase Endurance", kSubRowX, 11},
    {L"10.    Scan Bad Block", kNumberedX, 12},
    {L"Early Bad", kSubRowX, 13},
    {L"Later Bad", kSubRowX, 14},
};

// The pictures in the order of buttonPictures_: Get-Info, Save, Detect; On, HL, Down each.
constexpr int kButtonPictureIds[] = {
    TESSALY_PICTURE_GET_INFO_ON, TESSALY_PICTURE_GET_INFO_HL, TESSALY_PICTURE_GET_INFO_DOWN,
    TESSALY_PICTURE_SAVE_ON,     TESSALY_PICTURE_SAVE_HL,     TESSALY_PICTURE_SAVE_DOWN,
    TESSALY_PICTURE_DETECT_ON,   TESSALY_PICTURE_DETECT_HL,   TESSALY_PICTURE_DETECT_DOWN,
};

constexpr COLORREF kVerdictColours[] = {RGB(0x20, 0x20, 0x20), RGB(0xb3, 0x6b, 0x00), RGB(0xc0, 0x14, 0x1c)};

int CALLBACK FoundFont(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

bool FontInstalled(const wchar_t* family) {
    LOGFONTW wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(wanted.lfFaceName, family, LF_FACESIZE);
    bool found = false;
    HDC screen = GetDC(nullptr);
    EnumFontFamiliesExW(screen, &wanted, &FoundFont, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, screen);
    return found;
}

// The window's dots per inch (Windows 10's call, looked up at run time; 96 where it is missing).
UINT WindowDpi(HWND hwnd) {
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    HMODULE user = GetModuleHandleW(L"user32.dll");
    const auto get = reinterpret_cast<GetDpiForWindowFunction>(
        reinterpret_cast<void*>(user != nullptr ? GetProcAddress(user, "GetDpiForWindow") : nullptr));
    const UINT dpi = get != nullptr ? get(hwnd) : 0;
    return dpi != 0 ? dpi : 96;
}

// The window rectangle around a client rectangle, with the frame measured at `dpi` where the system
// can (Windows 10), else at the system's own.
void AdjustFrame(RECT& rect, DWORD style, DWORD exStyle, UINT dpi) {
    using AdjustForDpiFunction = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    HMODULE user = GetModuleHandleW(L"user32.dll");
    const auto adjust = reinterpret_cast<AdjustForDpiFunction>(
        reinterpret_cast<void*>(user != nullptr ? GetProcAddress(user, "AdjustWindowRectExForDpi") : nullptr));
    if (adjust == nullptr || !adjust(&rect, style, FALSE, exStyle, dpi))
        AdjustWindowRectEx(&rect, style, FALSE, exStyle);
}

std::wstring WindowText(HWND hwnd) {
    const int length = GetWindowTextLengthW(hwnd);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), length + 1)));
    return text;
}

}  // namespace

TMainForm::TMainForm(platform::Backend& backend, std::wstring programFolder, const ToolConfig& config,
                     LibraryLoader loader, DialogService& dialogs)
    : backend_(backend),
      programFolder_(std::move(programFolder)),
      config_(config),
      loader_(std::move(loader)),
      dialogs_(dialogs) {}

TMainForm::~TMainForm() {
    if (hwnd_ != nullptr) DestroyWindow(hwnd_);
    StopThreads();
    if (font_ != nullptr) DeleteObject(font_);
    if (backdrop_ != nullptr) DeleteObject(backdrop_);
    if (driveMenu_ != nullptr) DestroyMenu(driveMenu_);
}

HWND TMainForm::Create(HINSTANCE instance, int show) {
    instance_ = instance;
    WNDCLASSEXW wc{};
    if (!GetClassInfoExW(instance, kClassName, &wc)) {
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &TMainForm::WindowProc;
        wc.hInstance = instance;
        wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
        wc.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512));      // IDI_APPLICATION
        wc.lpszClassName = kClassName;
        if (RegisterClassExW(&wc) == 0) return nullptr;
    }
    LoadPictures();
    // FormCreate, first half: the settings and the caption come before the window shows.
    ui_ = UiSettings::Load(backend_.Files(), programFolder_);
    selectedDriveIndex_ = ui_.selectedIndex;
    // Fixed size: no thick frame, no maximise box.
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    hwnd_ =
        CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, kClassName, config_.versionName.c_str(), style,
                        CW_USEDEFAULT, CW_USEDEFAULT, kClientWidth, kClientHeight, nullptr, nullptr, instance, this);
    if (hwnd_ == nullptr) return nullptr;
    dpi_ = WindowDpi(hwnd_);
    driveMenu_ = CreatePopupMenu();
    BuildControls();
    Layout();
    // Centred on the work area of the monitor it opens on.
    RECT frame;
    GetWindowRect(hwnd_, &frame);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& work = monitor.rcWork;
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    SetWindowPos(hwnd_, nullptr, work.left + (work.right - work.left - width) / 2,
                 work.top + (work.bottom - work.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ClearResults();
    ShowWindow(hwnd_, show);
    UpdateWindow(hwnd_);
    RefreshBtnClick();
    return hwnd_;
}

void TMainForm::LoadPictures() {
    background_.Load(instance_, TESSALY_PICTURE_BACKGROUND);
    logo_.Load(instance_, TESSALY_PICTURE_LOGO);
    for (std::size_t i = 0; i < buttonPictures_.size(); ++i) buttonPictures_[i].Load(instance_, kButtonPictureIds[i]);
}

HWND TMainForm::AddControl(const wchar_t* windowClass, const wchar_t* text, DWORD style, int id, int x, int y,
                           int width, int height) {
    HWND control = CreateWindowExW(0, windowClass, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, hwnd_,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
    placed_.push_back({control, {x, y, x + width, y + height}});
    return control;
}

void TMainForm::BuildControls() {
    AddControl(L"BUTTON", L" Drive ", BS_GROUPBOX | WS_CLIPSIBLINGS, kDeviceGroupBoxId, 20, 78, 430, 62);
    // Drawn here: a push button with the caption on the left and the drop-down arrow on the right.
    driveButton_ = AddControl(L"BUTTON", L"", BS_OWNERDRAW | WS_TABSTOP, kDriveButtonId, 32, 102, 406, 28);

    // Get-Info and Detect show their highlight again on release; Save its normal picture.
    const auto pictures = [this](int first, bool releaseShowsHover) {
        ImageButtonPictures p;
        p.normal = &buttonPictures_[static_cast<std::size_t>(first)];
        p.hover = &buttonPictures_[static_cast<std::size_t>(first) + 1];
        p.down = &buttonPictures_[static_cast<std::size_t>(first) + 2];
        p.released = releaseShowsHover ? p.hover : p.normal;
        return p;
    };
    const auto placeButton = [this](CImageButton& button, int id, const ImageButtonPictures& p, int x, int y) {
        HWND control = button.Create(hwnd_, id, p, instance_);
        placed_.push_back({control, {x, y, x + p.normal->Width(), y + p.normal->Height()}});
    };
    placeButton(detectButton_, kDetectButtonId, pictures(6, true), 478, 88);

    int line = 0;
    for (const RowLine& row : kRowLines) {
        const int y = kFirstRowY + static_cast<int>(std::lround(line * kRowPitch));
        AddControl(L"STATIC", row.caption, SS_OWNERDRAW, 0, row.x, y, kColonX - row.x - 4, kRowHeight);
        if (row.value >= 0) {
            AddControl(L"STATIC", L":", SS_OWNERDRAW, 0, kColonX, y, 10, kRowHeight);
            values_[static_cast<std::size_t>(row.value)] =
                AddControl(L"STATIC", L"", SS_OWNERDRAW, kValueLabelId + row.value, kValueX, y,
                           kClientWidth - kValueX - 20, kRowHeight);
        }
        ++line;
    }
    placeButton(getInfoButton_, kGetInfoButtonId, pictures(0, true), 140, 626);
    placeButton(saveButton_, kSaveButtonId, pictures(3, false), 360, 626);
}

void TMainForm::MakeFont() {
    if (font_ != nullptr) DeleteObject(font_);
    LOGFONTW font{};
    // Dubai where installed; else a face narrow enough for the longest caption in its 240 pixels.
    const wchar_t* face = nullptr;
    for (const wchar_t* candidate : {L"Dubai", L"Segoe UI", L"DejaVu Sans Condensed", L"Arial Narrow"}) {
        if (FontInstalled(candidate)) {
            face = candidate;
            break;
        }
    }
    if (face != nullptr) {
        lstrcpynW(font.lfFaceName, face, LF_FACESIZE);
        font.lfCharSet = DEFAULT_CHARSET;
    } else {
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof metrics;
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
        font = metrics.lfMessageFont;
    }
    font.lfHeight = -Scale(kFontPixels);
    font.lfWidth = 0;
    font.lfQuality = CLEARTYPE_QUALITY;
    font_ = CreateFontIndirectW(&font);
}

void TMainForm::Layout() {
    MakeFont();
    RECT frame{0, 0, Scale(kClientWidth), Scale(kClientHeight)};
    AdjustFrame(frame, static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE)),
                static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE)), dpi_);
    SetWindowPos(hwnd_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    for (const Placed& p : placed_) {
        SetWindowPos(p.hwnd, nullptr, Scale(p.at.left), Scale(p.at.top), Scale(p.at.right - p.at.left),
                     Scale(p.at.bottom - p.at.top), SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageW(p.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    }
    MakeBackdrop();
    InvalidateRect(hwnd_, nullptr, TRUE);
}

void TMainForm::MakeBackdrop() {
    if (backdrop_ != nullptr) DeleteObject(backdrop_);
    const int width = Scale(kClientWidth);
    const int height = Scale(kClientHeight);
    HDC screen = GetDC(hwnd_);
    backdrop_ = CreateCompatibleBitmap(screen, width, height);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(dc, backdrop_);
    RECT all{0, 0, width, height};
    FillRect(dc, &all, GetSysColorBrush(COLOR_3DFACE));
    background_.Draw(dc, 0, 0, width, height);
    if (!logo_.Empty()) logo_.Draw(dc, Scale(20), Scale(14), Scale(logo_.Width()), Scale(logo_.Height()));
    RECT splitLine{Scale(20), Scale(152), Scale(660), Scale(152) + std::max(1, Scale(1))};
    HBRUSH silver = CreateSolidBrush(RGB(0xc0, 0xc0, 0xc0));
    FillRect(dc, &splitLine, silver);
    DeleteObject(silver);
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(hwnd_, screen);
}

void TMainForm::Paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd_, &ps);
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, backdrop_);
    BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left, ps.rcPaint.bottom - ps.rcPaint.top,
           source, ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
    SelectObject(source, old);
    DeleteDC(source);
    EndPaint(hwnd_, &ps);
}

void TMainForm::PaintBackground(HDC dc, HWND child) {
    RECT at;
    GetWindowRect(child, &at);
    MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&at), 2);
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, backdrop_);
    BitBlt(dc, 0, 0, at.right - at.left, at.bottom - at.top, source, at.left, at.top, SRCCOPY);
    SelectObject(source, old);
    DeleteDC(source);
}

void TMainForm::DrawLabel(const DRAWITEMSTRUCT& item) {
    const RECT& r = item.rcItem;
    // Drawn off screen, then copied: a changing value never flickers.
    HDC buffer = CreateCompatibleDC(item.hDC);
    HBITMAP surface = CreateCompatibleBitmap(item.hDC, r.right - r.left, r.bottom - r.top);
    HGDIOBJ oldSurface = SelectObject(buffer, surface);
    PaintBackground(buffer, item.hwndItem);
    HGDIOBJ oldFont = SelectObject(buffer, font_);
    SetBkMode(buffer, TRANSPARENT);
    const bool endurance = item.hwndItem == values_[static_cast<int>(ResultRow::EnduranceLifeRatio)];
    SetTextColor(buffer, kVerdictColours[endurance ? static_cast<int>(verdict_) : 0]);
    const std::wstring text = WindowText(item.hwndItem);
    RECT inside{0, 0, r.right - r.left, r.bottom - r.top};
    DrawTextW(buffer, text.c_str(), static_cast<int>(text.size()), &inside,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    BitBlt(item.hDC, r.left, r.top, r.right - r.left, r.bottom - r.top, buffer, 0, 0, SRCCOPY);
    SelectObject(buffer, oldFont);
    SelectObject(buffer, oldSurface);
    DeleteObject(surface);
    DeleteDC(buffer);
}

void TMainForm::DrawDriveButton(const DRAWITEMSTRUCT& item) {
    RECT face = item.rcItem;
    const bool pushed = (item.itemState & ODS_SELECTED) != 0;
    DrawFrameControl(item.hDC, &face, DFC_BUTTON, DFCS_BUTTONPUSH | (pushed ? DFCS_PUSHED : 0));
    HGDIOBJ oldFont = SelectObject(item.hDC, font_);
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, GetSysColor(COLOR_BTNTEXT));
    const int arrowWidth = Scale(9);
    const int margin = Scale(8);
    RECT text{face.left + margin, face.top, face.right - margin - arrowWidth - margin, face.bottom};
    const std::wstring caption = WindowText(item.hwndItem);
    DrawTextW(item.hDC, caption.c_str(), static_cast<int>(caption.size()), &text,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    // The arrow: a small triangle pointing down, centred on the right end.
    const int midY = (face.top + face.bottom) / 2;
    const int left = face.right - margin - arrowWidth;
    const POINT arrow[] = {
        {left, midY - Scale(2)}, {left + arrowWidth, midY - Scale(2)}, {left + arrowWidth / 2, midY + Scale(3)}};
    HBRUSH ink = CreateSolidBrush(GetSysColor(COLOR_BTNTEXT));
    HGDIOBJ oldBrush = SelectObject(item.hDC, ink);
    HGDIOBJ oldPen = SelectObject(item.hDC, GetStockObject(NULL_PEN));
    Polygon(item.hDC, arrow, 3);
    SelectObject(item.hDC, oldPen);
    SelectObject(item.hDC, oldBrush);
    DeleteObject(ink);
    if ((item.itemState & ODS_FOCUS) != 0) {
        RECT focus = face;
        InflateRect(&focus, -Scale(3), -Scale(3));
        DrawFocusRect(item.hDC, &focus);
    }
    SelectObject(item.hDC, oldFont);
}

LRESULT CALLBACK TMainForm::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<TMainForm*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<TMainForm*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
    return self->OnMessage(message, wParam, lParam);
}

LRESULT TMainForm::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case kDriveMessage:
            // The caption lives only during this call: AddDriveMessage copies it.
            AddDriveMessage(reinterpret_cast<const wchar_t*>(lParam), wParam != 0);
            return 0;
        case kDetectionDoneMessage:
            OnDetectionFinished();
            return 0;
        case kReadingDoneMessage:
            OnReadingFinished(static_cast<unsigned>(wParam));
            return 0;
        case kQueryBusyMessage:
            return (detectionPending_ ? kBusyDetecting : 0) | (ReadingRunning() ? kBusyReading : 0);
        case kQueryDriveMenuMessage:
            return reinterpret_cast<LRESULT>(driveMenu_);
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            if (id == kDetectButtonId) {
                RefreshBtnClick();
            } else if (id == kGetInfoButtonId) {
                GetSmartInfoBtnClick();
            } else if (id == kSaveButtonId) {
                SaveSmartInfoBtnClick();
            } else if (id == kDriveButtonId) {
                DropDownDriveMenu();
            } else if (id >= kDriveMenuCommand && id < kDriveMenuCommand + kMaxDriveItems) {
                SelectDrive(id - kDriveMenuCommand);
            }
            return 0;
        }
        case kPaintBackgroundMessage:
            PaintBackground(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
            return 0;
        case WM_DRAWITEM: {
            const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (item.CtlType == ODT_BUTTON) {
                DrawDriveButton(item);
            } else {
                DrawLabel(item);
            }
            return TRUE;
        }
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN: {
            // The group box and the drive button sit on the background picture.
            HDC dc = reinterpret_cast<HDC>(wParam);
            SetBkMode(dc, TRANSPARENT);
            return reinterpret_cast<LRESULT>(GetStockObject(HOLLOW_BRUSH));
        }
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
            Paint();
            return 0;
        case WM_DPICHANGED: {
            dpi_ = HIWORD(wParam);
            const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
            Layout();
            return 0;
        }
        case WM_CLOSE:
            // FormDestroy: the threads end before the window goes.
            StopThreads();
            DestroyWindow(hwnd_);
            return 0;
        case WM_DESTROY:
            StopThreads();
            SaveSettings();
            PostQuitMessage(0);
            return 0;
        case WM_NCDESTROY:
            SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
            hwnd_ = nullptr;
            return 0;
        default:
            return DefWindowProcW(hwnd_, message, wParam, lParam);
    }
}

bool TMainForm::ReadingRunning() const { return lastReading_ != nullptr && !readingCompleted_; }

void TMainForm::RefreshBtnClick() {
    // Detection is unavailable while a reading runs, and a detection under way is not restarted.
    if (ReadingRunning() || detectionPending_ || stopped_) return;
    if (detectThread_.joinable()) detectThread_.join();
    SetWindowTextW(driveButton_, L"");
    while (GetMenuItemCount(driveMenu_) > 0) DeleteMenu(driveMenu_, 0, MF_BYPOSITION);
    driveNames_.clear();
    driveRecords_.clear();
    preferredDriveIndex_ = -1;
    detectionPending_ = true;
    detectThreadEnded_ = false;
    HWND window = hwnd_;
    detectThread_ = std::thread([this, window] {
        // The lists belong to this thread until its completion message has been handled.
        try {
            CDriveDetection detection(backend_.Volumes(), kDriveRemovable);
            detection.Execute(driveNames_, driveRecords_, [window](const std::wstring& caption, bool preferred) {
                SendMessageW(window, kDriveMessage, preferred ? 1 : 0, reinterpret_cast<LPARAM>(caption.c_str()));
            });
        } catch (...) {
            // A drive list the system cannot give leaves the menu empty: "No Device".
        }
        detectThreadEnded_ = true;
        PostMessageW(window, kDetectionDoneMessage, 0, 0);
    });
}

void TMainForm::AddDriveMessage(const wchar_t* caption, bool preferred) {
    const int index = GetMenuItemCount(driveMenu_);
    if (caption == nullptr || index >= kMaxDriveItems) return;
    std::wstring text(caption);
    MENUITEMINFOW item{};
    item.cbSize = sizeof item;
    item.fMask = MIIM_FTYPE | MIIM_STRING | MIIM_ID | MIIM_STATE;
    item.fType = MFT_STRING | MFT_RADIOCHECK;
    item.fState = MFS_UNCHECKED;
    item.wID = static_cast<UINT>(kDriveMenuCommand + index);
    item.dwTypeData = text.data();
    InsertMenuItemW(driveMenu_, static_cast<UINT>(index), TRUE, &item);
    if (preferred) preferredDriveIndex_ = index;
}

void TMainForm::OnDetectionFinished() {
    if (stopped_ || !detectionPending_) return;
    if (detectThread_.joinable()) detectThread_.join();
    detectionPending_ = false;
    const int count = GetMenuItemCount(driveMenu_);
    if (count <= 0) {
        SetWindowTextW(driveButton_, drive_selection::kNoDevice);
    } else {
        const int index = drive_selection::AfterDetection(selectedDriveIndex_, preferredDriveIndex_, count);
        if (index >= 0) SelectDrive(index);
    }
    if (readingAskedDuringDetection_) {
        readingAskedDuringDetection_ = false;
        GetSmartInfoBtnClick();
    }
}

void TMainForm::DropDownDriveMenu() {
    RECT button;
    GetWindowRect(driveButton_, &button);
    const UINT command =
        static_cast<UINT>(TrackPopupMenu(driveMenu_, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD | TPM_NONOTIFY,
                                         button.left, button.bottom, 0, hwnd_, nullptr));
    if (command >= kDriveMenuCommand && command < kDriveMenuCommand + kMaxDriveItems) {
        SelectDrive(static_cast<int>(command) - kDriveMenuCommand);
    }
}

void TMainForm::SelectDrive(int index) {
    const int count = GetMenuItemCount(driveMenu_);
    if (index < 0 || index >= count) return;
    selectedDriveIndex_ = index;
    CheckMenuRadioItem(driveMenu_, 0, static_cast<UINT>(count - 1), static_cast<UINT>(index), MF_BYPOSITION);
    wchar_t caption[256] = {};
    GetMenuStringW(driveMenu_, static_cast<UINT>(index), caption, 256, MF_BYPOSITION);
    SetWindowTextW(driveButton_, drive_selection::ButtonCaption(caption).c_str());
}

void TMainForm::GetSmartInfoBtnClick() {
    if (stopped_) return;
    // The drive list belongs to a running detection: read once it has completed.
    if (detectionPending_) {
        readingAskedDuringDetection_ = true;
        return;
    }
    // A reading under way is waited for; its completion shows before the new one starts.
    CompletePendingReading();
    lastReading_.reset();
    ClearResults();
    if (driveNames_.empty()) {
        ShowErrorDialog(dialog_texts::kNoDriveCode, dialog_texts::kNoDrives);
        return;
    }
    if (selectedDriveIndex_ < 0 || selectedDriveIndex_ >= static_cast<int>(driveRecords_.size())) {
        ShowErrorDialog(dialog_texts::kNoDriveCode, dialog_texts::kNoDriveSelected);
        return;
    }
    lastReading_ = std::make_unique<CSmartThread>(driveRecords_[static_cast<std::size_t>(selectedDriveIndex_)],
                                                  config_.FuncSel(), loader_);
    const unsigned serial = ++readingSerial_;
    readingCompleted_ = false;
    EnableWindow(detectButton_.Handle(), FALSE);
    HWND window = hwnd_;
    lastReading_->Start([window, serial] { PostMessageW(window, kReadingDoneMessage, serial, 0); });
}

void TMainForm::CompletePendingReading() {
    if (lastReading_ == nullptr || readingCompleted_) return;
    lastReading_->Wait();
    OnReadingFinished(readingSerial_);
}

void TMainForm::OnReadingFinished(unsigned serial) {
    // A completion that was already delivered by a wait, or that belongs to an older reading.
    if (serial != readingSerial_ || readingCompleted_ || lastReading_ == nullptr) return;
    lastReading_->Wait();
    readingCompleted_ = true;
    EnableWindow(detectButton_.Handle(), TRUE);
    SelectDrive(selectedDriveIndex_);
    const CSmartThread& reading = *lastReading_;
    if (!reading.Succeeded()) {
        ClearResults();
        if (!stopped_) ShowErrorDialog(reading.LastError().Code(), reading.LastError().Message());
        return;
    }
    hasReading_ = true;
    FillResults(reading);
    if (config_.rawDataEnabled) {
        try {
            WriteRawCacheFile(backend_.Files(), programFolder_);
        } catch (const CError& error) {
            // The results stay shown; the user learns that the cache file is missing.
            if (!stopped_) ShowErrorDialog(error.Code(), error.Message());
        }
    }
}

void TMainForm::ClearResults() {
    shown_ = ResultTexts();
    hasReading_ = false;
    verdict_ = HealthVerdict::Good;
    for (HWND label : values_) SetWindowTextW(label, L"");
}

void TMainForm::FillResults(const CSmartThread& reading) {
    shown_ = MakeResultTexts(ResultValuesOf(reading));
    verdict_ = VerdictOf(EnduranceLifeRatio(reading.LifeMonitor()), ui_.health);
    for (std::size_t i = 0; i < values_.size(); ++i) SetWindowTextW(values_[i], shown_[i].c_str());
}

void TMainForm::ShowErrorDialog(std::int32_t code, const std::wstring& message) {
    dialogs_.ShowError(ErrorDialogText(code, message));
}

std::wstring TMainForm::Caption() const { return hwnd_ != nullptr ? WindowText(hwnd_) : config_.versionName; }

void TMainForm::SaveSmartInfoBtnClick() {
    if (lastReading_ == nullptr) {
        dialogs_.ShowInformation(dialog_texts::kNotLoaded);
        return;
    }
    // The report reads the reading's record, which is only complete once the reading has ended.
    CompletePendingReading();
    if (lastReading_ == nullptr) return;
    const std::optional<std::wstring> chosen = dialogs_.AskSaveFileName(
        dialog_texts::kSaveTitle, programFolder_, ProposedReportFileName(platform::CurrentLocalTime()));
    if (!chosen) {
        dialogs_.ShowInformation(dialog_texts::kNotSaved);
        return;
    }
    const std::wstring path = WithReportExtension(*chosen);
    ReportContent content;
    content.appName = Caption();
    content.time = platform::CurrentLocalTime();
    content.reading = lastReading_.get();
    content.shownResults = hasReading_ ? &shown_ : nullptr;
    try {
        WriteReportFile(backend_.Files(), path, ReportText(content));
    } catch (const CError& error) {
        ShowErrorDialog(error.Code(), error.Message());
        return;
    }
    dialogs_.ShowInformation(dialog_texts::kSaveDone);
}

void TMainForm::WaitForDetection() {
    if (!detectThread_.joinable()) return;
    // The detection thread may be inside SendMessageW to this window: keep handling sent messages
    // while waiting, or both threads would wait for each other.
    while (!detectThreadEnded_) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_SENDMESSAGE);
        MSG ignored;
        PeekMessageW(&ignored, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    detectThread_.join();
}

void TMainForm::StopThreads() {
    if (stopped_) return;
    stopped_ = true;
    if (lastReading_ != nullptr) lastReading_->Wait();
    WaitForDetection();
    detectionPending_ = false;
}

void TMainForm::SaveSettings() {
    try {
        ui_.selectedIndex = selectedDriveIndex_;
        ui_.Save(backend_.Files(), programFolder_);
    } catch (const CError&) {
        // A settings file that cannot be written costs the selection, nothing else.
    }
}

}  // namespace carvisk::tool::win32ui
