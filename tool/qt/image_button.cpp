/*
 * Swaps a label's pixmap as mouse events arrive and emits clicked() for a left press and release
 * on it. Each picture change goes through Show(), which alone decides whether the greyed picture
 * replaces the one asked for.
 */
#include "tool/qt/image_button.h"

#include <QEnterEvent>
#include <QEvent>
#include <QIcon>
#include <QMouseEvent>

namespace carvisk::tool {

ImageButton::ImageButton(const ImageButtonPictures& pictures, QWidget* parent) : QLabel(parent), pictures_(pictures) {
    setCursor(Qt::PointingHandCursor);
    resize(pictures_.normal.size());
    Show(pictures_.normal);
}

void ImageButton::Show(const QPixmap& picture) {
    // A disabled button shows its normal picture greyed, whatever the mouse does.
    if (!isEnabled()) {
        setPixmap(QIcon(pictures_.normal).pixmap(pictures_.normal.size(), QIcon::Disabled));
        return;
    }
    setPixmap(picture);
}

void ImageButton::enterEvent(QEnterEvent* event) {
    Show(pictures_.hover);
    QLabel::enterEvent(event);
}

void ImageButton::leaveEvent(QEvent* event) {
    pressed_ = false;
    Show(pictures_.normal);
    QLabel::leaveEvent(event);
}

void ImageButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QLabel::mousePressEvent(event);
    pressed_ = true;
    Show(pictures_.down);
}

void ImageButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QLabel::mouseReleaseEvent(event);
    Show(pictures_.released);
    // Qt keeps sending mouse events here while the button is held, so the release may lie outside;
    // such a release is no click. pressed_ is cleared before the signal, so a slot that runs its
    // own event loop finds no old press.
    const bool click = pressed_ && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (click && isEnabled()) emit clicked();
}

void ImageButton::changeEvent(QEvent* event) {
    // Show() checks isEnabled() itself, so this one call serves both enabling and disabling.
    if (event->type() == QEvent::EnabledChange) Show(pictures_.normal);
    QLabel::changeEvent(event);
}

}  // namespace carvisk::tool
