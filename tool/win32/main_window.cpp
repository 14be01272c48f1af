/*
 * Runs the program's fixed-size main window between Windows and the controller. Window messages
 * become controller calls, and the controller answers through the setters, which fill the
 * captions, the drive menu, the result rows and the verdict. Calls handed to Post wait in a locked
 * queue until a posted message makes the window procedure run them. Positions are kept in 96-dpi
 * units and scaled afresh on each layout, which also rebuilds the font and the backdrop bitmap
 * that the window and its labels paint from. Create depends on its order: pictures, window, dpi,
 * choice of layout, menu, controls, and then the controller's start.
 */
#include "tool/win32/main_window.h"

#include <windowsx.h>

#include <algorithm>
#include <utility>

#include "tool/core/tool_folders.h"
#include "tool/win32/details_window.h"
#include "tool/win32/window_picture.h"
#include "tool/win32/work_area.h"

namespace carvisk::tool::win32ui {

namespace {

namespace layout = window_layout;

constexpr const wchar_t* kMainClassName = L"TessalyMainForm";
constexpr UINT kRunPostedMessage = WM_APP + 1;  // the controller's queued calls wait in posted_

// Called only when the enumeration finds a face, so being called at all is the answer. Returning 0
// stops the enumeration at that first match.
int CALLBACK FoundFont(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

// DEFAULT_CHARSET together with a face name asks for that family in whatever character sets it
// has. A missing family makes no callback and leaves the result false. The copy cuts names longer
// than 31 characters to fit LF_FACESIZE with its terminator.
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
    // A missing function and a failed call both give 0, so one test below covers the two cases.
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

// The buffer has one character more than the reported length, for the terminator. The final resize
// keeps just the characters really copied, so an empty caption gives a buffer of one and then an
// empty string.
std::wstring WindowText(HWND hwnd) {
    const int length = GetWindowTextLengthW(hwnd);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), length + 1)));
    return text;
}

}  // namespace

// The controller receives this object as its view before any window exists, so Post must work with
// a null hwnd_: it then queues the call without posting a message.
TMainForm::TMainForm(platform::Backend& backend, const std::wstring& programFolder, const ToolConfig& config,
                     LibraryLoader loader, DialogService& dialogs)
    : dialogs_(dialogs),
      workers_([this](std::function<void()> call) { Post(std::move(call)); }),
      controller_(std::make_unique<CMainController>(
          ControllerSetup{backend, config, SystemToolFolders(programFolder), std::move(loader)}, *this, dialogs,
          workers_)) {}

// DestroyWindow runs the WM_DESTROY and WM_NCDESTROY handlers before it returns, so the controller
// is closed there and hwnd_ becomes null. Close is called again here, which also covers a form
// whose window was never created; it has to tolerate repeated calls. The popup menu belongs to no
// window and must be destroyed by hand.
TMainForm::~TMainForm() {
    if (hwnd_ != nullptr) DestroyWindow(hwnd_);
    controller_->Close();
    if (font_ != nullptr) DeleteObject(font_);
    if (backdrop_ != nullptr) DeleteObject(backdrop_);
    if (driveMenu_ != nullptr) DestroyMenu(driveMenu_);
}

// The lock covers the queue, as calls may come from worker threads. Posting the message does not
// wait for the window's thread, so holding the lock across it cannot stall on the handler.
void TMainForm::Post(std::function<void()> call) {
    std::lock_guard lock(postedMutex_);
    posted_.push_back(std::move(call));
    if (hwnd_ != nullptr) PostMessageW(hwnd_, kRunPostedMessage, 0, 0);
}

// Empties the whole queue on each message: after three quick posts the first message may run all
// three calls, and the other two find nothing. A call is removed before it runs, so a nested
// message loop inside it, such as a message box, cannot run it a second time.
void TMainForm::RunPosted() {
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard lock(postedMutex_);
            if (posted_.empty()) return;
            call = std::move(posted_.front());
            posted_.pop_front();
        }
        // Runs outside the lock, so the call may itself use Post and other threads are not held up
        // while it works.
        call();
    }
}

// The details wish is remembered here and used up by the next ReadingCompleted, whether or not the
// details then open.
void TMainForm::ReadAfterFirstDetection(int drive, bool details) {
    controller_->ReadAfterDetection(drive);
    detailsAfterReading_ = details;
}

HWND TMainForm::Create(HINSTANCE instance, int show) {
    instance_ = instance;
    WNDCLASSEXW wc{};
    // The class is registered once per process; a later form finds it and goes straight on.
    if (!GetClassInfoExW(instance, kMainClassName, &wc)) {
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &TMainForm::WindowProc;
        wc.hInstance = instance;
        wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
        wc.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512));      // IDI_APPLICATION
        wc.lpszClassName = kMainClassName;
        if (RegisterClassExW(&wc) == 0) return nullptr;
    }
    // Has to come before BuildControls, which takes the size of each image button from its normal
    // picture.
    LoadPictures();
    // Fixed size: no thick frame, no maximise box.
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    // The `this` at the end reaches WindowProc in WM_NCCREATE, so messages sent during this call
    // already find the object. The size is provisional: the dpi is known only once the window is
    // on a monitor, and Layout sets the final size.
    hwnd_ =
        CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, kMainClassName, L"", style, CW_USEDEFAULT,
                        CW_USEDEFAULT, layout::kClientWidth, layout_->clientHeight, nullptr, nullptr, instance, this);
    if (hwnd_ == nullptr) return nullptr;
    dpi_ = WindowDpi(hwnd_);
    {
        RECT frame{0, 0, Scale(layout::kClientWidth), Scale(layout_->clientHeight)};
        AdjustFrame(frame, style, WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, dpi_);
        // What the caption and borders add to the client height, in real pixels at the window's
        // dpi.
        const int frameHeight = (frame.bottom - frame.top) - Scale(layout_->clientHeight);
        // The layouts are drawn at 96 dpi: the work area is measured in the same pixels.
        const int workHeight = MulDiv(WorkAreaOf(hwnd_).height, 96, static_cast<int>(dpi_));
        // Both heights are converted back to 96-dpi pixels: at 144 dpi a work area 1560 high
        // counts as 1040 and a frame of 48 as 32. The choice must be made before BuildControls,
        // which takes row positions and boxes from layout_.
        layout_ = &layout::LayoutForWorkArea(workHeight, MulDiv(frameHeight, 96, static_cast<int>(dpi_)));
    }
    // Created before the controller starts, because SetDriveMenu fills this menu and does not
    // create it.
    driveMenu_ = CreatePopupMenu();
    BuildControls();
    Layout();
    // Inside the work area of the monitor it opens on: centred where it fits, else against its top.
    RECT frame;
    // Measured after Layout, when the size is final; the move below changes only the position.
    GetWindowRect(hwnd_, &frame);
    const layout::Box at =
        layout::PlaceInWorkArea(WorkAreaOf(hwnd_), frame.right - frame.left, frame.bottom - frame.top);
    SetWindowPos(hwnd_, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // FormCreate: the settings, the cleared rows and the caption come before the window shows.
    controller_->Start();
    ShowWindow(hwnd_, show);
    UpdateWindow(hwnd_);
    return hwnd_;
}

// The index here is also the numeric value of layout::Picture, which the other methods use to look
// a picture up. The names and the enumeration must therefore keep the same order.
void TMainForm::LoadPictures() {
    for (std::size_t i = 0; i < pictures_.size(); ++i) pictures_[i].Load(instance_, layout::kPictureNames[i]);
}

// Creates the child with no size and records its box as left, top, right and bottom in 96-dpi
// units; Layout gives it its real place. A child window takes its id through the menu parameter.
HWND TMainForm::AddControl(const wchar_t* windowClass, const wchar_t* text, DWORD style, int id,
                           const layout::Box& box) {
    HWND control = CreateWindowExW(0, windowClass, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, hwnd_,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
    placed_.push_back({control, {box.x, box.y, box.x + box.width, box.y + box.height}});
    return control;
}

// Tab moves through the controls in the order they are created, so the order of the calls here
// matters to keyboard users.
void TMainForm::BuildControls() {
    // WS_CLIPSIBLINGS keeps the group box from painting over the controls that overlap it.
    AddControl(L"BUTTON", layout::kDriveGroupCaption, BS_GROUPBOX | WS_CLIPSIBLINGS, kDeviceGroupBoxId,
               layout::kDriveGroup);
    // Drawn here: a push button with the caption on the left and the drop-down arrow on the right.
    driveButton_ = AddControl(L"BUTTON", L"", BS_OWNERDRAW | WS_TABSTOP, kDriveButtonId, layout::kDriveButton);

    constexpr int kImageButtonIds[] = {kDetectButtonId, kGetInfoButtonId, kSaveButtonId};
    // One index picks the id, the layout entry and the button object, so the three arrays must
    // agree in order. The buttons keep pointers into pictures_, whose elements must stay where
    // they are.
    const auto placeButton = [this, &kImageButtonIds](std::size_t i) {
        const layout::ImageButtonLayout& at = layout_->imageButtons[i];
        const auto picture = [this](layout::Picture p) { return &pictures_[static_cast<std::size_t>(p)]; };
        const ImageButtonPictures p{picture(at.normal), picture(at.hover), picture(at.down), picture(at.released)};
        HWND control = imageButtons_[i].Create(hwnd_, kImageButtonIds[i], p, instance_);
        // The picture's own pixels count as 96-dpi units: a 120 by 40 picture at (10, 20) is
        // recorded as 10, 20, 130, 60.
        placed_.push_back({control, {at.x, at.y, at.x + p.normal->Width(), at.y + p.normal->Height()}});
    };
    placeButton(0);

    for (int line = 0; line < layout::kRowLineCount; ++line) {
        const layout::RowLine& row = layout::kRowLines[line];
        const int y = layout_->RowY(line);
        const int height = layout_->rowHeight;
        AddControl(L"STATIC", row.caption, SS_OWNERDRAW, 0, {row.x, y, layout::CaptionWidth(row), height});
        // A negative value index marks a line with a caption alone: it gets no colon and no value
        // label.
        if (row.value < 0) continue;
        AddControl(L"STATIC", L":", SS_OWNERDRAW, 0, {layout::kColonX, y, 10, height});
        // The value index, not the line number, decides the slot. A row with value 2 fills
        // values_[2], has the id kValueLabelId + 2 and later shows texts[2] from SetRows.
        values_[static_cast<std::size_t>(row.value)] = AddControl(
            L"STATIC", L"", SS_OWNERDRAW, kValueLabelId + row.value, {layout::kValueX, y, layout::kValueWidth, height});
    }
    verdict_ = AddControl(L"STATIC", L"", SS_OWNERDRAW, kVerdictLabelId, layout_->verdict);
    placeButton(1);
    placeButton(2);
    // Starts disabled and stays so until the controller calls EnableDetails.
    detailsButton_ = AddControl(L"BUTTON", layout::kDetailsButtonCaption, BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED,
                                kDetailsButtonId, layout_->detailsButton);
}

// Replaces font_ for the current dpi. The controls still hold the old handle afterwards, so a
// caller must send them the new one, as Layout does with WM_SETFONT.
void TMainForm::MakeFont() {
    if (font_ != nullptr) DeleteObject(font_);
    LOGFONTW font{};
    // The first installed face of the layout's list, else the message font.
    const wchar_t* face = nullptr;
    for (const wchar_t* candidate : layout::kFontFamilies) {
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
    // A negative height asks for the height of the characters themselves, without the internal
    // leading. It also replaces the message font's own height, so both branches give the same
    // size.
    font.lfHeight = -Scale(layout::kFontPixels);
    // Zero lets Windows choose the width that suits the height, in place of any width taken from
    // the message font.
    font.lfWidth = 0;
    font.lfQuality = CLEARTYPE_QUALITY;
    font_ = CreateFontIndirectW(&font);
}

// Applies dpi_ and layout_ to the window and its children, in Create and after each dpi change. It
// always starts from the unscaled boxes in placed_, so rounding does not build up over several
// changes. The font is made first because the loop hands it to each control.
void TMainForm::Layout() {
    MakeFont();
    RECT frame{0, 0, Scale(layout::kClientWidth), Scale(layout_->clientHeight)};
    AdjustFrame(frame, static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE)),
                static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE)), dpi_);
    SetWindowPos(hwnd_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    for (const Placed& p : placed_) {
        // The width is scaled on its own and not as the difference of two scaled edges, so
        // controls of equal width stay equal wherever they stand.
        SetWindowPos(p.hwnd, nullptr, Scale(p.at.left), Scale(p.at.top), Scale(p.at.right - p.at.left),
                     Scale(p.at.bottom - p.at.top), SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageW(p.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    }
    MakeBackdrop();
    InvalidateRect(hwnd_, nullptr, TRUE);
}

// Composes everything behind the controls in one bitmap of the client area's size, in client
// coordinates. It must be rebuilt whenever the scale changes, since Paint and PaintBackground copy
// from it without stretching.
void TMainForm::MakeBackdrop() {
    if (backdrop_ != nullptr) DeleteObject(backdrop_);
    const int width = Scale(layout::kClientWidth);
    const int height = Scale(layout_->clientHeight);
    HDC screen = GetDC(hwnd_);
    // Made compatible with the window's DC: a new memory DC holds a monochrome bitmap, and one
    // made to match it would lose the colours.
    backdrop_ = CreateCompatibleBitmap(screen, width, height);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(dc, backdrop_);
    RECT all{0, 0, width, height};
    // The plain face colour goes down first and remains wherever the background picture leaves
    // pixels uncovered.
    FillRect(dc, &all, GetSysColorBrush(COLOR_3DFACE));
    pictures_[static_cast<std::size_t>(layout::Picture::Background)].Draw(dc, 0, 0, width, height);
    const CPngPicture& logo = pictures_[static_cast<std::size_t>(layout::Picture::Logo)];
    if (!logo.Empty()) {
        logo.Draw(dc, Scale(layout::kLogo.x), Scale(layout::kLogo.y), Scale(logo.Width()), Scale(logo.Height()));
    }
    const layout::Box& line = layout::kSplitLine;
    // The line keeps at least one pixel of height, even if its scaled height is 0.
    RECT splitLine{Scale(line.x), Scale(line.y), Scale(line.x + line.width),
                   Scale(line.y) + std::max(1, Scale(line.height))};
    HBRUSH silver = CreateSolidBrush(RGB(0xc0, 0xc0, 0xc0));
    FillRect(dc, &splitLine, silver);
    DeleteObject(silver);
    // A bitmap can be selected into only one DC at a time, so it is released here for the painting
    // methods to select.
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(hwnd_, screen);
}

// Copies only the part that needs repainting. Source and target use the same coordinates because
// the backdrop matches the client area.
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

// Serves the labels and the image buttons. The child's screen rectangle is mapped to client
// coordinates, two points making the whole RECT, and that piece is copied to the DC's origin: a
// child at (40, 60) gets the backdrop from (40, 60) onwards at its own (0, 0).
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
    // Only the endurance value and the verdict follow a band of their own; captions, colons and
    // the other values use the colour of Good.
    const bool endurance = item.hwndItem == values_[static_cast<int>(ResultRow::EnduranceLifeRatio)];
    const bool verdict = item.hwndItem == verdict_;
    const layout::Rgb colour = layout::EnduranceColour(endurance ? band_
                                                       : verdict ? verdictBand_
                                                                 : EnduranceBand::Good);
    SetTextColor(buffer, RGB(colour.red, colour.green, colour.blue));
    const std::wstring text = WindowText(item.hwndItem);
    RECT inside{0, 0, r.right - r.left, r.bottom - r.top};
    // DT_NOPREFIX shows an ampersand as it is, and text too long for the label ends in an
    // ellipsis.
    DrawTextW(buffer, text.c_str(), static_cast<int>(text.size()), &inside,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    BitBlt(item.hDC, r.left, r.top, r.right - r.left, r.bottom - r.top, buffer, 0, 0, SRCCOPY);
    // The old objects go back first, because a bitmap still selected into a DC cannot be deleted.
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
    // The caption ends one margin before the arrow, so the two never overlap. At 96 dpi a face
    // from 0 to 200 gives text from 8 to 175 and an arrow from 183 to 192.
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
    // Polygon would also draw an outline with the current pen; the null pen leaves only the filled
    // triangle.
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

// The object's pointer is stored at WM_NCCREATE. Messages before that, and any after WM_NCDESTROY
// has cleared it, get the default handling.
LRESULT CALLBACK TMainForm::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<TMainForm*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        // Set here because OnMessage uses hwnd_ while CreateWindowExW has not yet returned.
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<TMainForm*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
    return self->OnMessage(message, wParam, lParam);
}

LRESULT TMainForm::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case kRunPostedMessage:
            RunPosted();
            return 0;
        case kDriveMessage:
            // The caption lives only during this call: the controller copies it.
            if (lParam != 0) controller_->DriveFound(reinterpret_cast<const wchar_t*>(lParam), wParam != 0);
            return 0;
        case kQueryBusyMessage:
            // The two flags are combined, so one answer can report both activities at once.
            return (controller_->DetectionRunning() ? kBusyDetecting : 0) |
                   (controller_->ReadingRunning() ? kBusyReading : 0);
        case kQueryDriveMenuMessage:
            return reinterpret_cast<LRESULT>(driveMenu_);
        case kQueryDetailsMessage:
            // The details window can be closed on its own, leaving an old handle in details_;
            // IsWindow turns that into a null answer.
            return reinterpret_cast<LRESULT>(details_ != nullptr && IsWindow(details_) ? details_ : nullptr);
        case WM_TIMER:
            if (wParam == kScreenshotTimer) TakeScreenshot();
            return 0;
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            if (id == kDetectButtonId) {
                controller_->DetectClicked();
            } else if (id == kGetInfoButtonId) {
                controller_->GetInfoClicked();
            } else if (id == kSaveButtonId) {
                controller_->SaveClicked();
            } else if (id == kDriveButtonId) {
                DropDownDriveMenu();
            } else if (id == kDetailsButtonId) {
                ShowDetails();
            } else if (id >= kDriveMenuCommand && id < kDriveMenuCommand + kMaxDriveItems) {
                // The drop-down returns its choice directly and sends no WM_COMMAND, so this
                // branch serves commands sent to the window by other means.
                controller_->DriveChosen(id - kDriveMenuCommand);
            }
            return 0;
        }
        case kPaintBackgroundMessage:
            PaintBackground(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
            return 0;
        case WM_DRAWITEM: {
            const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            // The drive button is the only owner-drawn button, so the type alone identifies it.
            // Another owner-drawn button would need a test of its id here.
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
            // Reports the background as erased: Paint covers the area from the backdrop, and a
            // separate erase would flicker.
            return 1;
        case WM_PAINT:
            Paint();
            return 0;
        case WM_DPICHANGED: {
            dpi_ = HIWORD(wParam);
            const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
            // Only the suggested position is taken. The size comes from Layout, which needs the
            // new dpi_ set first; the layout chosen in Create stays in use.
            SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
            Layout();
            return 0;
        }
        case WM_CLOSE:
            // The threads end before the window goes.
            controller_->Close();
            // Sends WM_DESTROY before returning, so the controller's Close runs a second time
            // there.
            DestroyWindow(hwnd_);
            return 0;
        case WM_DESTROY:
            controller_->Close();
            // Ends the message loop. The program's result comes from ExitStatus and not from this
            // 0.
            PostQuitMessage(0);
            return 0;
        case WM_NCDESTROY:
            // The last message the window gets: the link is cut and hwnd_ cleared, so the
            // destructor does not destroy the window again and Post stops sending messages to it.
            SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
            hwnd_ = nullptr;
            return 0;
        default:
            return DefWindowProcW(hwnd_, message, wParam, lParam);
    }
}

void TMainForm::DropDownDriveMenu() {
    RECT button;
    GetWindowRect(driveButton_, &button);
    // Waits until the menu closes and returns the chosen id, or 0 if it was dismissed. The range
    // test lets only drive items through, and the id less kDriveMenuCommand is the index of the
    // drive.
    const UINT command =
        static_cast<UINT>(TrackPopupMenu(driveMenu_, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD | TPM_NONOTIFY,
                                         button.left, button.bottom, 0, hwnd_, nullptr));
    if (command >= kDriveMenuCommand && command < kDriveMenuCommand + kMaxDriveItems) {
        controller_->DriveChosen(static_cast<int>(command) - kDriveMenuCommand);
    }
}

// Keeps at most one details window: an open one is destroyed before the new one is made. With no
// charts it returns first and leaves an open window alone.
void TMainForm::ShowDetails() {
    const std::vector<ChartModel> charts = controller_->Details();
    if (charts.empty()) return;
    if (details_ != nullptr && IsWindow(details_)) DestroyWindow(details_);
    details_ = CDetailsWindow::Show(instance_, hwnd_, controller_->DetailsTitle(), charts, controller_->HistoryChart());
}

void TMainForm::SetCaption(const std::wstring& caption) { SetWindowTextW(hwnd_, caption.c_str()); }

void TMainForm::SetDriveButtonCaption(const std::wstring& caption) { SetWindowTextW(driveButton_, caption.c_str()); }

// Rebuilds the menu from nothing. Entry i gets the id kDriveMenuCommand + i, and entries beyond
// kMaxDriveItems are dropped so that no id leaves the range the handlers accept. A `checked` value
// that matches no index, such as -1, leaves all entries unmarked.
void TMainForm::SetDriveMenu(const std::vector<std::wstring>& captions, int checked) {
    while (GetMenuItemCount(driveMenu_) > 0) DeleteMenu(driveMenu_, 0, MF_BYPOSITION);
    const int count = std::min(static_cast<int>(captions.size()), kMaxDriveItems);
    for (int i = 0; i < count; ++i) {
        // A copy, because the menu structure wants a pointer to writable text.
        std::wstring text = captions[static_cast<std::size_t>(i)];
        MENUITEMINFOW item{};
        item.cbSize = sizeof item;
        item.fMask = MIIM_FTYPE | MIIM_STRING | MIIM_ID | MIIM_STATE;
        item.fType = MFT_STRING | MFT_RADIOCHECK;
        item.fState = i == checked ? MFS_CHECKED : MFS_UNCHECKED;
        item.wID = static_cast<UINT>(kDriveMenuCommand + i);
        item.dwTypeData = text.data();
        InsertMenuItemW(driveMenu_, static_cast<UINT>(i), TRUE, &item);
    }
}

// The texts share their index with values_. The band is stored before the labels are invalidated,
// as DrawLabel reads it while painting; invalidating each label also repaints one whose text is
// the same but whose colour has changed.
void TMainForm::SetRows(const ResultTexts& texts, EnduranceBand band) {
    band_ = band;
    for (std::size_t i = 0; i < values_.size(); ++i) {
        SetWindowTextW(values_[i], texts[i].c_str());
        InvalidateRect(values_[i], nullptr, FALSE);
    }
}

// As in SetRows, the band must be in place before the repaint is asked for.
void TMainForm::SetVerdict(const std::wstring& text, EnduranceBand band) {
    verdictBand_ = band;
    SetWindowTextW(verdict_, text.c_str());
    InvalidateRect(verdict_, nullptr, FALSE);
}

// Entry 0 is the detect button, as placed by BuildControls.
void TMainForm::EnableDetect(bool enabled) { EnableWindow(imageButtons_[0].Handle(), enabled ? TRUE : FALSE); }

void TMainForm::EnableDetails(bool enabled) { EnableWindow(detailsButton_, enabled ? TRUE : FALSE); }

// The details open before the screenshot timer starts, so that TakeScreenshot finds them and
// pictures them instead of the main window. Without a screenshot file the window simply stays
// open.
void TMainForm::ReadingCompleted() {
    const bool failedStart = !controller_->StartFailure().empty();
    if (detailsAfterReading_ && !failedStart) ShowDetails();
    detailsAfterReading_ = false;
    if (screenshot_.empty()) return;
    if (failedStart) {
        // Its error went to standard error; there is nothing to picture.
        screenshot_.clear();
        exitStatus_ = 1;
        // Posted and not sent, so the window closes after this call has returned and not in the
        // middle of it.
        PostMessageW(hwnd_, WM_CLOSE, 0, 0);
        return;
    }
    // Let the filled rows and the details view paint before the picture is taken.
    SetTimer(hwnd_, kScreenshotTimer, 600, nullptr);
}

// Stops the timer first, since it would fire again every 600 ms. The file name is taken out of
// screenshot_, so a later reading starts no second picture. The exit status is 0 only if the
// picture was saved, and the window closes either way.
void TMainForm::TakeScreenshot() {
    KillTimer(hwnd_, kScreenshotTimer);
    const std::wstring file = std::move(screenshot_);
    screenshot_.clear();
    const HWND shown = details_ != nullptr && IsWindow(details_) ? details_ : hwnd_;
    exitStatus_ = SaveWindowPicture(shown, file) ? 0 : 1;
    if (exitStatus_ != 0) dialogs_.ShowError(L"The picture could not be saved to " + file + L".");
    PostMessageW(hwnd_, WM_CLOSE, 0, 0);
}

}  // namespace carvisk::tool::win32ui
