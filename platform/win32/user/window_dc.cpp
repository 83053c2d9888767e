// Window DCs: surface DCs of the drawing layer over a window's root surface.
#include "window_dc.h"
#include "window_table.h"

#include <surface_dc.h>

namespace pd::user {

namespace {

// Opens, tracks and closes drawing contexts that paint into the surface of a window's root.
// openWindowDc finds the root, its surface and the window's origin under the table lock, releases
// that lock, creates the context and records it here by handle. closeWindowDc and windowOfDc work
// from that record, so they answer only for contexts opened this way. The two region converters
// carry clip rectangles to and from handles of the drawing layer.
struct WindowDc {
    HWND hwnd = nullptr;
    std::shared_ptr<Surface> surface;  // kept alive while the DC draws into it
};

std::mutex g_dcMutex;

// Allocated once and not deleted, so the map stays usable while statics are torn down at exit.
// Callers hold g_dcMutex.
std::map<HDC, WindowDc>& windowDcs() {
    static auto* dcs = new std::map<HDC, WindowDc>;
    return *dcs;
}

}  // namespace

// Starts from an empty region, so a Region without rectangles gives an empty handle. The caller
// owns the result.
HRGN toRegionHandle(const Region& region) {
    HRGN out = CreateRectRgn(0, 0, 0, 0);
    for (const RECT& r : region.rects()) {
        HRGN part = CreateRectRgn(r.left, r.top, r.right, r.bottom);
        CombineRgn(out, out, part, RGN_OR);
        DeleteObject(part);
    }
    return out;
}

bool fromRegionHandle(HRGN hrgn, Region& out) {
    const DWORD size = GetRegionData(hrgn, 0, nullptr);
    if (size < sizeof(RGNDATAHEADER)) {
        return false;
    }
    std::vector<BYTE> buffer(size);
    auto* data = reinterpret_cast<RGNDATA*>(buffer.data());
    if (GetRegionData(hrgn, size, data) != size) {
        return false;
    }
    const size_t count = data->rdh.nCount;
    // The stated count must fit the buffer: two rectangles need 32 + 2 * 16 = 64 bytes.
    if (sizeof(RGNDATAHEADER) + count * sizeof(RECT) > size) {
        return false;
    }
    out.clear();
    const auto* rects = reinterpret_cast<const RECT*>(buffer.data() + sizeof(RGNDATAHEADER));
    for (size_t i = 0; i < count; ++i) {
        out.add(rects[i]);
    }
    return true;
}

HDC openWindowDc(HWND hwnd, const Region& clipInRoot) {
    std::shared_ptr<Surface> surface;
    POINT origin{};
    {
        auto& table = windowTable();
        std::lock_guard lock(table.mutex);
        Window* w = findWindow(table, hwnd);
        Window* root = w ? rootWindow(table, w) : nullptr;
        if (!root) {
            return nullptr;
        }
        if (!root->surface) {
            root->surface = std::make_shared<Surface>();
            root->surface->resize(root->rect.right - root->rect.left, root->rect.bottom - root->rect.top);
        }
        surface = root->surface;
        origin = originInRoot(table, w);
    }
    Region visible = clipInRoot;
    // Root to window coordinates: with origin (30, 20), a clip starting at x = 30 starts at 0.
    visible.offset(-origin.x, -origin.y);
    HRGN hrgn = toRegionHandle(visible);
    HDC hdc = PdCreateSurfaceDC(surface->pixels(), surface->width(), surface->height(),
                                Surface::kStride * static_cast<int>(sizeof(uint32_t)), origin.x, origin.y, hrgn);
    DeleteObject(hrgn);
    if (hdc) {
        std::lock_guard lock(g_dcMutex);
        windowDcs()[hdc] = WindowDc{hwnd, surface};
    }
    return hdc;
}

bool closeWindowDc(HDC hdc) {
    {
        std::lock_guard lock(g_dcMutex);
        // Erasing decides ownership, so a second close returns false without deleting again.
        if (windowDcs().erase(hdc) == 0) {
            return false;
        }
    }
    PdDeleteSurfaceDC(hdc);
    return true;
}

HWND windowOfDc(HDC hdc) {
    std::lock_guard lock(g_dcMutex);
    auto it = windowDcs().find(hdc);
    return it == windowDcs().end() ? nullptr : it->second.hwnd;
}

}  // namespace pd::user
