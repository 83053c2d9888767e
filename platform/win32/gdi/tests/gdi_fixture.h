// Test helpers: memory DCs over DIB sections whose pixels the tests read directly.
#pragma once

#include "surface_dc.h"
#include "win32/gdi.h"
#include "win32/kernel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

struct DibCanvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    void* bits = nullptr;
    int width = 0, height = 0, bpp = 32;
    bool top_down = true;

    DibCanvas(int w, int h, int bits_per_pixel = 32, bool top_down_rows = true, const std::vector<RGBQUAD>& colors = {})
        : width(w), height(h), bpp(bits_per_pixel), top_down(top_down_rows) {
        std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD), 0);
        auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
        bi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi->bmiHeader.biWidth = w;
        bi->bmiHeader.biHeight = top_down ? -h : h;
        bi->bmiHeader.biPlanes = 1;
        bi->bmiHeader.biBitCount = static_cast<WORD>(bpp);
        bi->bmiHeader.biClrUsed = static_cast<DWORD>(colors.size());
        for (size_t i = 0; i < colors.size(); ++i)
            bi->bmiColors[i] = colors[i];
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateDIBSection(dc, bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        old = SelectObject(dc, bitmap);
    }
    ~DibCanvas() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    int Stride() const { return ((width * bpp + 31) / 32) * 4; }
    uint8_t* RowBytes(int y) {
        return static_cast<uint8_t*>(bits) + size_t(top_down ? y : height - 1 - y) * Stride();
    }
    // 32-bpp pixel as 0x00RRGGBB.
    uint32_t& At(int x, int y) { return reinterpret_cast<uint32_t*>(RowBytes(y))[x]; }
    uint32_t Rgb(int x, int y) { return At(x, y) & 0xFFFFFF; }
    void Fill(uint32_t pixel) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                At(x, y) = pixel;
    }
    void Save(const std::string& name) {
        std::string dir = ::testing::TempDir();
        PdSaveBitmapPng(bitmap, (dir + "/" + name + ".png").c_str());
    }
};

inline HGDIOBJ Keep(HDC dc, HGDIOBJ object) { return SelectObject(dc, object); }
