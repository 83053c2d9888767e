// GDI helpers working in device units.
#include "gdi_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "image_rotate.h"

namespace {

// The Windows family of this platform layer: the NT line, with MaskBlt.
constexpr int kWindowsFamily = 5;
// Compared with >= in GdiMaskBlitForFamily: GdiMaskBlit passes 5 and so takes the MaskBlt branch,
// while a caller passing 3 gets the picture built from plain blits.
constexpr int kFamilyWithMaskBlt = 4;
constexpr DWORD kDsna = 0x00220326;          // destination and not source
// A MaskBlt code holds two raster operations: the top byte applies where the mask bit is 0, the
// rest where it is 1. Here 0xCC copies the source under clear bits and 0xAA0029 leaves the target
// alone under set bits.
constexpr DWORD kKeepWhereSetElseCopy = 0xCCAA0029;
// The two halves exchanged: 0xAA keeps the target under clear bits, 0xCC0020 (SRCCOPY) copies
// under set bits.
constexpr DWORD kCopyWhereSet = 0xAACC0020;

// Puts a DC into device units for the lifetime of the object.
class DeviceUnits {
public:
    // A null DC makes the whole object a no-op, which WithBitmapSelected uses when it works with a
    // temporary DC.
    explicit DeviceUnits(HDC dc) : dc_(dc) {
        if (!dc_)
            return;
        // The state must be saved before the mapping is touched, since the destructor returns to
        // exactly this point.
        SaveDC(dc_);
        SetMapMode(dc_, MM_TEXT);
        // MM_TEXT makes one unit one pixel but leaves the origins as they were, so both are zeroed
        // to make (0, 0) the DC's first pixel.
        SetViewportOrgEx(dc_, 0, 0, nullptr);
        SetWindowOrgEx(dc_, 0, 0, nullptr);
    }
    ~DeviceUnits() {
        // -1 pops the latest saved state. This brings back more than the mapping: text and
        // background colours and selected objects changed in between return too.
        if (dc_)
            RestoreDC(dc_, -1);
    }
    // A copy would restore the same DC twice and pop a state saved by somebody else.
    DeviceUnits(const DeviceUnits&) = delete;
    DeviceUnits& operator=(const DeviceUnits&) = delete;

private:
    HDC dc_;
};

// A bitmap of the screen's format (the shared memory DC is compatible with the screen).
HBITMAP ScreenBitmap(int width, int height) {
    // The bitmap does not depend on this DC once made, so the DC is deleted at once. The caller
    // owns the bitmap and must expect null on failure.
    HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    HBITMAP b = CreateCompatibleBitmap(screen, width, height);
    DeleteDC(screen);
    return b;
}

// An empty rectangle passes, null or a reversed one does not. Sizes taken from an accepted
// rectangle are therefore not negative, which the DIB headers below count on.
bool ValidRect(const RECT* r) { return r && r->right >= r->left && r->bottom >= r->top; }

// A positive biHeight means bottom-up rows: the first row in memory is the lowest on screen. With
// BI_RGB the image size may stay 0, and rows are padded to four bytes.
BITMAPINFOHEADER Header24(int width, int height) {
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = 24;
    h.biCompression = BI_RGB;
    return h;
}

}  // namespace

BOOL GdiDeleteObject(HGDIOBJ object) { return DeleteObject(object); }
BOOL GdiDeleteDC(HDC* dc) { return dc ? DeleteDC(*dc) : FALSE; }
// Selecting a null region removes the clip. ERROR is GDI's own failure code for region calls, so a
// null pointer looks to the caller like a failed call.
int GdiResetClip(HDC* dc) { return dc ? SelectClipRgn(*dc, nullptr) : ERROR; }
int GdiExcludeClipRect(HDC* dc, int l, int t, int r, int b) { return dc ? ExcludeClipRect(*dc, l, t, r, b) : ERROR; }
int GdiIntersectClipRect(HDC* dc, int l, int t, int r, int b) { return dc ? IntersectClipRect(*dc, l, t, r, b) : ERROR; }
HGDIOBJ GdiSelectObject(HDC* dc, HGDIOBJ object) { return dc ? SelectObject(*dc, object) : nullptr; }
HBITMAP GdiCreateCompatibleBitmap(HDC* dc, int width, int height) {
    return dc ? CreateCompatibleBitmap(*dc, width, height) : nullptr;
}
// The array must hold two points, the corners of a rectangle; they are converted in place.
BOOL GdiLPtoDPRect(HDC* dc, POINT* points) { return dc && points ? LPtoDP(*dc, points, 2) : FALSE; }

int GetScreenBitsPerPixel() {
    HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    int bits = GetDeviceCaps(screen, BITSPIXEL);
    DeleteDC(screen);
    return bits;
}

namespace {

// Both DCs in device units, the bitmap selected into the source DC (a temporary memory DC
// when there is none) for the copy `blit(source DC)`, everything put back afterwards.
template <class Blit>
void WithBitmapSelected(HDC* target, HDC* source, HBITMAP bitmap, Blit blit) {
    HDC src = source ? *source : CreateCompatibleDC(nullptr);
    {
        // The inner block ends the DeviceUnits objects before a temporary DC is deleted. That DC
        // gets no DeviceUnits of its own, as a new memory DC already starts in MM_TEXT with zero
        // origins.
        DeviceUnits target_units(*target);
        DeviceUnits source_units(source ? src : nullptr);
        // A bitmap can be selected into one DC at a time, so one that is already current in this
        // DC is left in place; the null `previous` then says that there is nothing to put back.
        HGDIOBJ previous = GetCurrentObject(src, OBJ_BITMAP) == bitmap ? nullptr : SelectObject(src, bitmap);
        blit(src);
        if (previous)
            SelectObject(src, previous);
    }
    if (!source)
        DeleteDC(src);
}

}  // namespace

BOOL GdiBlitFromBitmap(HDC* target, HDC* source, HBITMAP bitmap, const RECT* rect, int inflate) {
    if (!target || !bitmap)
        return FALSE;
    POINT corners[2] = {};
    if (rect) {
        POINT mapped[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
        // The corners must be converted here, while the DC still has the caller's mapping;
        // WithBitmapSelected resets it before the copy.
        LPtoDP(source ? *source : *target, mapped, 2);
        // The margin is added after the conversion, so it counts pixels: corners (10, 10) and (20,
        // 20) with an inflate of 2 become (8, 8) and (22, 22), a copy of 14 by 14 taken from and
        // put at the same place.
        corners[0] = POINT{mapped[0].x - inflate, mapped[0].y - inflate};
        corners[1] = POINT{mapped[1].x + inflate, mapped[1].y + inflate};
    }
    // The size serves the copy without a rectangle, which takes the whole bitmap. Zeroed first, it
    // gives an empty copy if GetObjectA fails.
    BITMAP bm{};
    GetObjectA(bitmap, sizeof bm, &bm);
    WithBitmapSelected(target, source, bitmap, [&](HDC src) {
        if (rect)
            BitBlt(*target, corners[0].x, corners[0].y, corners[1].x - corners[0].x, corners[1].y - corners[0].y, src,
                   corners[0].x, corners[0].y, SRCCOPY);
        else
            BitBlt(*target, 0, 0, bm.bmWidth, bm.bmHeight, src, 0, 0, SRCCOPY);
    });
    // TRUE tells that the arguments were accepted; the result of BitBlt is not passed on.
    return TRUE;
}

BOOL GdiBlitBitmapSelected(HDC* target, HBITMAP target_bitmap, HDC* source, HBITMAP source_bitmap, const RECT* rect,
                           int inflate) {
    if (!target)
        return FALSE;
    // The target bitmap is put into the target DC for the duration of the copy, with null again
    // standing for "was already there".
    HGDIOBJ previous = GetCurrentObject(*target, OBJ_BITMAP) == target_bitmap ? nullptr : SelectObject(*target, target_bitmap);
    GdiBlitFromBitmap(target, source, source_bitmap, rect, inflate);
    if (previous)
        SelectObject(*target, previous);
    return TRUE;
}

// Copies through a temporary memory DC holding the new bitmap, with `dc` as the source side. The
// result is in the screen's format, whatever the original's, and belongs to the caller.
HBITMAP GdiCopyBitmap(HDC* dc, HBITMAP bitmap) {
    if (!dc || !bitmap)
        return nullptr;
    BITMAP bm{};
    if (!GetObjectA(bitmap, sizeof bm, &bm))
        return nullptr;
    HBITMAP copy = ScreenBitmap(bm.bmWidth, bm.bmHeight);
    if (!copy)
        return nullptr;
    HDC memory = CreateCompatibleDC(*dc);
    // The null rectangle asks for the whole bitmap. The call takes `copy` out of the memory DC
    // again, so the DC can be deleted and the caller can select the bitmap elsewhere.
    GdiBlitBitmapSelected(&memory, copy, dc, bitmap, nullptr, 0);
    DeleteDC(memory);
    return copy;
}

BOOL GdiBlitRectFromBitmap(HDC* target, HDC* source, HBITMAP bitmap, const RECT* rect, POINT source_point) {
    if (!target || !bitmap || !rect)
        return FALSE;
    POINT pts[3] = {{rect->left, rect->top}, {rect->right, rect->bottom}, source_point};
    // The source point goes through the same mapping as the rectangle, before the DCs are reset.
    // Unlike GdiBlitFromBitmap, the two sides of the copy can thus lie at different places.
    LPtoDP(source ? *source : *target, pts, 3);
    WithBitmapSelected(target, source, bitmap, [&](HDC src) {
        BitBlt(*target, pts[0].x, pts[0].y, pts[1].x - pts[0].x, pts[1].y - pts[0].y, src, pts[2].x, pts[2].y, SRCCOPY);
    });
    return TRUE;
}

BOOL GdiBlitRectSelected(HDC* target, HBITMAP target_bitmap, HDC* source, HBITMAP source_bitmap, const RECT* rect,
                         POINT source_point) {
    if (!target)
        return FALSE;
    HGDIOBJ previous = GetCurrentObject(*target, OBJ_BITMAP) == target_bitmap ? nullptr : SelectObject(*target, target_bitmap);
    GdiBlitRectFromBitmap(target, source, source_bitmap, rect, source_point);
    if (previous)
        SelectObject(*target, previous);
    return FALSE;  // callers have always been told false here
}

// The two outputs are written after everything has succeeded; on false they keep their old values
// and nothing is left allocated.
bool GdiCopyRectToMemDC(HDC* memory_dc, HBITMAP* bitmap, HDC* dc, const RECT* rect) {
    if (!memory_dc || !bitmap || !dc || !ValidRect(rect))
        return false;
    HDC memory = CreateCompatibleDC(*dc);
    if (!memory)
        return false;
    const int width = rect->right - rect->left, height = rect->bottom - rect->top;
    // Made compatible with the caller's DC, not with the new memory DC: that one still holds its
    // initial monochrome bitmap and would yield a monochrome capture.
    HBITMAP b = CreateCompatibleBitmap(*dc, width, height);
    if (!b) {
        DeleteDC(memory);
        return false;
    }
    {
        // The mapping is reset before the copy, so the rectangle counts in pixels here, not in the
        // DC's logical units.
        DeviceUnits source_units(*dc);
        DeviceUnits memory_units(memory);
        HGDIOBJ previous = SelectObject(memory, b);
        BitBlt(memory, 0, 0, width, height, *dc, rect->left, rect->top, SRCCOPY);
        // The bitmap is handed over unselected: the caller has to select it into the memory DC
        // before using the two together.
        SelectObject(memory, previous);
    }
    *memory_dc = memory;
    *bitmap = b;
    return true;
}

// Colour 0 returns before anything is drawn, so RGB(0, 0, 0) leaves the DC as it was.
void GdiFillWithColor(HDC* dc, COLORREF color, const RECT* rect) {
    if (!dc || !color)
        return;
    HBRUSH brush = CreateSolidBrush(color);
    // FillRect is given the brush, but FloodFill paints with the selected one. It spreads from (0,
    // 0) and stops at pixels that already have `color`.
    HGDIOBJ previous = SelectObject(*dc, brush);
    if (rect)
        FillRect(*dc, rect, brush);
    else
        FloodFill(*dc, 0, 0, color);
    // A brush must be out of the DC before it can be deleted.
    SelectObject(*dc, previous);
    DeleteObject(brush);
}

bool GdiMaskBlitForFamily(HDC* target, HDC* source, const RECT* rect, int width, int height, const void* mask_bits,
                          BOOL invert, int family) {
    if (!target || !source || !rect || !mask_bits)
        return false;
    // The rectangle is in pixels. The destructor also takes back the text and background colours
    // set further down.
    DeviceUnits target_units(*target);
    DeviceUnits source_units(*source);
    HBITMAP mask = CreateBitmap(width, height, 1, 1, mask_bits);
    if (!mask)
        return false;
    bool ok = true;
    if (family >= kFamilyWithMaskBlt) {
        ok = MaskBlt(*target, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, *source, 0, 0,
                     mask, 0, 0, invert ? kKeepWhereSetElseCopy : kCopyWhereSet);
        DeleteObject(mask);
        return ok;
    }
    // When a monochrome bitmap is copied to a colour DC, set bits take the background colour and
    // clear bits the text colour. White and black turn the mask into all-ones and all-zeros
    // pixels, which the raster operations below need.
    SetBkColor(*target, RGB(255, 255, 255));
    SetTextColor(*target, RGB(0, 0, 0));
    HDC mask_dc = CreateCompatibleDC(*target);
    HGDIOBJ old_mask = SelectObject(mask_dc, mask);
    HDC picture_dc = CreateCompatibleDC(*source);
    // A scratch copy is masked instead of the source, which stays unchanged.
    HBITMAP picture = CreateCompatibleBitmap(*source, width, height);
    HGDIOBJ old_picture = SelectObject(picture_dc, picture);
    BitBlt(picture_dc, 0, 0, width, height, *source, 0, 0, SRCCOPY);
    // Without `invert`, a source byte 0xC8 over a target byte 0x32 gives, under a set bit, C8
    // here, 00 in the target after the next blit, and C8 once they are ORed. Under a clear bit it
    // gives 00, 32 and 32. `invert` exchanges the two operations.
    BitBlt(picture_dc, 0, 0, width, height, mask_dc, 0, 0, invert ? kDsna : SRCAND);
    BitBlt(*target, rect->left, rect->top, width, height, mask_dc, 0, 0, invert ? SRCAND : kDsna);
    BitBlt(*target, rect->left, rect->top, width, height, picture_dc, 0, 0, SRCPAINT);
    // Both bitmaps leave their DCs first, as GDI does not delete a bitmap that is still selected.
    SelectObject(picture_dc, old_picture);
    SelectObject(mask_dc, old_mask);
    DeleteDC(picture_dc);
    DeleteDC(mask_dc);
    DeleteObject(picture);
    DeleteObject(mask);
    return ok;
}

bool GdiMaskBlit(HDC* target, HDC* source, const RECT* rect, int width, int height, const void* mask_bits, BOOL invert) {
    return GdiMaskBlitForFamily(target, source, rect, width, height, mask_bits, invert, kWindowsFamily);
}

bool GdiAlphaBlendRect(HDC* target, HDC* source, const RECT* rect, float weight) {
    if (!target || !source || !rect || weight >= 0.99f)
        return false;
    DeviceUnits target_units(*target);
    DeviceUnits source_units(*source);
    const int width = rect->right - rect->left, height = rect->bottom - rect->top;
    if (weight <= 0.01f) {
        BitBlt(*target, rect->left, rect->top, width, height, *source, 0, 0, SRCCOPY);
        return false;
    }
    if (width <= 0 || height <= 0)
        return false;
    // Rows are rounded up to four bytes: 5 pixels take 120 bits, (120 + 31) / 32 = 4 words, so 16
    // bytes for 15 of colour.
    const size_t row = static_cast<size_t>((width * 24 + 31) / 32) * 4;
    std::vector<BYTE> picture(row * height), backdrop(row * height);
    BITMAPINFO info{};
    info.bmiHeader = Header24(width, height);
    HBITMAP source_bitmap = static_cast<HBITMAP>(GetCurrentObject(*source, OBJ_BITMAP));
    if (GetDIBits(*source, source_bitmap, 0, static_cast<UINT>(height), picture.data(), &info, DIB_RGB_COLORS) != height)
        return false;
    HBITMAP copy = CreateCompatibleBitmap(*target, width, height);
    // The source DC is borrowed to capture the target's rectangle; its own bitmap goes back before
    // GetDIBits, which wants `copy` unselected.
    HGDIOBJ previous = SelectObject(*source, copy);
    BitBlt(*source, 0, 0, width, height, *target, rect->left, rect->top, SRCCOPY);
    SelectObject(*source, previous);
    // GetDIBits may write to the header it is given, so a fresh one is set up before the next use.
    info.bmiHeader = Header24(width, height);
    int rows = GetDIBits(*source, copy, 0, static_cast<UINT>(height), backdrop.data(), &info, DIB_RGB_COLORS);
    DeleteObject(copy);
    if (rows != height)
        return false;
    // The weight in 1024ths. At 0.25, e is 256, and a backdrop byte of 200 with a picture byte of
    // 100 gives (51200 + 76800) >> 10 = 125. The two shares add up to 1024, so no result passes
    // 255.
    const int e = static_cast<int>(std::lround(weight * 1024));
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<BYTE>((e * backdrop[i] + (1024 - e) * picture[i]) >> 10);
    info.bmiHeader = Header24(width, height);
    SetDIBitsToDevice(*target, rect->left, rect->top, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                      static_cast<UINT>(height), picture.data(), &info, DIB_RGB_COLORS);
    return true;
}

namespace {

// A 24-bit bottom-up DIB section selected into its own memory DC.
class DibCanvas {
public:
    DibCanvas(HDC compatible, int width, int height) : width_(width), height_(height) {
        BITMAPINFO info{};
        info.bmiHeader = Header24(width, height);
        void* bits = nullptr;
        // The pixels belong to the DIB section and go with it. If a step fails, the handles stay
        // null and Valid() answers false, so test it before drawing.
        bitmap_ = CreateDIBSection(compatible, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        bits_ = static_cast<BYTE*>(bits);
        dc_ = bitmap_ ? CreateCompatibleDC(compatible) : nullptr;
        if (dc_)
            previous_ = SelectObject(dc_, bitmap_);
    }
    ~DibCanvas() {
        if (dc_) {
            // Deselect, delete the DC, then the bitmap: a selected bitmap could not be deleted.
            SelectObject(dc_, previous_);
            DeleteDC(dc_);
        }
        if (bitmap_)
            DeleteObject(bitmap_);
    }
    DibCanvas(const DibCanvas&) = delete;
    DibCanvas& operator=(const DibCanvas&) = delete;

    bool Valid() const { return dc_ && bits_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Drawing must be finished before the bits are read or written directly.
    BYTE* Bits() const {
        GdiFlush();
        return bits_;
    }
    // The position is in the source DC's units; the callers here hold DeviceUnits on it, which
    // makes them pixels.
    bool CopyFrom(HDC source, int x, int y) const {
        return BitBlt(dc_, 0, 0, width_, height_, source, x, y, SRCCOPY);
    }
    bool CopyTo(HDC target, int x, int y) const {
        GdiFlush();
        return BitBlt(target, x, y, width_, height_, dc_, 0, 0, SRCCOPY);
    }

private:
    int width_;
    int height_;
    HBITMAP bitmap_ = nullptr;
    BYTE* bits_ = nullptr;
    HDC dc_ = nullptr;
    HGDIOBJ previous_ = nullptr;
};

// The blocks that RotateBits24 and SkewBits24 hand out are released with free, so the default
// delete of unique_ptr would not do.
struct FreeBits {
    void operator()(BYTE* bits) const { free(bits); }
};
using PixelBlock = std::unique_ptr<BYTE, FreeBits>;

// A view of `rows` rows of a bottom-up 24-bit block, `top` rows below its visual top,
// starting at column `left`.
Image24 RowsView(BYTE* bits, int width, int height, int left, int top, int columns, int rows) {
    const auto stride = static_cast<int32_t>(DibStride(width, 24));
    // The lowest row of the view comes first in memory. With height 10, top 2 and 3 rows it is row
    // 10 - 2 - 3 = 5; rows 5 to 7 are then the visual rows 4 to 2. The stride is that of the whole
    // block.
    BYTE* first = bits + static_cast<size_t>(height - top - rows) * stride + static_cast<size_t>(left) * 3;
    return Image24{static_cast<uint32_t>(columns), static_cast<uint32_t>(rows), first, stride, stride * rows};
}

// Lays every pixel of the overlay that is not the key colour onto the canvas with the
// overlay's top-left corner at (left, top), clipped to the canvas.
void LayOver(const DibCanvas& canvas, BYTE* overlay, int width, int height, int left, int top, COLORREF key) {
    // Cuts at the right and bottom edges: a 90-pixel overlay at left 30 on a canvas 100 wide keeps
    // 70 columns. `left` and `top` must not be negative, which both callers ensure.
    const int columns = std::min(width, canvas.Width() - left);
    const int rows = std::min(height, canvas.Height() - top);
    if (columns <= 0 || rows <= 0)
        return;
    const Image24 source = RowsView(overlay, width, height, 0, 0, columns, rows);
    Image24 target = RowsView(canvas.Bits(), canvas.Width(), canvas.Height(), left, top, columns, rows);
    CopyImageExceptColor24(&source, &target, key);
}

int RectWidth(const RECT& r) { return r.right - r.left; }
int RectHeight(const RECT& r) { return r.bottom - r.top; }

bool RotateOverRectWorker(HDC picture, HDC backdrop, float angle, const RECT& picture_rect, const RECT& backdrop_rect,
                          COLORREF key) {
    DeviceUnits picture_units(picture);
    DeviceUnits backdrop_units(backdrop);
    DibCanvas canvas(backdrop, RectWidth(backdrop_rect), RectHeight(backdrop_rect));
    DibCanvas original(picture, RectWidth(picture_rect), RectHeight(picture_rect));
    if (!canvas.Valid() || !original.Valid())
        return false;
    canvas.CopyFrom(backdrop, 0, 0);
    original.CopyFrom(picture, 0, 0);
    // Bottom-up rows turn the other way round: the negated angle turns the picture clockwise.
    int width = 0, height = 0;
    BYTE* turned_bits = nullptr;
    if (RotateBits24(original.Width(), original.Height(), original.Bits(), -angle, &width, &height, &turned_bits, key) !=
        kImageOk)
        return false;
    // The block is owned from here on, so it is freed whichever way the function ends.
    const PixelBlock turned(turned_bits);
    // Centres the turned picture: 60 pixels on a canvas of 100 start at 20. One of 140 would start
    // at -20, is moved to 0 and loses its right part in LayOver.
    LayOver(canvas, turned.get(), width, height, std::max((canvas.Width() - width) / 2, 0),
            std::max((canvas.Height() - height) / 2, 0), key);
    canvas.CopyTo(picture, 0, 0);
    return true;
}

}  // namespace

bool GdiRotateOverRect(HDC* picture, HDC* backdrop, float angle, const RECT* picture_rect, const RECT* backdrop_rect,
                       COLORREF key) {
    if (!picture || !backdrop || !ValidRect(picture_rect) || !ValidRect(backdrop_rect))
        return false;
    return RotateOverRectWorker(*picture, *backdrop, angle, *picture_rect, *backdrop_rect, key);
}

// Builds the picture in memory like the rotation, but reads and writes the target at the
// rectangles' own corners; the backdrop is still taken from (0, 0).
bool GdiBlendBitmapRect(HDC* target, HDC* backdrop, const RECT* picture_rect, const RECT* backdrop_rect, float angle,
                        COLORREF key) {
    // An upside-down rectangle would otherwise ask for a top-down DIB section.
    if (!target || !backdrop || !ValidRect(picture_rect) || !ValidRect(backdrop_rect))
        return false;
    DeviceUnits target_units(*target);
    DeviceUnits backdrop_units(*backdrop);
    DibCanvas canvas(*backdrop, RectWidth(*backdrop_rect), RectHeight(*backdrop_rect));
    DibCanvas original(*target, RectWidth(*picture_rect), RectHeight(*picture_rect));
    if (!canvas.Valid() || !original.Valid())
        return false;
    canvas.CopyFrom(*backdrop, 0, 0);
    original.CopyFrom(*target, picture_rect->left, picture_rect->top);
    BITMAPINFOHEADER header{};
    BYTE* sheared_bits = nullptr;
    if (!SkewBits24(original.Width(), original.Height(), original.Bits(), angle, &header, &sheared_bits, key))
        return false;
    const PixelBlock sheared(sheared_bits);
    // The shear can change the width, so that comes from the returned header, while the height
    // stays the picture's own.
    LayOver(canvas, sheared.get(), header.biWidth, original.Height(), 0, 0, key);
    canvas.CopyTo(*target, backdrop_rect->left, backdrop_rect->top);
    return true;
}
