// The unattended runs' picture of a window: what the screen shows of it, saved as a PNG file.
#pragma once

#include <windows.h>

#include <string>

namespace carvisk::tool::win32ui {

// The window's client area as the screen shows it (the frame is the window manager's, as in the Qt
// view's pictures), saved through WIC's PNG encoder. COM must be initialised on the calling thread.
// False when the window, the copy or the file fails; a partly written file is removed.
bool SaveWindowPicture(HWND window, const std::wstring& file);

}  // namespace carvisk::tool::win32ui
