// Device contexts: creation, state, coordinate spaces, object selection and clipping.
#include "dc.h"

#include "metafile_recorder.h"
#include "print_job.h"
#include "stock_objects.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>
#include <utility>

namespace pd::gdi {

// Clears the bitmap's raw back pointer so it doesn't outlive this DC. The comparison matters: a
// bitmap whose pointer names some other DC keeps it.
Dc::~Dc() {
    if (s.bitmap && s.bitmap->selected_in == this)
        s.bitmap->selected_in = nullptr;
}

namespace {
// Device units per logical unit along one axis. A window extent of zero is divided as 1, so the
// result stays finite.
double PageScale(LONG viewport, LONG window) { return static_cast<double>(viewport) / (window ? window : 1); }
}  // namespace

// Signed horizontal scale from logical to device units, leaving out origins. When Turned() holds,
// the logical x axis can land partly on device y, so the length of its image is taken: eM11 = 0
// and eM12 = 2 give 2, where eM11 alone would give 0. Without a turn the sign survives, so a
// mirrored axis gives a negative scale.
double Dc::ScaleX() const {
    const double world = Turned() ? std::hypot(s.world.eM11, s.world.eM12) : s.world.eM11;
    return PageScale(s.viewport_ext.cx, s.window_ext.cx) * s.post_sx * world;
}
// Same for the y axis, using the second matrix row. With an identity world and no further scaling,
// MM_LOMETRIC at 96 dpi gives -96/254, about -0.378, because y runs upward there.
double Dc::ScaleY() const {
    const double world = Turned() ? std::hypot(s.world.eM21, s.world.eM22) : s.world.eM22;
    return PageScale(s.viewport_ext.cy, s.window_ext.cy) * s.post_sy * world;
}

// One unsigned scale for lengths without a direction. The square root of the world determinant is
// the geometric mean of its stretches: a world scaling of 2 by 8 gives sqrt(16) = 4. The page part
// comes from the x axis.
double Dc::LineScale() const {
    const double page = std::fabs(PageScale(s.viewport_ext.cx, s.window_ext.cx) * s.post_sx);
    const double det = std::fabs(double(s.world.eM11) * s.world.eM22 - double(s.world.eM12) * s.world.eM21);
    return page * std::sqrt(det);
}

// True when the whole mapping flips orientation. Only the sign of the product counts, so two flips
// cancel out: a world with eM22 = -1 under a page mapping with negative y scale is not mirrored,
// while either of them alone is.
bool Dc::Mirrored() const {
    const double det = double(s.world.eM11) * s.world.eM22 - double(s.world.eM12) * s.world.eM21;
    return det * PageScale(s.viewport_ext.cx, s.window_ext.cx) * s.post_sx * PageScale(s.viewport_ext.cy, s.window_ext.cy) *
               s.post_sy < 0;
}

// Logical to device, in a fixed order: world transform, minus window origin, page scale, plus
// viewport origin, then the DC's own post scale and shift. With an identity world, window origin
// 10, extents 100 to 200, viewport origin 5 and no post step, x = 60 becomes (60 - 10) * 2 + 5 =
// 105. DpToLp undoes these steps in reverse, so the two must change together.
void Dc::LpToDp(double& x, double& y) const {
    // Both world results are computed before x or y is overwritten, since each depends on both
    // inputs.
    const XFORM& w = s.world;
    const double wx = x * w.eM11 + y * w.eM21 + w.eDx, wy = x * w.eM12 + y * w.eM22 + w.eDy;
    x = ((wx - s.window_org.x) * PageScale(s.viewport_ext.cx, s.window_ext.cx) + s.viewport_org.x) * s.post_sx + s.post_dx;
    y = ((wy - s.window_org.y) * PageScale(s.viewport_ext.cy, s.window_ext.cy) + s.viewport_org.y) * s.post_sy + s.post_dy;
}

// Inverse of LpToDp, leaving the result unrounded so that callers choose when to round. In the
// example there, 105 goes back as (105 - 5) / 2 + 10 = 60.
void Dc::DpToLp(double& x, double& y) const {
    double sx = PageScale(s.viewport_ext.cx, s.window_ext.cx) * s.post_sx;
    double sy = PageScale(s.viewport_ext.cy, s.window_ext.cy) * s.post_sy;
    // The device position where the window origin lands. The viewport origin is multiplied by the
    // post scale here because LpToDp adds it before that scale is applied.
    double ox = s.viewport_org.x * s.post_sx + s.post_dx, oy = s.viewport_org.y * s.post_sy + s.post_dy;
    const double wx = (x - ox) / (sx ? sx : 1) + s.window_org.x, wy = (y - oy) / (sy ? sy : 1) + s.window_org.y;
    const XFORM& w = s.world;
    // The determinant is formed in double, as the matrix fields are floats and their products
    // could lose digits.
    const double det = double(w.eM11) * w.eM22 - double(w.eM12) * w.eM21;
    // A singular world matrix has no inverse, so the point is left in page space.
    // ChangeWorldTransform refuses such matrices, which makes this a guard against division by
    // zero.
    if (det == 0) {
        x = wx;
        y = wy;
        return;
    }
    // The translation comes off first, then the inverse of the 2x2 part is applied, because the
    // forward path adds eDx and eDy last.
    const double px = wx - w.eDx, py = wy - w.eDy;
    x = (px * w.eM22 - py * w.eM21) / det;
    y = (py * w.eM11 - px * w.eM12) / det;
}

// Maps x and y as a pair, since a rotation mixes them, and rounds once at the very end so that
// errors from the separate steps don't add up.
POINT Dc::ToDevice(int x, int y) const {
    double dx = x, dy = y;
    LpToDp(dx, dy);
    return POINT{static_cast<LONG>(RoundToInt(dx)), static_cast<LONG>(RoundToInt(dy))};
}

// Width in pixels of whatever the DC draws on. A memory DC without a bitmap counts as 1x1, and
// types not named here report their own surface, or 0 if they have none.
int Dc::DeviceWidth() const {
    switch (type) {
    case DcType::Memory: return s.bitmap ? s.bitmap->width : 1;
    case DcType::Surface: return surface_width;
    case DcType::Display: return kScreenWidth;
    default: return own_surface ? own_surface->width : 0;
    }
}

int Dc::DeviceHeight() const {
    switch (type) {
    case DcType::Memory: return s.bitmap ? s.bitmap->height : 1;
    case DcType::Surface: return surface_height;
    case DcType::Display: return kScreenHeight;
    default: return own_surface ? own_surface->height : 0;
    }
}

// Depth varies only for memory DCs, where it follows the selected bitmap; the rest count as 32
// bits, matching the uint32_t pixels Canvas draws on.
int Dc::BitsPerPixel() const {
    if (type == DcType::Memory && s.bitmap)
        return s.bitmap->bpp;
    return 32;
}

// The returned shared pointer keeps the Dc alive while a caller holds it, even if the handle is
// unregistered in the meantime. Callers test it for null to detect a bad handle.
std::shared_ptr<Dc> GetDc(HDC hdc) { return Lookup<Dc>(hdc); }

// The pixels drawing may touch, in device coordinates: the bounds cut down by the visible region
// and then by the application's clip. Either region may be absent, which means no restriction from
// it, so the result never reaches past the bounds.
RegionData DrawingClip(const Dc& dc, const RECT& bounds) {
    RegionData clip(bounds.left, bounds.top, bounds.right, bounds.bottom);
    if (dc.visible)
        clip.Intersect(*dc.visible);
    if (dc.s.clip)
        clip.Intersect(*dc.s.clip);
    return clip;
}

// Gives drawing code 32-bit pixels whatever the target is. Surfaces and 32-bit bitmaps are drawn
// on in place; other depths go through a shadow buffer that is filled here and written back by the
// destructor. `replaced` is a promise by the caller that every pixel in that rectangle will be
// overwritten, which can save the initial read.
Canvas::Canvas(Dc& dc, const RECT* replaced) : dc_(dc) {
    Bitmap* b = nullptr;
    if (dc.type == DcType::Surface) {
        if (!dc.surface)
            return;
        pixels_ = dc.surface;
        // The surface stride is in bytes and the canvas stride in 32-bit pixels, hence the
        // division by 4.
        stride_ = dc.surface_stride / 4;
        width_ = dc.surface_width;
        height_ = dc.surface_height;
        ox_ = dc.origin.x;
        oy_ = dc.origin.y;
    } else {
        // Other DC types draw on a surface they own. A missing or empty bitmap ends construction
        // before any pixels are set up.
        b = dc.type == DcType::Memory ? dc.s.bitmap.get() : dc.own_surface.get();
        if (!b || b->width <= 0 || b->height <= 0)
            return;
        width_ = b->width;
        height_ = b->height;
        if (b->bpp == 32) {
            pixels_ = reinterpret_cast<uint32_t*>(b->Row(0));
            // A bottom-up bitmap stores its rows in reverse, so the stride is negative and
            // stepping down one row moves backwards in memory: 400 bytes per row become -100
            // pixels.
            stride_ = b->bottom_up ? -b->stride / 4 : b->stride / 4;
        } else {
            // One 32-bit pixel per bitmap pixel with no row padding, so the stride equals the
            // width. The size_t cast keeps the product from overflowing int.
            shadow_.resize(size_t(width_) * height_);
            pixels_ = shadow_.data();
            stride_ = width_;
            mono_ = b->bpp == 1;
        }
    }
    RECT bounds = Bounds();
    clip_ = DrawingClip(dc, bounds);
    // Pixels used in place are already current; only a shadow buffer has to be loaded.
    if (!b || shadow_.empty())
        return;
    const RECT shown = clip_.Box();
    // Reading the old pixels may be skipped only if none of them survives: the clip must be one
    // rectangle equal to the full bounds, and `replaced` must cover those bounds. The destructor
    // writes back entire rows, so a pixel left out by the clip or by `replaced` would otherwise
    // lose its old value in the bitmap.
    const bool whole = replaced && pixman_region32_n_rects(clip_.get()) == 1 && shown.left == bounds.left &&
                       shown.top == bounds.top && shown.right == bounds.right && shown.bottom == bounds.bottom &&
                       replaced->left <= bounds.left && replaced->top <= bounds.top &&
                       replaced->right >= bounds.right && replaced->bottom >= bounds.bottom;
    if (!whole)
        for (int y = 0; y < height_; ++y)
            ReadRow(*b, y, 0, width_, shadow_.data() + size_t(y) * width_);
}

// Writes the shadow buffer back if something was drawn. A canvas that was only queried leaves the
// bitmap alone.
Canvas::~Canvas() {
    if (dirty_ && dc_.type == DcType::Printer)
        NoteRasterDrawn(dc_);
    if (!dirty_ || shadow_.empty())
        return;
    // The bitmap is looked up again from the DC, while the row count and width are those taken at
    // construction. The same bitmap must therefore stay selected for as long as the canvas lives.
    Bitmap* b = dc_.type == DcType::Memory ? dc_.s.bitmap.get() : dc_.own_surface.get();
    if (!b)
        return;
    for (int y = 0; y < height_; ++y)
        WriteRow(*b, y, 0, width_, shadow_.data() + size_t(y) * width_);
}

}  // namespace pd::gdi

using namespace pd::gdi;

namespace {

void SetInitialState(Dc& dc) {
    SelectStockDefaults(dc);
}

// Creates, initialises and registers a DC. A memory DC starts with the stock bitmap, and its
// selected_in is left alone because many DCs share that bitmap at once.
HDC NewDc(DcType type) {
    auto dc = std::make_shared<Dc>();
    dc->type = type;
    SetInitialState(*dc);
    if (type == DcType::Memory) {
        dc->s.bitmap = StockBitmap();
        dc->s.bitmap_handle = StockBitmapHandle();
    }
    return AsHdc(RegisterObject(std::move(dc)));
}

// Keeps the isotropic aspect: the viewport extent is shrunk so both axes scale alike.
void FixIsotropic(DcState& s) {
    // Does nothing in other mapping modes, so callers can run it after any change of mode or
    // extent. A zero window extent would make the ratios below meaningless.
    if (s.map_mode != MM_ISOTROPIC || !s.window_ext.cx || !s.window_ext.cy)
        return;
    double sx = std::fabs(static_cast<double>(s.viewport_ext.cx) / s.window_ext.cx);
    double sy = std::fabs(static_cast<double>(s.viewport_ext.cy) / s.window_ext.cy);
    // The axis with the larger scale is reduced to match the smaller one, and the sign of its
    // extent is kept so the direction doesn't flip. Window 100x100 with viewport 200x-100 gives sx
    // = 2 and sy = 1, so the viewport becomes 100x-100.
    if (sx < sy) {
        long cy = RoundToInt(std::fabs(s.window_ext.cy * sx));
        s.viewport_ext.cy = static_cast<LONG>(s.viewport_ext.cy < 0 ? -cy : cy);
    } else if (sy < sx) {
        long cx = RoundToInt(std::fabs(s.window_ext.cx * sy));
        s.viewport_ext.cx = static_cast<LONG>(s.viewport_ext.cx < 0 ? -cx : cx);
    }
}

// Answers from the DC's size and its log_pixels; an unknown index gives 0.
int DeviceCaps(const Dc& dc, int index) {
    const bool printer = dc.type == DcType::Printer;
    const int dpi = dc.log_pixels;
    // A metafile DC has no pixels of its own: it answers for its reference device, the screen
    // its header names, so drawing mapped to millimetres there lands where it will play.
    const int width = printer ? dc.DeviceWidth() : kScreenWidth;
    const int height = printer ? dc.DeviceHeight() : kScreenHeight;
    switch (index) {
    case DRIVERVERSION: return 0x4000;
    case TECHNOLOGY:
        return printer ? DT_RASPRINTER : dc.type == DcType::Metafile ? DT_METAFILE : DT_RASDISPLAY;
    // Millimetres follow from pixels and dpi, so the size stays consistent with LOGPIXELSX: 960
    // pixels at 96 dpi are 10 inches, or 254 mm.
    case HORZSIZE: return static_cast<int>(RoundToInt(width * 25.4 / dpi));
    case VERTSIZE: return static_cast<int>(RoundToInt(height * 25.4 / dpi));
    // The physical and usable sizes are the same, which fits the zero physical offsets reported
    // below: there is no unprintable margin.
    case HORZRES: case PHYSICALWIDTH: return width;
    case VERTRES: case PHYSICALHEIGHT: return height;
    case BITSPIXEL: return dc.type == DcType::Memory ? dc.BitsPerPixel() : 32;
    case PLANES: return 1;
    case NUMBRUSHES: case NUMPENS: case NUMCOLORS: return -1;
    case NUMFONTS: return 0;
    case RASTERCAPS: return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    case LOGPIXELSX: case LOGPIXELSY: return dpi;
    case SIZEPALETTE: case NUMRESERVED: case PHYSICALOFFSETX: case PHYSICALOFFSETY: return 0;
    case COLORRES: return 24;
    case SHADEBLENDCAPS: return 0x3F;
    default: return 0;
    }
}

// Extents of the fixed mapping modes: logical units per the device's millimetres.
void SetFixedMapping(Dc& dc, int mode) {
    DcState& s = dc.s;
    s.window_org = s.viewport_org = POINT{0, 0};
    const int dpi = dc.log_pixels;
    // Each metric or English mode pairs the logical units in one inch with the device's dots per
    // inch. An inch is 254 tenths of a millimetre, so at 96 dpi 254 units span 96 pixels. The
    // negative viewport height makes y grow upward.
    switch (mode) {
    case MM_LOMETRIC: s.window_ext = {254, 254}; s.viewport_ext = {dpi, -dpi}; break;
    case MM_HIMETRIC: s.window_ext = {2540, 2540}; s.viewport_ext = {dpi, -dpi}; break;
    case MM_LOENGLISH: s.window_ext = {100, 100}; s.viewport_ext = {dpi, -dpi}; break;
    case MM_HIENGLISH: s.window_ext = {1000, 1000}; s.viewport_ext = {dpi, -dpi}; break;
    case MM_TWIPS: s.window_ext = {1440, 1440}; s.viewport_ext = {dpi, -dpi}; break;
    // MM_TEXT maps one unit to one pixel, with y growing downward.
    default: s.window_ext = {1, 1}; s.viewport_ext = {1, 1}; break;
    }
}

// MM_TEXT counts as fixed too, so the extent setters below leave its 1:1 mapping untouched.
bool Fixed(int mode) { return mode != MM_ISOTROPIC && mode != MM_ANISOTROPIC; }

// A DC without a clip region reports SIMPLEREGION, since its drawable area is not cut into pieces
// by the application.
int ClipResult(Dc& dc) {
    if (!dc.s.clip)
        return SIMPLEREGION;
    return dc.s.clip->Complexity();
}

// Maps two opposite corners and sorts them, because a negative scale swaps edges. In MM_LOMETRIC
// at 96 dpi with no other offset, top 0 and bottom 254 map to 0 and -96, which must be stored as
// -96 to 0.
RegionData DeviceRect(Dc& dc, int l, int t, int r, int b) {
    POINT a = dc.ToDevice(l, t), c = dc.ToDevice(r, b);
    return RegionData(std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y));
}

}  // namespace

namespace pd::gdi {

// Changes the application's clip, which is kept in device coordinates. RGN_COPY with a null region
// removes the clip altogether; the other modes need a region to work with.
int CombineClip(Dc& dc, const RegionData* region, int mode) {
    if (mode == RGN_COPY) {
        if (region)
            dc.s.clip = *region;
        else
            dc.s.clip.reset();
        return ClipResult(dc);
    }
    if (!region)
        return ERROR;
    // With no clip set, a huge rectangle stands in for "everything", so RGN_AND yields the region
    // itself and RGN_DIFF yields all but the region. Dividing by 4 leaves headroom: the edges are
    // near ±536 million, so even the width, about 1.07 billion, fits in 32 bits.
    RegionData current = dc.s.clip ? *dc.s.clip : RegionData(INT32_MIN / 4, INT32_MIN / 4, INT32_MAX / 4, INT32_MAX / 4);
    RegionData result;
    // The result is built apart from the DC, so a failed combination leaves the current clip as it
    // was.
    if (!CombineRegionData(result, current, *region, mode))
        return ERROR;
    dc.s.clip = result;
    return ClipResult(dc);
}

HDC NewDeviceContext(DcType type) { return NewDc(type); }

// Compares exactly, without tolerance. A transform that was scaled and scaled back with a rounding
// error is not the identity, and then SetGraphicsMode refuses to return to compatible mode.
bool IsIdentity(const XFORM& x) {
    return x.eM11 == 1 && x.eM12 == 0 && x.eM21 == 0 && x.eM22 == 1 && x.eDx == 0 && x.eDy == 0;
}

// The order matters. If `a` doubles and `b` shifts by 10, x = 3 becomes 16; the other way round it
// becomes 26.
XFORM Combine(const XFORM& a, const XFORM& b) {
    // Row vectors: a point goes through `a` first, then `b`.
    return XFORM{a.eM11 * b.eM11 + a.eM12 * b.eM21, a.eM11 * b.eM12 + a.eM12 * b.eM22,
                 a.eM21 * b.eM11 + a.eM22 * b.eM21, a.eM21 * b.eM12 + a.eM22 * b.eM22,
                 a.eDx * b.eM11 + a.eDy * b.eM21 + b.eDx, a.eDx * b.eM12 + a.eDy * b.eM22 + b.eDy};
}

// Shared by SetWorldTransform, which passes mode 0 to replace the matrix, and
// ModifyWorldTransform. `xform` may be null only for MWT_IDENTITY. The new matrix is checked
// before anything is recorded or stored, so a refused one changes neither the metafile nor the DC.
bool ChangeWorldTransform(Dc& dc, const XFORM* xform, DWORD mode) {
    XFORM next{1, 0, 0, 1, 0, 0};
    switch (mode) {
    case 0: next = *xform; break;
    case MWT_IDENTITY: break;
    // Left multiplication applies the new transform to points before the existing one; right
    // multiplication applies it afterwards.
    case MWT_LEFTMULTIPLY: next = Combine(*xform, dc.s.world); break;
    case MWT_RIGHTMULTIPLY: next = Combine(dc.s.world, *xform); break;
    default: return false;
    }
    // A transform that cannot be inverted, or that is not finite, would lose the picture.
    const double values[6] = {next.eM11, next.eM12, next.eM21, next.eM22, next.eDx, next.eDy};
    // Checked on the combined matrix, because two acceptable matrices can multiply to an overflow.
    for (double v : values)
        if (!std::isfinite(v) || std::fabs(v) > 1e9)
            return false;
    // DpToLp divides by this determinant, so zero is refused here.
    if (double(next.eM11) * next.eM22 - double(next.eM12) * next.eM21 == 0)
        return false;
    if (dc.recorder) {
        // The record holds the caller's matrix and mode rather than the combined result, so
        // playback repeats the multiplication on its own current transform.
        RecordWriter w(mode == 0 ? EMR_SETWORLDTRANSFORM : EMR_MODIFYWORLDTRANSFORM);
        // MWT_IDENTITY may come without a matrix, but the record still has room for one, so an
        // identity is stored.
        XFORM stored = xform ? *xform : XFORM{1, 0, 0, 1, 0, 0};
        w.Bytes(&stored, sizeof stored);
        // Only the modify record carries a mode field after the matrix.
        if (mode != 0)
            w.U32(mode);
        AddRecord(dc, w);
    }
    dc.s.world = next;
    return true;
}

}  // namespace pd::gdi

extern "C" {

// The given DC is only checked for validity and null is accepted. The new DC draws on the stock
// bitmap until another one is selected.
HDC WINAPI CreateCompatibleDC(HDC hdc) {
    if (hdc && !GetDc(hdc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return NewDc(DcType::Memory);
}

HDC WINAPI CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR output, const void*) {
    if (!driver && !device) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Anything but the display is a printer; its pages go to a PDF file.
    if (!driver || strcasecmp(driver, "DISPLAY") != 0)
        return NewPrinterDc(output);
    // A display DC made here gets a private 32-bit bitmap of screen size and is then turned into a
    // surface DC over it, so Canvas draws straight into that memory.
    HDC hdc = NewDc(DcType::Display);
    auto dc = GetDc(hdc);
    dc->own_surface = MakeBitmap(kScreenWidth, kScreenHeight, 32, false, false);
    dc->type = DcType::Surface;
    // `surface` is a raw pointer into own_surface, which must stay in place for as long as the DC
    // uses it.
    dc->surface = reinterpret_cast<uint32_t*>(dc->own_surface->Bits());
    dc->surface_width = kScreenWidth;
    dc->surface_height = kScreenHeight;
    dc->surface_stride = dc->own_surface->stride;
    return hdc;
}

// Releases the bitmaps at once instead of leaving it to the destructor, which runs only when the
// last shared pointer to the Dc is gone.
BOOL WINAPI DeleteDC(HDC hdc) {
    auto dc = GetDc(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (dc->s.bitmap && dc->s.bitmap->selected_in == dc.get())
        dc->s.bitmap->selected_in = nullptr;
    // The destructor looks at the current state only, so bitmaps held by saved states have to be
    // released here.
    for (DcState& st : dc->saved)
        if (st.bitmap && st.bitmap->selected_in == dc.get())
            st.bitmap->selected_in = nullptr;
    // Unregistering comes last; the local shared pointer keeps the Dc valid up to the return.
    return UnregisterObject(hdc) ? TRUE : FALSE;
}

// Pushes a copy of the complete state and returns the new depth. That number is the 1-based level
// RestoreDC accepts, and 0 means failure.
int WINAPI SaveDC(HDC hdc) {
    RecordFields(hdc, EMR_SAVEDC, {});
    return WithDc(hdc, 0, [](Dc& dc) {
        dc.saved.push_back(dc.s);
        return static_cast<int>(dc.saved.size());
    });
}

BOOL WINAPI RestoreDC(HDC hdc, int saved) {
    RecordFields(hdc, EMR_RESTOREDC, {static_cast<uint32_t>(saved)});
    return WithDc(hdc, FALSE, [saved](Dc& dc) -> BOOL {
        int n = static_cast<int>(dc.saved.size());
        // A negative argument counts back from the newest save. With three saves, -1 means level 3
        // and -3 means level 1; 0 stays 0 and is refused below.
        int level = saved < 0 ? n + saved + 1 : saved;
        if (level < 1 || level > n)
            return FALSE;
        // The state is copied out before the stack is cut, because the resize destroys that entry
        // together with the ones saved after it.
        dc.s = dc.saved[size_t(level - 1)];
        dc.saved.resize(size_t(level - 1));
        // The stock bitmap stands in every memory DC at once; only real bitmaps are owned.
        if (dc.s.bitmap && !dc.s.bitmap->stock)
            dc.s.bitmap->selected_in = &dc;
        return TRUE;
    });
}

int WINAPI GetDeviceCaps(HDC hdc, int index) {
    return WithDc(hdc, 0, [index](Dc& dc) { return DeviceCaps(dc, index); });
}

// Generates a setter and getter for a state field that takes any value. The setter returns the
// previous value, and `fail` is what both return for a bad handle.
#define PD_STATE_ACCESSORS(SetName, GetName, field, Type, fail, record)                    \
    Type WINAPI SetName(HDC hdc, Type value) {                                            \
        RecordFields(hdc, record, {static_cast<uint32_t>(value)});                        \
        return WithDc(hdc, static_cast<Type>(fail), [value](Dc& dc) {                     \
            Type old = dc.s.field;                                                        \
            dc.s.field = value;                                                           \
            return old;                                                                   \
        });                                                                               \
    }                                                                                     \
    Type WINAPI GetName(HDC hdc) {                                                        \
        return WithDc(hdc, static_cast<Type>(fail), [](Dc& dc) { return dc.s.field; });   \
    }

// The colours fail with CLR_INVALID because 0 is a real colour, black.
PD_STATE_ACCESSORS(SetBkColor, GetBkColor, bk_color, COLORREF, CLR_INVALID, EMR_SETBKCOLOR)
PD_STATE_ACCESSORS(SetTextColor, GetTextColor, text_color, COLORREF, CLR_INVALID, EMR_SETTEXTCOLOR)
PD_STATE_ACCESSORS(SetArcDirection, GetArcDirection, arc_direction, int, 0, EMR_SETARCDIRECTION)
#undef PD_STATE_ACCESSORS

int WINAPI SetROP2(HDC hdc, int rop2) {
    // The value is checked before recording, so a refused one never enters the metafile. Returning
    // 0 for failure is unambiguous because the valid codes start at 1. SetBkMode, SetPolyFillMode
    // and SetStretchBltMode follow the same pattern.
    if (rop2 < R2_BLACK || rop2 > R2_WHITE)
        return 0;
    RecordFields(hdc, EMR_SETROP2, {static_cast<uint32_t>(rop2)});
    return WithDc(hdc, 0, [rop2](Dc& dc) { return std::exchange(dc.s.rop2, rop2); });
}
int WINAPI GetROP2(HDC hdc) { return WithDc(hdc, 0, [](Dc& dc) { return dc.s.rop2; }); }

int WINAPI SetBkMode(HDC hdc, int mode) {
    if (mode != TRANSPARENT && mode != OPAQUE)
        return 0;
    RecordFields(hdc, EMR_SETBKMODE, {static_cast<uint32_t>(mode)});
    return WithDc(hdc, 0, [mode](Dc& dc) { return std::exchange(dc.s.bk_mode, mode); });
}
int WINAPI GetBkMode(HDC hdc) { return WithDc(hdc, 0, [](Dc& dc) { return dc.s.bk_mode; }); }

int WINAPI SetPolyFillMode(HDC hdc, int mode) {
    if (mode != ALTERNATE && mode != WINDING)
        return 0;
    RecordFields(hdc, EMR_SETPOLYFILLMODE, {static_cast<uint32_t>(mode)});
    return WithDc(hdc, 0, [mode](Dc& dc) { return std::exchange(dc.s.poly_fill, mode); });
}
int WINAPI GetPolyFillMode(HDC hdc) { return WithDc(hdc, 0, [](Dc& dc) { return dc.s.poly_fill; }); }

int WINAPI SetStretchBltMode(HDC hdc, int mode) {
    if (mode < BLACKONWHITE || mode > HALFTONE)
        return 0;
    RecordFields(hdc, EMR_SETSTRETCHBLTMODE, {static_cast<uint32_t>(mode)});
    return WithDc(hdc, 0, [mode](Dc& dc) { return std::exchange(dc.s.stretch_mode, mode); });
}
int WINAPI GetStretchBltMode(HDC hdc) { return WithDc(hdc, 0, [](Dc& dc) { return dc.s.stretch_mode; }); }

int WINAPI SetGraphicsMode(HDC hdc, int mode) {
    if (mode != GM_COMPATIBLE && mode != GM_ADVANCED)
        return 0;
    // Compatible mode has no way to change the world transform, as SetWorldTransform and
    // ModifyWorldTransform both require GM_ADVANCED; a leftover transform would be stuck there.
    return WithDc(hdc, 0, [mode](Dc& dc) {
        // Back to compatible mode only once the world transform is the identity again.
        if (mode == GM_COMPATIBLE && !IsIdentity(dc.s.world))
            return 0;
        return std::exchange(dc.s.graphics_mode, mode);
    });
}
int WINAPI GetGraphicsMode(HDC hdc) { return WithDc(hdc, 0, [](Dc& dc) { return dc.s.graphics_mode; }); }

BOOL WINAPI CombineTransform(XFORM* out, const XFORM* a, const XFORM* b) {
    // `out` may be the same object as `a` or `b`, since Combine returns a finished matrix before
    // the assignment overwrites anything.
    if (!out || !a || !b)
        return FALSE;
    *out = Combine(*a, *b);
    return TRUE;
}

BOOL WINAPI SetWorldTransform(HDC hdc, const XFORM* xform) {
    auto dc = GetDc(hdc);
    if (!dc || !xform || dc->s.graphics_mode != GM_ADVANCED)
        return FALSE;
    return ChangeWorldTransform(*dc, xform, 0);
}

BOOL WINAPI ModifyWorldTransform(HDC hdc, const XFORM* xform, DWORD mode) {
    auto dc = GetDc(hdc);
    // A missing matrix is fine only for MWT_IDENTITY, the one mode in which ChangeWorldTransform
    // does not read it.
    if (!dc || dc->s.graphics_mode != GM_ADVANCED || (mode != MWT_IDENTITY && !xform))
        return FALSE;
    return ChangeWorldTransform(*dc, xform, mode);
}

BOOL WINAPI GetWorldTransform(HDC hdc, XFORM* xform) {
    return WithDc(hdc, FALSE, [&](Dc& dc) {
        if (!xform)
            return FALSE;
        *xform = dc.s.world;
        return TRUE;
    });
}

COLORREF WINAPI SetDCBrushColor(HDC hdc, COLORREF color) {
    return WithDc(hdc, CLR_INVALID, [color](Dc& dc) { return std::exchange(dc.s.dc_brush_color, color); });
}
COLORREF WINAPI SetDCPenColor(HDC hdc, COLORREF color) {
    return WithDc(hdc, CLR_INVALID, [color](Dc& dc) { return std::exchange(dc.s.dc_pen_color, color); });
}

BOOL WINAPI SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT old) {
    RecordFields(hdc, EMR_SETBRUSHORGEX, {static_cast<uint32_t>(x), static_cast<uint32_t>(y)});
    return WithDc(hdc, FALSE, [&](Dc& dc) {
        // The previous origin is handed out before it is replaced; `old` may be null.
        if (old)
            *old = dc.s.brush_org;
        dc.s.brush_org = POINT{x, y};
        return TRUE;
    });
}
BOOL WINAPI GetBrushOrgEx(HDC hdc, LPPOINT org) {
    return WithDc(hdc, FALSE, [&](Dc& dc) {
        if (!org)
            return FALSE;
        *org = dc.s.brush_org;
        return TRUE;
    });
}

BOOL WINAPI GetCurrentPositionEx(HDC hdc, LPPOINT pt) {
    return WithDc(hdc, FALSE, [&](Dc& dc) {
        if (!pt)
            return FALSE;
        *pt = dc.s.current;
        return TRUE;
    });
}

BOOL WINAPI SetMiterLimit(HDC hdc, FLOAT limit, FLOAT* old) {
    return WithDc(hdc, FALSE, [&](Dc& dc) {
        // The miter limit is a ratio of miter length to line width, which cannot fall below 1.
        if (limit < 1)
            return FALSE;
        if (old)
            *old = dc.s.miter_limit;
        uint32_t bits;
        // Record fields are 32-bit integers, so the float's bit pattern is copied. A numeric cast
        // would turn 10.5 into 10.
        std::memcpy(&bits, &limit, 4);
        RecordFields(hdc, EMR_SETMITERLIMIT, {bits});
        dc.s.miter_limit = limit;
        return TRUE;
    });
}

int WINAPI SetMapMode(HDC hdc, int mode) {
    if (mode < MM_TEXT || mode > MM_ANISOTROPIC)
        return 0;
    RecordFields(hdc, EMR_SETMAPMODE, {static_cast<uint32_t>(mode)});
    return WithDc(hdc, 0, [mode](Dc& dc) {
        int old = dc.s.map_mode;
        dc.s.map_mode = mode;
        // Fixed modes bring their own extents. The two free modes keep whatever extents are
        // current, so after MM_TEXT they start at 1:1.
        if (Fixed(mode))
            SetFixedMapping(dc, mode);
        else if (Fixed(old) && old != MM_TEXT) {
            // Switching from a metric mode keeps its extents as the starting point.
        }
        // Acts only for MM_ISOTROPIC, where the extents taken over may have unequal scales.
        FixIsotropic(dc.s);
        return old;
    });
}
int WINAPI GetMapMode(HDC hdc) { return WithDc(hdc, 0, [](Dc& dc) { return dc.s.map_mode; }); }

// Generates set, get and offset functions for an origin. The offset function records the resulting
// absolute origin under the set record, so it must do so after the addition; recording dx and dy
// there would move the origin to the wrong place on playback.
#define PD_POINT_ACCESSORS(SetName, GetName, OffsetName, field, record) \
    BOOL WINAPI SetName(HDC hdc, int x, int y, LPPOINT old) {          \
        RecordFields(hdc, record, {static_cast<uint32_t>(x), static_cast<uint32_t>(y)}); \
        return WithDc(hdc, FALSE, [&](Dc& dc) {                       \
            if (old)                                                  \
                *old = dc.s.field;                                    \
            dc.s.field = POINT{x, y};                                 \
            return TRUE;                                              \
        });                                                           \
    }                                                                 \
    BOOL WINAPI GetName(HDC hdc, LPPOINT pt) {                        \
        return WithDc(hdc, FALSE, [&](Dc& dc) {                       \
            if (!pt)                                                  \
                return FALSE;                                         \
            *pt = dc.s.field;                                         \
            return TRUE;                                              \
        });                                                           \
    }                                                                 \
    BOOL WINAPI OffsetName(HDC hdc, int dx, int dy, LPPOINT old) {    \
        return WithDc(hdc, FALSE, [&](Dc& dc) {                       \
            if (old)                                                  \
                *old = dc.s.field;                                    \
            dc.s.field.x += dx;                                       \
            dc.s.field.y += dy;                                       \
            RecordFields(hdc, record, {static_cast<uint32_t>(dc.s.field.x), static_cast<uint32_t>(dc.s.field.y)}); \
            return TRUE;                                              \
        });                                                           \
    }
// The two origins pull in opposite directions: LpToDp subtracts the window origin before the page
// scale and adds the viewport origin after it. At a scale of 2, raising the window origin by 10
// moves the drawing 20 pixels left, while raising the viewport origin by 10 moves it 10 pixels
// right.
PD_POINT_ACCESSORS(SetWindowOrgEx, GetWindowOrgEx, OffsetWindowOrgEx, window_org, EMR_SETWINDOWORGEX)
PD_POINT_ACCESSORS(SetViewportOrgEx, GetViewportOrgEx, OffsetViewportOrgEx, viewport_org, EMR_SETVIEWPORTORGEX)
#undef PD_POINT_ACCESSORS

#define PD_EXTENT_ACCESSORS(SetName, GetName, ScaleName, field, record, scale_record) \
    BOOL WINAPI SetName(HDC hdc, int x, int y, LPSIZE old) {                         \
        RecordFields(hdc, record, {static_cast<uint32_t>(x), static_cast<uint32_t>(y)}); \
        return WithDc(hdc, FALSE, [&](Dc& dc) {                                     \
            if (old)                                                                \
                *old = dc.s.field;                                                  \
            if (Fixed(dc.s.map_mode))                                               \
                return TRUE; /* fixed modes ignore extents */                       \
            if (!x || !y)                                                           \
                return FALSE;                                                       \
            dc.s.field = SIZE{x, y};                                                \
            FixIsotropic(dc.s);                                                     \
            return TRUE;                                                            \
        });                                                                         \
    }                                                                               \
    BOOL WINAPI GetName(HDC hdc, LPSIZE size) {                                     \
        return WithDc(hdc, FALSE, [&](Dc& dc) {                                     \
            if (!size)                                                              \
                return FALSE;                                                       \
            *size = dc.s.field;                                                     \
            return TRUE;                                                            \
        });                                                                         \
    }                                                                               \
    BOOL WINAPI ScaleName(HDC hdc, int xn, int xd, int yn, int yd, LPSIZE old) {    \
        RecordFields(hdc, scale_record, {static_cast<uint32_t>(xn), static_cast<uint32_t>(xd), \
                                         static_cast<uint32_t>(yn), static_cast<uint32_t>(yd)}); \
        return WithDc(hdc, FALSE, [&](Dc& dc) {                                     \
            if (old)                                                                \
                *old = dc.s.field;                                                  \
            if (Fixed(dc.s.map_mode))                                               \
                return TRUE;                                                        \
            if (!xd || !yd)                                                         \
                return FALSE;                                                       \
            long cx = static_cast<long>(dc.s.field.cx) * xn / xd;                   \
            long cy = static_cast<long>(dc.s.field.cy) * yn / yd;                   \
            if (!cx || !cy)                                                         \
                return FALSE;                                                       \
            dc.s.field = SIZE{static_cast<LONG>(cx), static_cast<LONG>(cy)};        \
            FixIsotropic(dc.s);                                                     \
            return TRUE;                                                            \
        });                                                                         \
    }
PD_EXTENT_ACCESSORS(SetWindowExtEx, GetWindowExtEx, ScaleWindowExtEx, window_ext, EMR_SETWINDOWEXTEX, EMR_SCALEWINDOWEXTEX)
PD_EXTENT_ACCESSORS(SetViewportExtEx, GetViewportExtEx, ScaleViewportExtEx, viewport_ext, EMR_SETVIEWPORTEXTEX, EMR_SCALEVIEWPORTEXTEX)
#undef PD_EXTENT_ACCESSORS

BOOL WINAPI LPtoDP(HDC hdc, LPPOINT pts, int count) {
    return WithDc(hdc, FALSE, [&](Dc& dc) {
        // A null array is accepted when the count is 0, and the call then succeeds without doing
        // anything.
        if (count < 0 || (count && !pts))
            return FALSE;
        for (int i = 0; i < count; ++i)
            pts[i] = dc.ToDevice(pts[i].x, pts[i].y);
        return TRUE;
    });
}

BOOL WINAPI DPtoLP(HDC hdc, LPPOINT pts, int count) {
    return WithDc(hdc, FALSE, [&](Dc& dc) {
        if (count < 0 || (count && !pts))
            return FALSE;
        for (int i = 0; i < count; ++i) {
            // Converted in double and rounded once at the end. LPtoDP followed by DPtoLP need not
            // return the same point: at a scale of 1/4, logical 5 maps to 1.25, rounds to pixel 1
            // and comes back as 4.
            double x = pts[i].x, y = pts[i].y;
            dc.DpToLp(x, y);
            pts[i] = POINT{static_cast<LONG>(RoundToInt(x)), static_cast<LONG>(RoundToInt(y))};
        }
        return TRUE;
    });
}

int WINAPI SelectClipRgn(HDC hdc, HRGN region) { return ExtSelectClipRgn(hdc, region, RGN_COPY); }

int WINAPI ExtSelectClipRgn(HDC hdc, HRGN region, int mode) {
    return WithDc(hdc, ERROR, [&](Dc& dc) {
        // A null handle and a bad handle must be told apart: with RGN_COPY the first removes the
        // clip, so a bad handle passed on as null would do the same.
        auto r = Lookup<Region>(region);
        if (region && !r)
            return ERROR;
        RecordClipRegion(hdc, region, mode);
        // The region is used as it stands, in device coordinates, unlike the rectangles of
        // IntersectClipRect and ExcludeClipRect, which are logical.
        return CombineClip(dc, r ? &r->data : nullptr, mode);
    });
}

int WINAPI IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
    // Records the logical coordinates, so playback maps them through its own transform, whereas
    // the DC's clip gets the mapped device rectangle.
    RecordFields(hdc, EMR_INTERSECTCLIPRECT, {static_cast<uint32_t>(left), static_cast<uint32_t>(top),
                                              static_cast<uint32_t>(right), static_cast<uint32_t>(bottom)});
    return WithDc(hdc, ERROR, [&](Dc& dc) {
        RegionData r = DeviceRect(dc, left, top, right, bottom);
        return CombineClip(dc, &r, RGN_AND);
    });
}

int WINAPI ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
    RecordFields(hdc, EMR_EXCLUDECLIPRECT, {static_cast<uint32_t>(left), static_cast<uint32_t>(top),
                                            static_cast<uint32_t>(right), static_cast<uint32_t>(bottom)});
    return WithDc(hdc, ERROR, [&](Dc& dc) {
        RegionData r = DeviceRect(dc, left, top, right, bottom);
        return CombineClip(dc, &r, RGN_DIFF);
    });
}

int WINAPI OffsetClipRgn(HDC hdc, int dx, int dy) {
    RecordFields(hdc, EMR_OFFSETCLIPRGN, {static_cast<uint32_t>(dx), static_cast<uint32_t>(dy)});
    return WithDc(hdc, ERROR, [&](Dc& dc) {
        // An offset is a distance, so it is scaled but no origin is added. The sign is kept: in
        // MM_LOMETRIC at 96 dpi, dy = 254 moves the clip by -96 pixels. Without a clip there is
        // nothing to move.
        if (dc.s.clip)
            dc.s.clip->Translate(static_cast<int>(RoundToInt(dx * dc.ScaleX())),
                                 static_cast<int>(RoundToInt(dy * dc.ScaleY())));
        return ClipResult(dc);
    });
}

int WINAPI GetClipBox(HDC hdc, LPRECT rect) {
    return WithDc(hdc, ERROR, [&](Dc& dc) {
        if (!rect)
            return ERROR;
        RegionData visible(0, 0, dc.DeviceWidth(), dc.DeviceHeight());
        // Surface DCs count device coordinates from their origin within the surface. With an
        // origin at x = 10 on a surface 100 wide, the visible range is -10 to 90.
        if (dc.type == DcType::Surface)
            visible = RegionData(-dc.origin.x, -dc.origin.y, dc.surface_width - dc.origin.x,
                                 dc.surface_height - dc.origin.y);
        if (dc.visible)
            visible.Intersect(*dc.visible);
        if (dc.s.clip)
            visible.Intersect(*dc.s.clip);
        RECT box = visible.Box();
        double l = box.left, t = box.top, r = box.right, b = box.bottom;
        // The corners are mapped back as points and then sorted, because with y running upward the
        // box's top edge has the larger logical value.
        dc.DpToLp(l, t);
        dc.DpToLp(r, b);
        *rect = RECT{static_cast<LONG>(RoundToInt(std::min(l, r))), static_cast<LONG>(RoundToInt(std::min(t, b))),
                     static_cast<LONG>(RoundToInt(std::max(l, r))), static_cast<LONG>(RoundToInt(std::max(t, b)))};
        // Describes the region itself, not its box, so a caller can tell a plain rectangle from a
        // complex shape with the same extent.
        return visible.Complexity();
    });
}

int WINAPI GetClipRgn(HDC hdc, HRGN region) {
    // Returns 1 after copying the clip into the given region, 0 if there is no clip, in which case
    // the region is left untouched, and -1 on a bad handle.
    return WithDc(hdc, -1, [&](Dc& dc) {
        auto r = Lookup<Region>(region);
        if (!r)
            return -1;
        if (!dc.s.clip)
            return 0;
        r->data = *dc.s.clip;
        return 1;
    });
}

BOOL WINAPI PtVisible(HDC hdc, int x, int y) {
    return WithDc(hdc, FALSE, [&](Dc& dc) {
        // The canvas is built for its clip region, so the answer matches what drawing would do.
        // Nothing is drawn on it, so nothing is written back.
        Canvas canvas(dc);
        POINT p = dc.ToDevice(x, y);
        return canvas.Valid() &&
               pixman_region32_contains_point(const_cast<pixman_region32_t*>(canvas.Clip().get()), p.x, p.y, nullptr)
                   ? TRUE
                   : FALSE;
    });
}

BOOL WINAPI RectVisible(HDC hdc, const RECT* rect) {
    return WithDc(hdc, FALSE, [&](Dc& dc) {
        if (!rect)
            return FALSE;
        Canvas canvas(dc);
        // The logical rectangle is mapped first because the clip is in device pixels. One shared
        // pixel is enough to count as visible.
        RegionData r = DeviceRect(dc, rect->left, rect->top, rect->right, rect->bottom);
        r.Intersect(canvas.Clip());
        return r.Empty() ? FALSE : TRUE;
    });
}

}  // extern "C"
