// Device contexts: the drawing state and the pixels a DC draws into.
#pragma once

#include "bitmap.h"
#include "path_data.h"
#include "region.h"

#include <optional>
#include <vector>

namespace pd::gdi {

struct Font;
struct MetafileRecorder;
struct PrintJob;

enum class DcType { Memory, Display, Surface, Metafile, Printer };

struct DcState {
    std::shared_ptr<Pen> pen;
    std::shared_ptr<Brush> brush;
    std::shared_ptr<Object> font;
    std::shared_ptr<Bitmap> bitmap;
    std::shared_ptr<Palette> palette;
    HGDIOBJ pen_handle = nullptr, brush_handle = nullptr, font_handle = nullptr, bitmap_handle = nullptr,
            palette_handle = nullptr;
    int rop2 = R2_COPYPEN;
    int bk_mode = OPAQUE;
    COLORREF bk_color = 0xFFFFFF;
    COLORREF text_color = 0;
    COLORREF dc_brush_color = 0xFFFFFF;
    COLORREF dc_pen_color = 0;
    int poly_fill = ALTERNATE;
    int stretch_mode = BLACKONWHITE;
    int graphics_mode = GM_COMPATIBLE;
    int arc_direction = AD_COUNTERCLOCKWISE;
    UINT text_align = 0;
    int char_extra = 0;
    float miter_limit = 10.0f;
    int map_mode = MM_TEXT;
    POINT window_org{0, 0}, viewport_org{0, 0};
    SIZE window_ext{1, 1}, viewport_ext{1, 1};
    // World to page space (GM_ADVANCED); applied before the window-to-viewport mapping.
    XFORM world{1, 0, 0, 1, 0, 0};
    // Applied after the window-to-viewport mapping: places a metafile being played.
    double post_sx = 1, post_sy = 1, post_dx = 0, post_dy = 0;
    POINT brush_org{0, 0};
    POINT current{0, 0};
    std::optional<RegionData> clip;  // device units; none = no clipping
};

struct Dc : Object {
    static constexpr ObjectKind kKind = ObjectKind::Dc;
    Dc() : Object(kKind) {}
    ~Dc() override;
    DcType type = DcType::Memory;
    DcState s;
    std::vector<DcState> saved;
    PathData path;
    bool path_open = false;
    bool path_closed = false;  // EndPath done, path waiting to be used
    // Surface DCs: external pixels, device origin, visible region (device units).
    uint32_t* surface = nullptr;
    int surface_width = 0, surface_height = 0, surface_stride = 0;
    POINT origin{0, 0};
    std::optional<RegionData> visible;
    std::shared_ptr<Bitmap> own_surface;         // display DCs draw into a private screen bitmap
    std::shared_ptr<MetafileRecorder> recorder;  // enhanced-metafile DCs
    std::shared_ptr<PrintJob> print_job;         // printer DCs
    int log_pixels = 96;

    // Logical to device transform, double precision (the caller rounds).
    void LpToDp(double& x, double& y) const;
    void DpToLp(double& x, double& y) const;
    POINT ToDevice(int x, int y) const;
    // Device pixels per logical unit along each axis (world scale included).
    double ScaleX() const;
    double ScaleY() const;
    // Device pixels per logical unit for widths that have no direction (pens, fonts).
    double LineScale() const;
    // The world transform turns or shears: logical boxes no longer map to device boxes.
    bool Turned() const { return s.world.eM12 != 0 || s.world.eM21 != 0; }
    // The whole mapping mirrors the picture (arc directions turn round).
    bool Mirrored() const;
    int DeviceWidth() const;
    int DeviceHeight() const;
    int BitsPerPixel() const;
};

std::shared_ptr<Dc> GetDc(HDC hdc);
bool IsIdentity(const XFORM& x);
// The transform that applies `a`, then `b`.
XFORM Combine(const XFORM& a, const XFORM& b);
// Sets (mode 0) or modifies (MWT_*) the world transform whatever the graphics mode, recording
// it on a metafile DC; false for a transform that cannot be inverted.
bool ChangeWorldTransform(Dc& dc, const XFORM* xform, DWORD mode);
// Runs f on the DC of a handle; `fail` (with ERROR_INVALID_HANDLE) for an unknown handle.
template <class T, class F>
T WithDc(HDC hdc, T fail, F f) {
    auto dc = GetDc(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return fail;
    }
    return f(*dc);
}
inline HDC AsHdc(HGDIOBJ h) { return reinterpret_cast<HDC>(h); }
inline long RoundToInt(double v) {
    // GDI rounds halves away from zero (as MulDiv does); coordinates stay within 2^27 so that
    // sums and differences of them fit an int.
    constexpr double kLimit = 1 << 27;
    if (!(v > -kLimit))
        return -static_cast<long>(kLimit);
    if (v > kLimit)
        return static_cast<long>(kLimit);
    return v < 0 ? -static_cast<long>(-v + 0.5) : static_cast<long>(v + 0.5);
}
// a + b and a - b for coordinates from outside, kept within the int range.
inline int ClampToInt(int64_t v) { return static_cast<int>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v); }
inline int AddClamped(int a, int b) { return ClampToInt(int64_t(a) + b); }
inline int SubClamped(int a, int b) { return ClampToInt(int64_t(a) - b); }

// Where drawing on the DC may reach, in device units: the pixels' bounds within its visible
// region and its clip.
RegionData DrawingClip(const Dc& dc, const RECT& bounds);

// The DC's pixels as 32-bpp rows, with the effective clip in device units. Bitmaps of other
// depths are converted for the lock's lifetime and written back when changed.
class Canvas {
public:
    // `replaced`: a device rectangle the caller is about to overwrite whole; a bitmap kept in
    // another format is then not read when the rectangle and the clip take in all of it.
    explicit Canvas(Dc& dc, const RECT* replaced = nullptr);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    bool Valid() const { return pixels_ != nullptr; }
    // Row of device line y, indexed by device x.
    uint32_t* Row(int y) { return pixels_ + static_cast<ptrdiff_t>(y + oy_) * stride_ + ox_; }
    const RegionData& Clip() const { return clip_; }
    // Device rectangle covered by the pixels.
    RECT Bounds() const { return RECT{-ox_, -oy_, width_ - ox_, height_ - oy_}; }
    void MarkDirty() { dirty_ = true; }
    int Mono() const { return mono_; }  // a 1-bpp target

private:
    Dc& dc_;
    uint32_t* pixels_ = nullptr;
    ptrdiff_t stride_ = 0;  // in pixels
    int width_ = 0, height_ = 0, ox_ = 0, oy_ = 0;
    PixelVector<uint32_t> shadow_;
    bool dirty_ = false;
    bool mono_ = false;
    RegionData clip_;
};

// Screen size reported for display DCs.
constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;

}  // namespace pd::gdi
