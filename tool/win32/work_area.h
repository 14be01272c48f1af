// The work area (the screen without task bars) of the monitor a window is on, for PlaceInWorkArea.
#pragma once

#include <windows.h>

#include "tool/presentation/window_layout.h"

namespace carvisk::tool::win32ui {

inline window_layout::Box WorkAreaOf(HWND window) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& work = monitor.rcWork;
    return {work.left, work.top, work.right - work.left, work.bottom - work.top};
}

}  // namespace carvisk::tool::win32ui
