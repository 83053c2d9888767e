// Window DCs: which DC belongs to which window, over the window's root surface.
#include "window_dc.h"
#include "window_table.h"

#include <algorithm>

namespace pd::user {

namespace {

struct WindowDc {
    HWND hwnd = nullptr;
    Region clip;
};

std::mutex g_dcMutex;
uintptr_t g_nextDc = 0x30000;

std::map<HDC, WindowDc>& windowDcs() {
    static auto* dcs = new std::map<HDC, WindowDc>;
    return *dcs;
}

uint32_t toPixel(COLORREF color) {
    return (static_cast<uint32_t>(GetRValue(color)) << 16) | (static_cast<uint32_t>(GetGValue(color)) << 8) |
           GetBValue(color);
}

}  // namespace

HDC openWindowDc(HWND hwnd, const Region& clipInRoot) {
    std::lock_guard lock(g_dcMutex);
    auto hdc = reinterpret_cast<HDC>(g_nextDc);
    g_nextDc += 4;
    windowDcs().emplace(hdc, WindowDc{hwnd, clipInRoot});
    return hdc;
}

bool closeWindowDc(HDC hdc) {
    std::lock_guard lock(g_dcMutex);
    return windowDcs().erase(hdc) != 0;
}

HWND windowOfDc(HDC hdc) {
    std::lock_guard lock(g_dcMutex);
    auto it = windowDcs().find(hdc);
    return it == windowDcs().end() ? nullptr : it->second.hwnd;
}

bool windowDcClip(HDC hdc, Region& clipInRoot) {
    std::lock_guard lock(g_dcMutex);
    auto it = windowDcs().find(hdc);
    if (it == windowDcs().end()) {
        return false;
    }
    clipInRoot = it->second.clip;
    return true;
}

void fillRootRegion(HWND hwnd, const Region& regionInRoot, COLORREF color) {
    auto& table = windowTable();
    std::lock_guard lock(table.mutex);
    Window* root = rootWindow(table, findWindow(table, hwnd));
    if (!root || !root->surface) {
        return;
    }
    Surface& s = *root->surface;
    Region area = regionInRoot;
    area.intersect(RECT{0, 0, s.width, s.height});
    const uint32_t pixel = toPixel(color);
    for (const RECT& r : area.rects()) {
        for (LONG y = r.top; y < r.bottom; ++y) {
            std::fill_n(s.pixels.begin() + static_cast<ptrdiff_t>(y) * s.width + r.left, r.right - r.left, pixel);
        }
    }
}

}  // namespace pd::user
