// A white 24-bit surface in a memory device context, for tests that draw text and read back
// where its ink fell.
#pragma once

#include <windows.h>

#include <algorithm>

#include "../../../platform/win32/gdi/tests/memory_canvas.h"

class TextSurface {
public:
    TextSurface(int width, int height) : m_canvas(width, height, 24) {
        m_canvas.Clear();
        SetTextColor(Dc(), RGB(0, 0, 0));
        SetBkMode(Dc(), TRANSPARENT);
        SetTextAlign(Dc(), TA_BASELINE | TA_LEFT);
    }

    HDC Dc() const { return m_canvas.Dc(); }
    // Read from the bits directly: a pixel call per point is slow under the sanitizers.
    bool Dark(int x, int y) const {
        GdiFlush();
        const BYTE* p = m_canvas.PixelBytes(x, y);
        return p[0] < 128 && p[1] < 128 && p[2] < 128;
    }
    // The box of dark pixels; empty when there are none.
    RECT Ink() const {
        RECT box{m_canvas.Width(), m_canvas.Height(), 0, 0};
        for (int y = 0; y < m_canvas.Height(); ++y) {
            for (int x = 0; x < m_canvas.Width(); ++x) {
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
    MemoryCanvas m_canvas;
};
