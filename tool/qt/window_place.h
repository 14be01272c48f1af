// Puts a window inside the work area of the screen it opens on (see PlaceInWorkArea).
#pragma once

#include <QWidget>

namespace carvisk::tool {

// `size` is the window's client size; the frame the window manager adds is counted in.
void PlaceOnScreen(QWidget& window, QSize size);

}  // namespace carvisk::tool
