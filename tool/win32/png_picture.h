// A PNG resource of the program, decoded once with the Windows Imaging Component into a 32-bit
// premultiplied bitmap that AlphaBlend draws.
#pragma once

#include <windows.h>

namespace carvisk::tool::win32ui {

class CPngPicture {
public:
    CPngPicture() = default;
    ~CPngPicture();
    CPngPicture(const CPngPicture&) = delete;
    CPngPicture& operator=(const CPngPicture&) = delete;

    // Decodes the RCDATA resource named `name` of `module`; false (and an empty picture) when it is
    // missing or not a picture. COM must be initialised on the calling thread.
    bool Load(HINSTANCE module, const wchar_t* name);

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return bitmap_ == nullptr; }
    // The premultiplied top-down bitmap (null when empty).
    HBITMAP Bitmap() const { return bitmap_; }
    // Draws the picture stretched to (x, y, width, height) of `dc`, blended over what is there;
    // `opacity` 255 is opaque.
    void Draw(HDC dc, int x, int y, int width, int height, BYTE opacity = 255) const;

private:
    HBITMAP bitmap_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace carvisk::tool::win32ui
