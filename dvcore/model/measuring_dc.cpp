// The measuring DC shared by views and text measuring.
#include "measuring_dc.h"

#include "win32_wrappers.h"

namespace {

constexpr int kSide = 2;
constexpr WORD kBitsPerPixel = 24;

HDC g_dc = nullptr;
HBITMAP g_bitmap = nullptr;
HGDIOBJ g_previous = nullptr;
// The handles above are meaningful only while this is above zero. Nothing here locks, so
// acquisitions and releases must not run at the same time on different threads.
int g_count = 0;

}  // namespace

HDC PDAcquireMemoryDC() {
    if (g_count == 0) {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = kSide;
        info.bmiHeader.biHeight = kSide;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = kBitsPerPixel;
        info.bmiHeader.biCompression = BI_RGB;
        HDC screen = GetDC(nullptr);
        if (PDIsWinNT()) {
            void* bits = nullptr;
            // The pixel pointer is dropped because drawing goes through the DC.
            g_bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        } else {
            g_bitmap = CreateCompatibleBitmap(screen, kSide, kSide);
        }
        g_dc = CreateCompatibleDC(screen);
        // The DC's original bitmap is kept because it must be selected back before cleanup.
        g_previous = SelectObject(g_dc, g_bitmap);
        ReleaseDC(nullptr, screen);
    }
    ++g_count;
    return g_dc;
}

void PDReleaseMemoryDC() {
    // A release without an acquisition leaves the count alone instead of going below zero.
    if (g_count == 0) {
        return;
    }
    if (--g_count == 0) {
        // This must come first: GDI does not delete a bitmap that is still selected into a DC, so
        // `g_bitmap` would leak.
        SelectObject(g_dc, g_previous);
        DeleteObject(g_bitmap);
        DeleteDC(g_dc);
        g_dc = nullptr;
        g_bitmap = nullptr;
        g_previous = nullptr;
    }
}

HDC PDGetMemoryDC() {
    return g_dc;
}
