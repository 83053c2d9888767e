// A white 24-bit surface in a memory device context, for tests that draw text and read back
// where its ink fell.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstddef>

class TextSurface {
public:
    TextSurface(int width, int height) : m_width(width), m_height(height) {
        m_dc = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        m_bitmap = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        m_bits = static_cast<const BYTE*>(bits);
        m_old = SelectObject(m_dc, m_bitmap);
        RECT all{0, 0, width, height};
        HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
        FillRect(m_dc, &all, white);
        DeleteObject(white);
        SetTextColor(m_dc, RGB(0, 0, 0));
        SetBkMode(m_dc, TRANSPARENT);
        SetTextAlign(m_dc, TA_BASELINE | TA_LEFT);
    }
    ~TextSurface() {
        SelectObject(m_dc, m_old);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }
    TextSurface(const TextSurface&) = delete;
    TextSurface& operator=(const TextSurface&) = delete;

    HDC Dc() const { return m_dc; }
    // Read from the bits directly: a pixel call per point is slow under the sanitizers.
    bool Dark(int x, int y) const {
        GdiFlush();
        const BYTE* p = m_bits + static_cast<size_t>(y) * ((m_width * 3 + 3) & ~3) + static_cast<size_t>(x) * 3;
        return p[0] < 128 && p[1] < 128 && p[2] < 128;
    }
    // The box of dark pixels; empty when there are none.
    RECT Ink() const {
        RECT box{m_width, m_height, 0, 0};
        for (int y = 0; y < m_height; ++y) {
            for (int x = 0; x < m_width; ++x) {
                if (Dark(x, y)) {
                    box.left = std::min<LONG>(box.left, x), box.top = std::min<LONG>(box.top, y);
                    box.right = std::max<LONG>(box.right, x + 1), box.bottom = std::max<LONG>(box.bottom, y + 1);
                }
            }
        }
        return box;
    }
    // The dark pixels of row y from column x0 up to x1.
    int DarkInRow(int y, int x0, int x1) const {
        int n = 0;
        for (int x = x0; x < x1; ++x) n += Dark(x, y) ? 1 : 0;
        return n;
    }

private:
    int m_width;
    int m_height;
    HDC m_dc;
    HBITMAP m_bitmap;
    HGDIOBJ m_old;
    const BYTE* m_bits = nullptr;
};
