// Reading back what windows painted: pixels and PNG snapshots; process identity of windows.
#include "headless_driver.h"
#include "window_table.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace pd::user {

namespace {

constexpr COLORREF kInvalidColor = 0xFFFFFFFF;

struct Snapshot {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

// The window's client area cut from its root surface (parts outside the surface stay white).
bool snapshotOf(HWND hwnd, Snapshot& out) {
    auto& table = windowTable();
    std::lock_guard lock(table.mutex);
    Window* w = findWindow(table, hwnd);
    Window* root = w ? rootWindow(table, w) : nullptr;
    if (!root || !root->surface) {
        return false;
    }
    const POINT origin = originInRoot(table, w);
    const Surface& s = *root->surface;
    out.width = w->rect.right - w->rect.left;
    out.height = w->rect.bottom - w->rect.top;
    out.pixels.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height), 0xFFFFFFu);
    for (int y = 0; y < out.height; ++y) {
        const int sy = origin.y + y;
        if (sy < 0 || sy >= s.height) {
            continue;
        }
        for (int x = 0; x < out.width; ++x) {
            const int sx = origin.x + x;
            if (sx >= 0 && sx < s.width) {
                out.pixels[static_cast<size_t>(y) * out.width + x] = s.pixels[static_cast<size_t>(sy) * s.width + sx];
            }
        }
    }
    return true;
}

}  // namespace

COLORREF windowPixel(HWND hwnd, int x, int y) {
    auto& table = windowTable();
    std::lock_guard lock(table.mutex);
    Window* w = findWindow(table, hwnd);
    Window* root = w ? rootWindow(table, w) : nullptr;
    if (!root || !root->surface || x < 0 || y < 0 || x >= w->rect.right - w->rect.left ||
        y >= w->rect.bottom - w->rect.top) {
        return kInvalidColor;
    }
    const POINT origin = originInRoot(table, w);
    const Surface& s = *root->surface;
    const int sx = origin.x + x;
    const int sy = origin.y + y;
    if (sx < 0 || sy < 0 || sx >= s.width || sy >= s.height) {
        return kInvalidColor;
    }
    const uint32_t p = s.pixels[static_cast<size_t>(sy) * s.width + sx];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

bool saveWindowPng(HWND hwnd, const char* path) {
    Snapshot shot;
    if (!path || !snapshotOf(hwnd, shot) || shot.width <= 0 || shot.height <= 0) {
        return false;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "wb"), std::fclose);
    if (!file) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<png_byte> row(static_cast<size_t>(shot.width) * 3);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(shot.width), static_cast<png_uint_32>(shot.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            const uint32_t p = shot.pixels[static_cast<size_t>(y) * shot.width + x];
            row[static_cast<size_t>(x) * 3] = static_cast<png_byte>((p >> 16) & 0xFF);
            row[static_cast<size_t>(x) * 3 + 1] = static_cast<png_byte>((p >> 8) & 0xFF);
            row[static_cast<size_t>(x) * 3 + 2] = static_cast<png_byte>(p & 0xFF);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

void assignWindowToProcess(HWND hwnd, DWORD processId) {
    auto& table = windowTable();
    std::lock_guard lock(table.mutex);
    if (Window* w = findWindow(table, hwnd)) {
        w->processId = processId;
    }
}

}  // namespace pd::user
