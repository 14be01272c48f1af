/*
 * Turns a PNG embedded in a module into a GDI bitmap and paints it with per-pixel transparency.
 * Load passes the resource bytes through a WIC stream, decoder, first frame and format converter,
 * then copies the pixels into a DIB section. The object owns that bitmap until the next successful
 * Load or its own destruction. Draw paints nothing until a Load has succeeded.
 */
#include "tool/win32/png_picture.h"

#include <wincodec.h>

namespace carvisk::tool::win32ui {

namespace {

// Releases a COM interface when it goes out of scope.
template <typename T>
class ComRef {
public:
    ComRef() = default;
    ~ComRef() {
        if (p_ != nullptr) p_->Release();
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    // For a reference that is still null: the callee overwrites the pointer without releasing an
    // earlier one.
    T** Out() { return &p_; }
    T* operator->() const { return p_; }
    T* Get() const { return p_; }

private:
    T* p_ = nullptr;
};

}  // namespace

CPngPicture::~CPngPicture() {
    if (bitmap_ != nullptr) DeleteObject(bitmap_);
}

bool CPngPicture::Load(HINSTANCE module, const wchar_t* name) {
    HRSRC found = FindResourceW(module, name, MAKEINTRESOURCEW(10));  // RT_RCDATA
    if (found == nullptr) return false;
    HGLOBAL loaded = LoadResource(module, found);
    const DWORD size = SizeofResource(module, found);
    auto* data = static_cast<BYTE*>(loaded == nullptr ? nullptr : LockResource(loaded));
    if (data == nullptr || size == 0) return false;

    // Destructors run in reverse, so each object is released before the ones it was made from, on
    // failure as well as success.
    ComRef<IWICImagingFactory> factory;
    ComRef<IWICStream> stream;
    ComRef<IWICBitmapDecoder> decoder;
    ComRef<IWICBitmapFrameDecode> frame;
    ComRef<IWICBitmapSource> converted;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void**>(factory.Out()))) ||
        FAILED(factory->CreateStream(stream.Out())) || FAILED(stream->InitializeFromMemory(data, size)) ||
        FAILED(
            factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.Out())) ||
        FAILED(decoder->GetFrame(0, frame.Out())) ||
        FAILED(WICConvertBitmapSource(GUID_WICPixelFormat32bppPBGRA, frame.Get(), converted.Out()))) {
        return false;
    }
    UINT width = 0;
    UINT height = 0;
    // The limit keeps the byte count below well within a UINT: 8192 x 8192 x 4 is 268,435,456.
    if (FAILED(converted->GetSize(&width, &height)) || width == 0 || height == 0 || width > 8192 || height > 8192) {
        return false;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = static_cast<LONG>(width);
    info.bmiHeader.biHeight = -static_cast<LONG>(height);  // top-down, as WIC delivers the rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr) return false;
    // Rows of 32-bit pixels need no padding, so 680 pixels take 2720 bytes in both WIC and the
    // DIB.
    const UINT stride = width * 4;
    if (FAILED(converted->CopyPixels(nullptr, stride, stride * height, static_cast<BYTE*>(bits)))) {
        DeleteObject(bitmap);
        return false;
    }
    // The old bitmap goes only once its replacement is completely filled.
    if (bitmap_ != nullptr) DeleteObject(bitmap_);
    bitmap_ = bitmap;
    width_ = static_cast<int>(width);
    height_ = static_cast<int>(height);
    return true;
}

void CPngPicture::Draw(HDC dc, int x, int y, int width, int height, BYTE opacity) const {
    if (bitmap_ == nullptr) return;
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, bitmap_);
    // The opacity scales each pixel's own alpha: 128 on a pixel alpha of 128 gives about 64.
    // AC_SRC_ALPHA expects premultiplied colours, hence the PBGRA conversion in Load.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, opacity, AC_SRC_ALPHA};
    AlphaBlend(dc, x, y, width, height, source, 0, 0, width_, height_, blend);
    SelectObject(source, old);
    DeleteDC(source);
}

}  // namespace carvisk::tool::win32ui
