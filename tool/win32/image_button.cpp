/*
 * Implements a push button drawn from pictures, as a child window with its own window class.
 * WindowProc ties the window to its CImageButton and forwards messages to OnMessage, which turns
 * mouse, focus and enable events into the state in `tracking_`, `pressed_` and `shown_`. Show
 * records a new picture and requests a repaint, and Paint draws from that state. Mouse and
 * keyboard presses both end in Click, which notifies the parent as a standard button would.
 */
#include "tool/win32/image_button.h"

#include <windowsx.h>

namespace carvisk::tool::win32ui {

namespace {
constexpr const wchar_t* kButtonClassName = L"TessalyImageButton";
}

void CImageButton::Register(HINSTANCE instance) {
    WNDCLASSEXW wc{};
    if (GetClassInfoExW(instance, kButtonClassName, &wc)) return;
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &CImageButton::WindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32649));  // IDC_HAND
    wc.lpszClassName = kButtonClassName;
    RegisterClassExW(&wc);
}

// The window keeps a raw pointer to this object, and the object keeps raw pointers to the
// pictures, so they must outlive the window. The size comes from the normal picture, or is 0 by 0
// without one. The position is 0, 0 until someone moves the window.
HWND CImageButton::Create(HWND parent, int id, const ImageButtonPictures& pictures, HINSTANCE instance) {
    pictures_ = pictures;
    Register(instance);
    const int width = pictures_.normal != nullptr ? pictures_.normal->Width() : 0;
    const int height = pictures_.normal != nullptr ? pictures_.normal->Height() : 0;
    hwnd_ = CreateWindowExW(0, kButtonClassName, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, width, height, parent,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, this);
    return hwnd_;
}

LRESULT CALLBACK CImageButton::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<CImageButton*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        // Set here because further messages arrive before CreateWindowExW returns, and OnMessage
        // already needs the handle.
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<CImageButton*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
    return self->OnMessage(message, wParam, lParam);
}

LRESULT CImageButton::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_MOUSEMOVE:
            if (!tracking_) {
                // The first move inside is the mouse entering; ask to be told when it leaves.
                TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd_, 0};
                // A leave request is good for one notice only, so WM_MOUSELEAVE clears the flag
                // and the next entry asks again. If the request fails, the flag stays false and
                // the next move retries.
                tracking_ = TrackMouseEvent(&track) != FALSE;
                if (!pressed_) Show(ButtonPicture::Hover);
            }
            return 0;
        case WM_MOUSELEAVE:
            tracking_ = false;
            // While the button holds the capture, dragging out keeps it pressed, so coming back
            // and releasing still counts as a click.
            if (GetCapture() != hwnd_) {
                pressed_ = false;
                Show(ButtonPicture::Normal);
            }
            return 0;
        case WM_LBUTTONDOWN:
            pressed_ = true;
            // With the capture, the button-up reaches this window even when the mouse is released
            // outside it.
            SetCapture(hwnd_);
            Show(ButtonPicture::Down);
            return 0;
        case WM_LBUTTONUP: {
            // Remembered first, because `pressed_` is cleared here and again by the
            // WM_CAPTURECHANGED that ReleaseCapture sends.
            const bool wasPressed = pressed_;
            pressed_ = false;
            if (GetCapture() == hwnd_) ReleaseCapture();
            Show(ButtonPicture::Released);
            RECT client;
            GetClientRect(hwnd_, &client);
            // Under capture the coordinates can be negative, and these macros keep the sign: 5
            // pixels left of the button reads as -5, where LOWORD would give 65531. A release
            // outside the client area therefore cancels the click.
            const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            if (wasPressed && PtInRect(&client, at)) Click();
            return 0;
        }
        // The keyboard reaches the button too: Tab to it, Space or Enter presses it.
        case WM_GETDLGCODE: {
            // Enter is the dialog manager's unless the button asks for it.
            const auto* key = reinterpret_cast<const MSG*>(lParam);
            // The message pointer may be null when only the general code is asked for. Claiming
            // Enter alone leaves Tab and Escape to the dialog manager.
            const bool enter = key != nullptr && key->message == WM_KEYDOWN && key->wParam == VK_RETURN;
            return DLGC_BUTTON | DLGC_WANTCHARS | (enter ? DLGC_WANTMESSAGE : 0);
        }
        case WM_KEYDOWN:
            if (wParam == VK_SPACE || wParam == VK_RETURN) {
                Click();
                return 0;
            }
            return DefWindowProcW(hwnd_, message, wParam, lParam);
        case WM_SETFOCUS:
        // Repaints so that Paint can add or drop the focus rectangle.
        case WM_KILLFOCUS:
            InvalidateRect(hwnd_, nullptr, FALSE);
            return 0;
        case WM_CAPTURECHANGED:
            // If another window takes the capture, a later button-up here must not count as a
            // click.
            pressed_ = false;
            return 0;
        case WM_ENABLE:
            // Faded or not: repaint even when the picture stays the normal one.
            shown_ = ButtonPicture::Normal;
            // Invalidated directly because Show would return early when the picture was already
            // the normal one.
            InvalidateRect(hwnd_, nullptr, FALSE);
            return 0;
        case kShownPictureMessage: {
            // Answers by comparing picture pointers, not states: a released picture that is the
            // same object as the down one is reported as Down.
            const CPngPicture* shown = PictureOf(shown_);
            if (shown == pictures_.down) return static_cast<LRESULT>(ShownPicture::Down);
            return static_cast<LRESULT>(shown == pictures_.hover ? ShownPicture::Hover : ShownPicture::Normal);
        }
        case WM_ERASEBKGND:
            // Claims the erase is done, since Paint covers the whole client area and a separate
            // erase would flicker.
            return 1;
        case WM_PAINT:
            Paint();
            return 0;
        default:
            return DefWindowProcW(hwnd_, message, wParam, lParam);
    }
}

void CImageButton::Click() {
    if (!IsWindowEnabled(hwnd_)) return;
    // SendMessageW returns only after the parent has handled the click. The id travels in the low
    // 16 bits, so it must fit in a WORD.
    SendMessageW(GetParent(hwnd_), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(hwnd_)), BN_CLICKED),
                 reinterpret_cast<LPARAM>(hwnd_));
}

void CImageButton::Show(ButtonPicture picture) {
    // Avoids a repaint when nothing changes.
    if (picture == shown_) return;
    shown_ = picture;
    InvalidateRect(hwnd_, nullptr, FALSE);
}

const CPngPicture* CImageButton::PictureOf(ButtonPicture picture) const {
    switch (picture) {
        case ButtonPicture::Hover:
            return pictures_.hover;
        case ButtonPicture::Down:
            return pictures_.down;
        case ButtonPicture::Released:
            return pictures_.released;
        case ButtonPicture::Normal:
            break;
    }
    return pictures_.normal;
}

void CImageButton::Paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd_, &ps);
    RECT client;
    GetClientRect(hwnd_, &client);
    // Drawn off screen first, so the picture never flickers over its background.
    HDC buffer = CreateCompatibleDC(dc);
    HBITMAP surface = CreateCompatibleBitmap(dc, client.right, client.bottom);
    HGDIOBJ old = SelectObject(buffer, surface);
    // The parent receives the buffer's DC and this button's handle before the picture is drawn, so
    // what it paints lies beneath the picture.
    SendMessageW(GetParent(hwnd_), kPaintBackgroundMessage, reinterpret_cast<WPARAM>(buffer),
                 reinterpret_cast<LPARAM>(hwnd_));
    // A disabled button shows its normal picture faded, whatever the mouse does.
    const bool enabled = IsWindowEnabled(hwnd_) != FALSE;
    const CPngPicture* picture = enabled ? PictureOf(shown_) : pictures_.normal;
    if (picture != nullptr) picture->Draw(buffer, 0, 0, client.right, client.bottom, enabled ? 255 : 100);
    if (GetFocus() == hwnd_) {
        RECT focus = client;
        InflateRect(&focus, -2, -2);
        // DrawFocusRect inverts pixels, so a second call on the same spot would erase it; the
        // buffer is new for each paint, which rules that out.
        DrawFocusRect(buffer, &focus);
    }
    BitBlt(dc, 0, 0, client.right, client.bottom, buffer, 0, 0, SRCCOPY);
    SelectObject(buffer, old);
    DeleteObject(surface);
    DeleteDC(buffer);
    EndPaint(hwnd_, &ps);
}

}  // namespace carvisk::tool::win32ui
