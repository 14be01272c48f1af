// A picture used as a button: its picture follows the mouse (enter, leave, press, release) as the
// window's picture table says, and a press released over it is a click.
#pragma once

#include <QLabel>
#include <QPixmap>

namespace carvisk::tool {

struct ImageButtonPictures {
    QPixmap normal;    // initial and after the mouse leaves
    QPixmap hover;     // mouse enters
    QPixmap down;      // mouse button pressed
    QPixmap released;  // mouse button released
};

class ImageButton : public QLabel {
    Q_OBJECT
public:
    ImageButton(const ImageButtonPictures& pictures, QWidget* parent);

signals:
    void clicked();  // NOLINT(readability-identifier-naming): Qt's name for a button's signal

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Show(const QPixmap& picture);

    ImageButtonPictures pictures_;
    bool pressed_ = false;
};

}  // namespace carvisk::tool
