/*
 * Works out how large a window will be with its frame and fits it to the screen it opens on. Both
 * public functions find that screen through ScreenOf and estimate the frame through FrameOf, then
 * leave the arithmetic to window_layout. Without a screen, the window stays where it is and the
 * regular layout is chosen.
 */
#include "tool/qt/window_place.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>

#include "tool/presentation/window_layout.h"

namespace carvisk::tool {

namespace {

const QScreen* ScreenOf(const QWidget& window) {
    return window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
}

// Before the window shows, its frame is not known: the style's caption height stands in for it.
QSize FrameOf(const QWidget& window) {
    const int frameWidth = window.style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    const int caption = window.style()->pixelMetric(QStyle::PM_TitleBarHeight);
    return {2 * frameWidth, caption + frameWidth};
}

}  // namespace

void PlaceOnScreen(QWidget& window, QSize size) {
    const QScreen* screen = ScreenOf(window);
    if (screen == nullptr) return;
    const QRect work = screen->availableGeometry();
    // With a frame width of 1 and a caption of 30, a client of 800 by 600 counts as 802 by 631.
    const QSize outer = size + FrameOf(window);
    const window_layout::Box at = window_layout::PlaceInWorkArea({work.x(), work.y(), work.width(), work.height()},
                                                                 outer.width(), outer.height());
    window.move(at.x, at.y);
}

const window_layout::WindowLayout& ChooseLayout(const QWidget& window) {
    const QScreen* screen = ScreenOf(window);
    if (screen == nullptr) return window_layout::kRegularLayout;
    return window_layout::LayoutForWorkArea(screen->availableGeometry().height(), FrameOf(window).height());
}

}  // namespace carvisk::tool
