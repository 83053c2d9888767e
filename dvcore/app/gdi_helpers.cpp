// GDI helpers: 3-D frames, mapping copies, masked bitmap blits.
#include "gdi_helpers.h"

namespace {

// Destination AND NOT source: clears the image where the mask is white.
constexpr DWORD kGdiRopDSna = 0x220326;
constexpr COLORREF kGdiDisabledGrey = 0x808080;

// A memory DC holding a bitmap until it goes out of scope.
class GdiMemoryDc {
public:
    GdiMemoryDc(HDC like, HBITMAP bitmap) : m_dc(CreateCompatibleDC(like)), m_bitmap(bitmap) {
        if (m_dc && m_bitmap) {
            m_old = SelectObject(m_dc, m_bitmap);
        }
    }
    ~GdiMemoryDc() {
        if (m_dc) {
            if (m_old) {
                SelectObject(m_dc, m_old);
            }
            DeleteDC(m_dc);
        }
    }
    GdiMemoryDc(const GdiMemoryDc&) = delete;
    GdiMemoryDc& operator=(const GdiMemoryDc&) = delete;
    bool Ok() const { return m_dc && m_bitmap && m_old; }
    HDC Dc() const { return m_dc; }

private:
    HDC m_dc;
    HBITMAP m_bitmap;
    HGDIOBJ m_old = nullptr;
};

// The device size in logical units of dc.
POINT GdiLogicalSize(HDC dc, int width, int height) {
    POINT size[2] = {{0, 0}, {width, height}};
    DPtoLP(dc, size, 2);
    return POINT{size[1].x - size[0].x, size[1].y - size[0].y};
}

}  // namespace

void DrawFrame3D(HDC dc, const RECT& rect, COLORREF first, COLORREF second) {
    HPEN light = CreatePen(PS_SOLID, 1, first);
    HPEN dark = CreatePen(PS_SOLID, 1, second);
    HGDIOBJ old = SelectObject(dc, light);
    const int right = rect.right - 1;
    const int bottom = rect.bottom - 1;
    MoveToEx(dc, rect.left, bottom, nullptr);
    LineTo(dc, rect.left, rect.top);
    LineTo(dc, right, rect.top);
    SelectObject(dc, dark);
    LineTo(dc, right, bottom);
    LineTo(dc, rect.left - 1, bottom);
    SelectObject(dc, old);
    DeleteObject(light);
    DeleteObject(dark);
}

void CopyMapping(HDC target, HDC source) {
    SIZE viewport{}, window{};
    SetMapMode(target, GetMapMode(source));
    GetViewportExtEx(source, &viewport);
    GetWindowExtEx(source, &window);
    SetViewportExtEx(target, viewport.cx, viewport.cy, nullptr);
    SetWindowExtEx(target, window.cx, window.cy, nullptr);
}

namespace {

// The monochrome mask (white where the transparent colour is) and the image with those
// pixels cleared; both width x height, in device units.
struct GdiMaskedImage {
    HBITMAP mask = nullptr;
    HBITMAP image = nullptr;
    ~GdiMaskedImage() {
        if (mask) {
            DeleteObject(mask);
        }
        if (image) {
            DeleteObject(image);
        }
    }
};

bool GdiBuildMask(HDC dc, int width, int height, HBITMAP bitmap, int sourceX, int sourceY, COLORREF transparent,
                  GdiMaskedImage* out) {
    if (width <= 0 || height <= 0 || !bitmap) {
        return false;
    }
    out->mask = CreateBitmap(width, height, 1, 1, nullptr);
    out->image = CreateCompatibleBitmap(dc, width, height);
    GdiMemoryDc source(dc, bitmap);
    GdiMemoryDc mask(dc, out->mask);
    GdiMemoryDc image(dc, out->image);
    if (!source.Ok() || !mask.Ok() || !image.Ok()) {
        return false;
    }
    const COLORREF oldBack = SetBkColor(source.Dc(), transparent);
    BitBlt(mask.Dc(), 0, 0, width, height, source.Dc(), sourceX, sourceY, SRCCOPY);
    SetBkColor(source.Dc(), oldBack);
    BitBlt(image.Dc(), 0, 0, width, height, source.Dc(), sourceX, sourceY, SRCCOPY);
    // Mask to colour: white stays white, black stays black.
    SetBkColor(image.Dc(), RGB(255, 255, 255));
    SetTextColor(image.Dc(), RGB(0, 0, 0));
    BitBlt(image.Dc(), 0, 0, width, height, mask.Dc(), 0, 0, kGdiRopDSna);
    return true;
}

}  // namespace

void DrawTransparentBitmap(HDC dc, int x, int y, int width, int height, HBITMAP bitmap, int sourceX, int sourceY,
                           COLORREF transparent) {
    GdiMaskedImage parts;
    if (!dc || !GdiBuildMask(dc, width, height, bitmap, sourceX, sourceY, transparent, &parts)) {
        return;
    }
    const POINT size = GdiLogicalSize(dc, width, height);
    GdiMemoryDc mask(dc, parts.mask);
    GdiMemoryDc image(dc, parts.image);
    const COLORREF oldBack = SetBkColor(dc, RGB(255, 255, 255));
    const COLORREF oldText = SetTextColor(dc, RGB(0, 0, 0));
    StretchBlt(dc, x, y, size.x, size.y, mask.Dc(), 0, 0, width, height, SRCAND);
    StretchBlt(dc, x, y, size.x, size.y, image.Dc(), 0, 0, width, height, SRCPAINT);
    SetBkColor(dc, oldBack);
    SetTextColor(dc, oldText);
}

void DrawDisabledBitmap(HDC dc, int x, int y, int width, int height, HBITMAP bitmap, int sourceX, int sourceY,
                        COLORREF transparent) {
    GdiMaskedImage parts;
    if (!dc || !GdiBuildMask(dc, width, height, bitmap, sourceX, sourceY, transparent, &parts)) {
        return;
    }
    const POINT size = GdiLogicalSize(dc, width, height);
    const POINT one = GdiLogicalSize(dc, 1, 1);
    GdiMemoryDc mask(dc, parts.mask);
    const COLORREF oldBack = SetBkColor(dc, RGB(255, 255, 255));
    const COLORREF oldText = SetTextColor(dc, RGB(0, 0, 0));
    // The mask is white where the picture is not: MERGEPAINT paints the shape white.
    StretchBlt(dc, x + one.x, y + one.y, size.x, size.y, mask.Dc(), 0, 0, width, height, MERGEPAINT);
    // The mask's black becomes the text colour: the shape ANDs grey, the rest white.
    SetTextColor(dc, kGdiDisabledGrey);
    StretchBlt(dc, x, y, size.x, size.y, mask.Dc(), 0, 0, width, height, SRCAND);
    SetBkColor(dc, oldBack);
    SetTextColor(dc, oldText);
}
