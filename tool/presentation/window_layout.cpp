/*
 * Computes positions and picks layouts and colours from the fixed tables, without drawing
 * anything.
 */
#include "tool/presentation/window_layout.h"

#include <cmath>

namespace carvisk::tool::window_layout {

int WindowLayout::RowY(int line) const { return firstRowY + static_cast<int>(std::lround(line * rowPitch)); }

const ImageButtonLayout& WindowLayout::ImageButtonOf(ImageButtonKind kind) const {
    for (const ImageButtonLayout& button : imageButtons) {
        if (button.kind == kind) return button;
    }
    // A kind not in the table falls back to the first button, so the reference is valid.
    return imageButtons[0];
}

const WindowLayout& LayoutForWorkArea(int workAreaHeight, int frameHeight) {
    // An exact fit still counts as fitting: with a frame of 40, a work area of 748 gets the
    // regular layout.
    return kRegularLayout.clientHeight + frameHeight <= workAreaHeight ? kRegularLayout : kCompactLayout;
}

Box PlaceInWorkArea(const Box& workArea, int width, int height) {
    // Each axis is placed separately, so a window too tall can still be centred across: 680 in a
    // room of 1000 starts 160 in.
    const auto along = [](int start, int room, int size) { return size <= room ? start + (room - size) / 2 : start; };
    return {along(workArea.x, workArea.width, width), along(workArea.y, workArea.height, height), width, height};
}

Rgb EnduranceColour(EnduranceBand band) {
    switch (band) {
        case EnduranceBand::Worn:
            return {0xb3, 0x6b, 0x00};
        case EnduranceBand::Critical:
            return {0xc0, 0x14, 0x1c};
        case EnduranceBand::Good:
            break;
    }
    return kTextColour;
}

}  // namespace carvisk::tool::window_layout
