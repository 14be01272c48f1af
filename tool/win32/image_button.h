// An image used as a button: a child window that shows one of its pictures and swaps it as the mouse
// enters (first move), leaves (TrackMouseEvent), presses and releases. A press released inside the
// button, or Space or Enter while it has the focus, sends WM_COMMAND (BN_CLICKED) with the button's
// id to the parent.
#pragma once

#include <windows.h>

#include "tool/win32/png_picture.h"

namespace carvisk::tool::win32ui {

struct ImageButtonPictures {
    const CPngPicture* normal = nullptr;    // initial and on mouse leave
    const CPngPicture* hover = nullptr;     // mouse enter
    const CPngPicture* down = nullptr;      // mouse down
    const CPngPicture* released = nullptr;  // mouse up
};

// Sent to the parent while painting: paint your background into the DC (wParam) as it lies under
// the child window (lParam).
inline constexpr UINT kPaintBackgroundMessage = WM_APP + 30;
// Answers which of its pictures the button shows: 0 normal, 1 hover, 2 down (the released picture is
// one of the first two).
inline constexpr UINT kShownPictureMessage = WM_APP + 31;

enum class ButtonPicture { Normal, Hover, Down, Released };
enum class ShownPicture { Normal, Hover, Down };

class CImageButton {
public:
    // Registers the window class once per process.
    static void Register(HINSTANCE instance);
    // Creates the child window; the object must outlive it.
    HWND Create(HWND parent, int id, const ImageButtonPictures& pictures, HINSTANCE instance);
    HWND Handle() const { return hwnd_; }

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void Click();
    void Show(ButtonPicture picture);
    void Paint();
    const CPngPicture* PictureOf(ButtonPicture picture) const;

    HWND hwnd_ = nullptr;
    ImageButtonPictures pictures_;
    ButtonPicture shown_ = ButtonPicture::Normal;
    bool tracking_ = false;
    bool pressed_ = false;
};

}  // namespace carvisk::tool::win32ui
