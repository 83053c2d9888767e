// Reading back what windows painted: pixels and PNG snapshots; process identity of windows.
#include "headless_driver.h"
#include "window_table.h"

#include <surface_dc.h>

#include <algorithm>

namespace pd::user {

namespace {

constexpr COLORREF kInvalidColor = 0xFFFFFFFF;

}  // namespace

// Takes x and y from the window's own upper-left corner and reads the pixel from its root's
// surface. Failure gives 0xFFFFFFFF, which no real pixel can equal, since RGB leaves the top byte
// zero.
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
    // A child can reach beyond its root, so a point inside the window may still miss the surface;
    // at() itself checks no bounds.
    if (sx < 0 || sy < 0 || sx >= s.width() || sy >= s.height()) {
        return kInvalidColor;
    }
    const uint32_t p = s.at(sx, sy);
    // Red is the high colour byte in the surface but the low one in a COLORREF: 0x00112233 becomes
    // 0x00332211.
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

bool saveWindowPng(HWND hwnd, const char* path) {
    // Shared ownership keeps the surface alive once the lock is released, so the PNG is written
    // without holding the window table's mutex.
    std::shared_ptr<Surface> surface;
    RECT area{};
    {
        auto& table = windowTable();
        std::lock_guard lock(table.mutex);
        Window* w = findWindow(table, hwnd);
        Window* root = w ? rootWindow(table, w) : nullptr;
        if (!root || !root->surface) {
            return false;
        }
        const POINT origin = originInRoot(table, w);
        surface = root->surface;
        area = {origin.x, origin.y, origin.x + (w->rect.right - w->rect.left),
                origin.y + (w->rect.bottom - w->rect.top)};
    }
    // Only the part of the window that lies on its root surface can be saved.
    area.left = std::max<LONG>(area.left, 0);
    area.top = std::max<LONG>(area.top, 0);
    area.right = std::min<LONG>(area.right, surface->width());
    area.bottom = std::min<LONG>(area.bottom, surface->height());
    // A window wholly outside its root's surface ends up with an empty or reversed area, such as
    // left 50 with right cut to 40.
    if (!path || area.right <= area.left || area.bottom <= area.top) {
        return false;
    }
    // The address of the first pixel and the full row stride in bytes, 2048 * 4 = 8192, pick the
    // rectangle out of the larger buffer.
    return PdSaveSurfacePng(&surface->at(area.left, area.top), area.right - area.left, area.bottom - area.top,
                            Surface::kStride * static_cast<int>(sizeof(uint32_t)), path);
}

void assignWindowToProcess(HWND hwnd, DWORD processId) {
    auto& table = windowTable();
    std::lock_guard lock(table.mutex);
    if (Window* w = findWindow(table, hwnd)) {
        w->processId = processId;
    }
}

}  // namespace pd::user
