#include "tool/qt/window_place.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>

#include "tool/presentation/window_layout.h"

namespace carvisk::tool {

void PlaceOnScreen(QWidget& window, QSize size) {
    const QScreen* screen = window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const QRect work = screen->availableGeometry();
    // Before the window shows, its frame is not known: the style's caption height stands in for it.
    const int frameWidth = window.style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    const int caption = window.style()->pixelMetric(QStyle::PM_TitleBarHeight);
    const window_layout::Box at =
        window_layout::PlaceInWorkArea({work.x(), work.y(), work.width(), work.height()}, size.width() + 2 * frameWidth,
                                       size.height() + caption + frameWidth);
    window.move(at.x, at.y);
}

}  // namespace carvisk::tool
