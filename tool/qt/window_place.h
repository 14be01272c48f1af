// Puts a window inside the work area of the screen it opens on (see PlaceInWorkArea).
#pragma once

#include <QWidget>

#include "tool/presentation/window_layout.h"

namespace carvisk::tool {

// `size` is the window's client size; the frame the window manager adds is counted in.
void PlaceOnScreen(QWidget& window, QSize size);
// The main window's layout for the screen `window` opens on.
const window_layout::WindowLayout& ChooseLayout(const QWidget& window);

}  // namespace carvisk::tool
