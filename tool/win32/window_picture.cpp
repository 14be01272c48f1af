/*
 * Copies a window's client area into memory and writes it as a PNG. SaveWindowPicture first has
 * CopyWindow produce packed BGRA rows, where an empty vector means failure, then hands them with
 * their width and height to EncodePng. When encoding fails it deletes the file, after EncodePng
 * has let go of its stream.
 */
#include "tool/win32/window_picture.h"

#include <wincodec.h>

#include <vector>

namespace carvisk::tool::win32ui {

namespace {

// Accepts null, so EncodePng can release all its pointers whichever step failed.
template <typename T>
void Release(T*& p) {
    if (p != nullptr) p->Release();
    p = nullptr;
}

// The window's pixels, top-down BGRA rows; empty when the copy fails.
std::vector<BYTE> CopyWindow(HWND window, int& width, int& height) {
    RECT at{};
    POINT origin{0, 0};
    // The client rectangle starts at 0, 0, and the offset moves it to screen coordinates. A 400 x
    // 300 area whose corner lies at 100, 50 becomes left 100, top 50, right 500, bottom 350.
    if (!GetClientRect(window, &at) || !ClientToScreen(window, &origin)) return {};
    OffsetRect(&at, origin.x, origin.y);
    width = at.right - at.left;
    height = at.bottom - at.top;
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192) return {};
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // The negative height puts the top row first in memory, the order WritePixels takes.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    std::vector<BYTE> pixels;
    if (bitmap != nullptr) {
        HDC memory = CreateCompatibleDC(screen);
        HGDIOBJ old = SelectObject(memory, bitmap);
        // The screen as a person sees it; a window the screen does not show draws itself instead.
        const bool copied = BitBlt(memory, 0, 0, width, height, screen, at.left, at.top, SRCCOPY | CAPTUREBLT) ||
                            PrintWindow(window, memory, PW_CLIENTONLY);
        // GDI may batch its drawing, so it must finish before the code reads the bitmap's memory
        // directly.
        GdiFlush();
        if (copied) {
            const auto* first = static_cast<const BYTE*>(bits);
            pixels.assign(first, first + static_cast<std::size_t>(width) * height * 4);
            // Alpha is the last byte of each four, at 3, 7, 11 and so on; a value of 0 would make
            // the pixel transparent in the PNG.
            for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 0xFF;  // GDI leaves alpha undefined
        }
        SelectObject(memory, old);
        DeleteDC(memory);
        DeleteObject(bitmap);
    }
    ReleaseDC(nullptr, screen);
    return pixels;
}

bool EncodePng(const std::wstring& file, std::vector<BYTE>& pixels, int width, int height) {
    IWICImagingFactory* factory = nullptr;
    IWICStream* stream = nullptr;
    IWICBitmapEncoder* encoder = nullptr;
    IWICBitmapFrameEncode* frame = nullptr;
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
    const UINT stride = static_cast<UINT>(width) * 4;
    // The chain stops at the first failure and leaves the later pointers null. SetPixelFormat may
    // replace the requested format with one the encoder supports; the rows are BGRA, so a changed
    // format counts as failure. The frame has to be committed before the encoder.
    const bool ok = SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                               IID_IWICImagingFactory, reinterpret_cast<void**>(&factory))) &&
                    SUCCEEDED(factory->CreateStream(&stream)) &&
                    SUCCEEDED(stream->InitializeFromFilename(file.c_str(), GENERIC_WRITE)) &&
                    SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) &&
                    SUCCEEDED(encoder->Initialize(stream, WICBitmapEncoderNoCache)) &&
                    SUCCEEDED(encoder->CreateNewFrame(&frame, nullptr)) && SUCCEEDED(frame->Initialize(nullptr)) &&
                    SUCCEEDED(frame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height))) &&
                    SUCCEEDED(frame->SetPixelFormat(&format)) && IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA) &&
                    SUCCEEDED(frame->WritePixels(static_cast<UINT>(height), stride, stride * static_cast<UINT>(height),
                                                 pixels.data())) &&
                    SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
    // Released from the frame back to the factory, each before what it was made from or writes to.
    Release(frame);
    Release(encoder);
    Release(stream);
    Release(factory);
    return ok;
}

}  // namespace

bool SaveWindowPicture(HWND window, const std::wstring& file) {
    int width = 0;
    int height = 0;
    std::vector<BYTE> pixels = CopyWindow(window, width, height);
    if (pixels.empty()) return false;
    if (EncodePng(file, pixels, width, height)) return true;
    DeleteFileW(file.c_str());
    return false;
}

}  // namespace carvisk::tool::win32ui
