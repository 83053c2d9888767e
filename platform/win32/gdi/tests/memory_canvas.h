// A memory device context drawing into a bitmap of its own, for tests that draw and read the
// pixels back: a top-down DIB section whose bits a test may read directly, or a device bitmap
// that has none to reach. What it selected goes back before the bitmap and the context go.
#pragma once

#include <windows.h>

#include <cstddef>

class MemoryCanvas {
public:
    enum class Kind { DibSection, DeviceBitmap };

    // A device bitmap is 32 bits a pixel whatever the depth asked.
    MemoryCanvas(int width, int height, int bitsPerPixel = 32, Kind kind = Kind::DibSection)
        : m_width(width), m_height(height), m_bitsPerPixel(kind == Kind::DeviceBitmap ? 32 : bitsPerPixel) {
        m_dc = CreateCompatibleDC(nullptr);
        if (kind == Kind::DeviceBitmap) {
            m_bitmap = CreateBitmap(width, height, 1, 32, nullptr);
        } else {
            BITMAPINFO info{};
            info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            info.bmiHeader.biWidth = width;
            info.bmiHeader.biHeight = -height;
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = static_cast<WORD>(m_bitsPerPixel);
            info.bmiHeader.biCompression = BI_RGB;
            void* bits = nullptr;
            m_bitmap = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
            m_bits = static_cast<BYTE*>(bits);
        }
        m_old = SelectObject(m_dc, m_bitmap);
    }
    ~MemoryCanvas() {
        SelectObject(m_dc, m_old);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }
    MemoryCanvas(const MemoryCanvas&) = delete;
    MemoryCanvas& operator=(const MemoryCanvas&) = delete;

    // For calls that take the context by its address.
    HDC* DcAddress() { return &m_dc; }
    HDC Dc() const { return m_dc; }
    HBITMAP Bitmap() const { return m_bitmap; }
    // What the context held before the bitmap: selected back, the bitmap can be read apart.
    HGDIOBJ Original() const { return m_old; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // The DIB section's rows, top first, each Stride() bytes; null for a device bitmap. Drawing
    // may be batched: GdiFlush before reading.
    BYTE* Bits() const { return m_bits; }
    int Stride() const { return ((m_width * m_bitsPerPixel + 31) / 32) * 4; }
    const BYTE* PixelBytes(int x, int y) const {
        return m_bits + static_cast<size_t>(y) * static_cast<size_t>(Stride()) +
               static_cast<size_t>(x) * static_cast<size_t>(m_bitsPerPixel / 8);
    }
    void Clear() { PatBlt(m_dc, 0, 0, m_width, m_height, WHITENESS); }

private:
    int m_width;
    int m_height;
    int m_bitsPerPixel;
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
    BYTE* m_bits = nullptr;
};
