// Multi-stop gradients through GDI+ and their two-colour stand-in.
#include "gdiplus_fills.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <numeric>

#include "fill_engine.h"
#include "gdiplus_handles.h"
#include "gdiplus_loader.h"
#include "plane_transform.h"

namespace {

constexpr int kSlotColourType = 1;
constexpr int kSlotStyle = 2;
constexpr int kSlotVariant = 3;
constexpr int kSlotTurnWithShape = 5;
// Slot 10 has two meanings: the linear gradient reads it as its angle, in tenths of a degree, and
// the circular and rectangular ones as the left inset.
constexpr int kSlotAngle = 10;
constexpr int kSlotInsetLeft = 10;
constexpr int kSlotInsetRight = 11;
constexpr int kSlotInsetTop = 12;
constexpr int kSlotInsetBottom = 13;
constexpr int kSlotStopCount = 15;

// These number the slots of the two-colour shading that BuildGradientFallback fills in, not those
// of the gradient. Slot 12, for one, is the right-hand neighbour of different data: a top inset in
// the gradient, the first colour's transparency in the shading.
constexpr int kShadingKind = 9;
constexpr int kShadingFromPath = 9;
constexpr int kShadeSlotFirstColour = 7;
constexpr int kShadeSlotSecondColour = 11;
constexpr int kShadeSlotFirstTransparency = 12;
constexpr int kShadeSlotSecondTransparency = 13;
constexpr int kShadeSlotFocusX = 14;
constexpr int kShadeSlotFocusY = 15;
constexpr int kMiddlePercent = 50;

constexpr uint16_t kFullPercent = 100;
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr float kTenth = 0.1f;
constexpr float kPercent = 0.01f;

// The inset of slot i limited to 0..100 (the slots come from a stored record).
int Inset(const PDFillAttr& fill, int slot) { return std::clamp(fill.Int(slot), 0, 100); }

// Set, the gradient is turned and mirrored together with the figure; clear, it stays upright over
// the turned figure's bounding box.
bool TurnsWithShape(const PDFillAttr& fill) { return fill.Int(kSlotTurnWithShape) != 0; }

// The frame made positive, and its turned bounding box when the figure is turned.
struct GdiplusFrame {
    // The plain pair places things that are turned afterwards, such as a focus; the turned pair is
    // the area that gets filled. Without a turn the two are equal.
    POINT origin;
    SIZE size;
    POINT turnedOrigin;
    SIZE turnedSize;
};

GdiplusFrame NormalisedFrame(int x, int y, int width, int height, float angle, int centreX, int centreY) {
    GdiplusFrame f{{x, y}, {width, height}, {}, {}};
    // A negative extent is folded over: x 100 with width -40 becomes x 60 with width 40, the same
    // area.
    if (f.size.cx < 0) {
        f.origin.x += f.size.cx;
        f.size.cx = -f.size.cx;
    }
    if (f.size.cy < 0) {
        f.origin.y += f.size.cy;
        f.size.cy = -f.size.cy;
    }
    f.turnedOrigin = f.origin;
    f.turnedSize = f.size;
    // The angle is in radians. The bounds are turned in place, so they must be copied from the
    // plain frame first.
    if (std::fabs(angle) > 0) {
        const POINT centre{centreX, centreY};
        RotateRectBounds(&f.turnedOrigin, &f.turnedSize, angle, &centre);
    }
    return f;
}

// The sorted blend of the record's stops; false without stops.
struct Blend {
    // Parallel lists of equal length, handed to GDI+ as a preset blend, with positions rising from
    // 0 to 1.
    std::vector<ARGB> colours;
    std::vector<REAL> positions;
};

// Coordinates the library's fixed-point drawing holds; past them it fails inside and
// aborts rather than answer an error.
constexpr LONG kMaxCoordinate = LONG{1} << 22;

// The far edges are summed in 64 bits so that the test itself cannot overflow: origin 4000000 with
// width 300000 gives 4300000, past the limit of 4194304. Empty frames are refused as well.
bool Drawable(const GdiplusFrame& f) {
    const auto fits = [](int64_t v) { return v >= -kMaxCoordinate && v <= kMaxCoordinate; };
    return fits(f.turnedOrigin.x) && fits(f.turnedOrigin.y) && fits(int64_t(f.turnedOrigin.x) + f.turnedSize.cx) &&
           fits(int64_t(f.turnedOrigin.y) + f.turnedSize.cy) && f.turnedSize.cx > 0 && f.turnedSize.cy > 0;
}

// Reads the stops, sorts colours along with positions and pads the ends. Path gradients pass
// `ascending` false: their position 0 lies on the outline, so the largest stop must come first.
bool PrepareBlend(const PDFillAttr& fill, bool ascending, Blend& blend) {
    std::vector<ARGB> colours;
    std::vector<uint16_t> positions;
    if (!GetStopColors(&fill, colours) || !GetStopPositions(&fill, positions))
        return false;
    const int last = int(colours.size()) - 1;
    if (ascending)
        SortStopsAscending(positions.data(), colours.data(), 0, last);
    else
        SortStopsDescending(positions.data(), colours.data(), 0, last);
    // The descending order is inverted to rise again: 100, 30, 0 becomes 0, 0.7, 1. Both builders
    // get the same sorted positions, so their lists pair up.
    return BuildBlendPositions(&fill, positions.data(), int(positions.size()), blend.positions, !ascending, false) &&
           BuildBlendColors(&fill, colours.data(), int(colours.size()), positions.data(), int(positions.size()),
                            blend.colours, false);
}

using Painter = std::function<bool(GpGraphics*)>;

// Paints onto the DC, or, when the gradient turns with the shape and the figure is
// flipped, into an off-screen bitmap of the frame that is mirrored and drawn back.
bool PaintOnDc(HDC dc, const PDFillAttr& fill, const POINT& origin, const SIZE& size, int flipH, int flipV,
               const Painter& paint) {
    // Smoothing is set on both this Graphics and the off-screen one, because the painter draws on
    // whichever it is handed.
    gdiplus::Graphics graphics = gdiplus::GraphicsOnDc(dc);
    if (!graphics || GdipSetSmoothingMode(graphics.get(), Gdiplus::SmoothingModeHighQuality) != Gdiplus::Ok)
        return false;
    // A gradient that does not turn with the shape ignores the flips and is painted straight onto
    // the DC.
    if (!TurnsWithShape(fill) || (!flipH && !flipV))
        return paint(graphics.get());
    gdiplus::Bitmap bitmap = gdiplus::ArgbBitmap(size.cx, size.cy);
    if (!bitmap)
        return false;
    {
        // The block destroys this Graphics before the bitmap is flipped and drawn, so no drawing
        // is still pending on it.
        gdiplus::Graphics off = gdiplus::GraphicsOnImage(bitmap.get());
        if (!off || GdipSetSmoothingMode(off.get(), Gdiplus::SmoothingModeHighQuality) != Gdiplus::Ok ||
            GdipTranslateWorldTransform(off.get(), REAL(-origin.x), REAL(-origin.y), Gdiplus::MatrixOrderPrepend) !=
                Gdiplus::Ok ||
            !paint(off.get()))
            return false;
    }
    // Mirroring both ways is the same as half a turn, hence the 180 degree case.
    const RotateFlipType flip = flipH && flipV ? Gdiplus::Rotate180FlipNone
                                : flipH        ? Gdiplus::RotateNoneFlipX
                                               : Gdiplus::RotateNoneFlipY;
    return GdipImageRotateFlip(bitmap.get(), flip) == Gdiplus::Ok &&
           GdipDrawImageRectRectI(graphics.get(), bitmap.get(), origin.x, origin.y, size.cx, size.cy, 0, 0, size.cx,
                                  size.cy, Gdiplus::UnitPixel, nullptr, nullptr, nullptr) == Gdiplus::Ok;
}

// A path gradient over the path, centred, with the blend, filled over the frame.
bool FillPathGradient(GpGraphics* graphics, GpPath* path, const POINT& centre, const Blend& blend,
                      const GpPointF* focusScales, const POINT& origin, const SIZE& size) {
    GpPathGradient* made = nullptr;
    if (GdipCreatePathGradientFromPath(path, &made) != Gdiplus::Ok)
        return false;
    // Takes ownership at once so that the early returns below free the brush; `made` stays usable
    // as a plain handle.
    gdiplus::Brush<GpPathGradient> brush(made);
    const GpPoint point{centre.x, centre.y};
    if (GdipSetPathGradientCenterPointI(made, &point) != Gdiplus::Ok)
        return false;
    // A scale of 0.4 gives the centre colour an area 40 % of the path's size; without scales the
    // colours meet in the centre point.
    if (focusScales && GdipSetPathGradientFocusScales(made, focusScales->X, focusScales->Y) != Gdiplus::Ok)
        return false;
    return GdipSetPathGradientPresetBlend(made, blend.colours.data(), blend.positions.data(),
                                          int(blend.colours.size())) == Gdiplus::Ok &&
           GdipFillRectangleI(graphics, made, origin.x, origin.y, size.cx, size.cy) == Gdiplus::Ok;
}

// Null tells of failure, so callers test the path before passing it on.
gdiplus::Path NewPath() {
    GpPath* made = nullptr;
    if (GdipCreatePath(Gdiplus::FillModeAlternate, &made) != Gdiplus::Ok)
        return nullptr;
    return gdiplus::Path(made);
}

POINT TurnPoint(const POINT& point, int centreX, int centreY, float angle) {
    const POINT centre{centreX, centreY};
    // The helper returns a new array that is released here with free. If it returns null, the
    // point is used unturned.
    POINT* turned = RotatePointArray(&point, 1, &centre, angle);
    if (!turned)
        return point;
    const POINT result = *turned;
    std::free(turned);
    return result;
}

// Quick partition sort on the index range, colours following their positions.
template <typename Before>
void SortStops(uint16_t* positions, ARGB* colours, int first, int last, Before before) {
    // Null lists and ranges of fewer than two entries end here. The sort works in place and does
    // not keep the order of stops at equal positions.
    while (positions && colours && first < last) {
        // The pivot is copied, since the swaps may move the entry it was read from.
        const uint16_t pivot = positions[first + (last - first) / 2];
        int i = first, j = last;
        while (i <= j) {
            while (before(positions[i], pivot)) ++i;
            while (before(pivot, positions[j])) --j;
            // For 50, 0, 100 ascending the pivot is 0: i stays at 0, j stops at 1 and the swap
            // gives 0, 50, 100. Then i is 1 and j is 0, which leaves the range 1 to 2 to sort.
            if (i <= j) {
                std::swap(positions[i], positions[j]);
                std::swap(colours[i], colours[j]);
                ++i;
                --j;
            }
        }
        // Recurse into the smaller side, loop on the larger: the depth stays logarithmic.
        if (j - first < last - i) {
            SortStops(positions, colours, first, j, before);
            first = i;
        } else {
            SortStops(positions, colours, i, last, before);
            last = j;
        }
    }
}

// Stops at exactly 0 or 100 already form an end of the blend; those in between need an end added.
bool HasInnerPosition(uint16_t position) { return position >= 1 && position <= 99; }

}  // namespace

// A missing stop gives opaque white. COLORREF keeps red in its lowest byte and ARGB in its third,
// so the channels are moved one by one.
ARGB StopToArgb(const PDGradientStop* stop) {
    if (!stop)
        return 0xFFFFFFFF;
    // The clamp keeps alpha within one byte when the stored transparency lies outside 0 to 1. A
    // transparency of 0.25 gives 0.75 * 255 = 191.25, cut to 191.
    const float opacity = std::clamp(1.0f - stop->transparency, 0.0f, 1.0f);
    const ARGB alpha = ARGB(opacity * 255.0f);
    const COLORREF c = stop->colour;
    return alpha << 24 | ARGB(GetRValue(c)) << 16 | ARGB(GetGValue(c)) << 8 | ARGB(GetBValue(c));
}

bool GetStopColors(const PDFillAttr* fill, std::vector<ARGB>& colours) {
    colours.clear();
    if (!fill)
        return false;
    // The smaller of the recorded count and the stops really held, so a record that claims too
    // many cannot lead past the end.
    const size_t count = std::min<size_t>(fill->slots[kSlotStopCount], fill->stops.size());
    for (size_t i = 0; i < count; ++i)
        colours.push_back(StopToArgb(&fill->stops[i]));
    return !colours.empty();
}

bool GetStopPositions(const PDFillAttr* fill, std::vector<uint16_t>& positions) {
    positions.clear();
    if (!fill)
        return false;
    // The same count as in GetStopColors, so entry i of both lists comes from stop i.
    // BuildGradientFallback uses that to get back from a position to its stop.
    const size_t count = std::min<size_t>(fill->slots[kSlotStopCount], fill->stops.size());
    // A position past 100 % would give GDI+ a blend it refuses.
    for (size_t i = 0; i < count; ++i)
        positions.push_back(std::min(uint16_t(fill->stops[i].position & 0xFFFF), kFullPercent));
    return !positions.empty();
}

void SortStopsAscending(uint16_t* positions, ARGB* colours, int first, int last) {
    // The comparison must be strict: the scans in SortStops stop at entries equal to the pivot,
    // and with <= they could run out of the range.
    SortStops(positions, colours, first, last, [](uint16_t a, uint16_t b) { return a < b; });
}

void SortStopsDescending(uint16_t* positions, ARGB* colours, int first, int last) {
    SortStops(positions, colours, first, last, [](uint16_t a, uint16_t b) { return a > b; });
}

// Expects positions sorted by the caller. Rising 20, 80 become 0, 0.2, 0.8, 1; falling 80, 20 with
// `invert` come out the same. An empty or null list gives false and an empty result.
bool BuildBlendPositions(const PDFillAttr* fill, const uint16_t* positions, int count, std::vector<REAL>& out,
                         bool invert, bool reverse) {
    out.clear();
    if (!fill || !positions || count <= 0)
        return false;
    if (HasInnerPosition(positions[0]))
        out.push_back(0.0f);
    for (int i = 0; i < count; ++i) {
        const float p = float(positions[i]) * kPercent;
        out.push_back(invert ? 1.0f - p : p);
    }
    // The added ends are 0 and 1 whether or not `invert` is set, because the inverted list rises
    // too.
    if (HasInnerPosition(positions[count - 1]))
        out.push_back(1.0f);
    if (reverse)
        std::reverse(out.begin(), out.end());
    return true;
}

// Repeats the end colours under the same tests as BuildBlendPositions, so both lists grow alike:
// colours A, B at 20 and 80 become A, A, B, B, plain A up to 0.2 and plain B from 0.8.
bool BuildBlendColors(const PDFillAttr* fill, const ARGB* colours, int count, const uint16_t* positions,
                      int positionCount, std::vector<ARGB>& out, bool reverse) {
    out.clear();
    // Lists of different length are refused, as colours and positions are matched by index.
    if (!fill || !colours || !positions || count <= 0 || positionCount != count)
        return false;
    if (HasInnerPosition(positions[0]))
        out.push_back(colours[0]);
    out.insert(out.end(), colours, colours + count);
    if (HasInnerPosition(positions[count - 1]))
        out.push_back(colours[count - 1]);
    if (reverse)
        std::reverse(out.begin(), out.end());
    return true;
}

// Tells the four corners and the middle apart by the left and top insets alone; 5 stands for a
// focus anywhere else. The circle and the focus point both go by this number, so they agree on the
// place.
int ClassifyGradientFocus(int left, int top) {
    if (left == 100 && top == 100)
        return 0;
    if (left == 0 && top == 100)
        return 1;
    if (left == 50 && top == 50)
        return 2;
    if (left == 100 && top == 0)
        return 3;
    if (left == 0 && top == 0)
        return 4;
    return 5;
}

void RadialGradientBounds(int x, int y, int width, int height, const PDFillAttr* fill, const POINT*, int,
                          RECT* out) {
    if (!fill || !out)
        return;
    const int l = Inset(*fill, kSlotInsetLeft), r = Inset(*fill, kSlotInsetRight);
    const int t = Inset(*fill, kSlotInsetTop), b = Inset(*fill, kSlotInsetBottom);
    // From a corner the circle needs the whole diagonal to reach the opposite one, from the middle
    // half of it: a 300 by 400 frame gives 500 or 250.
    const double diagonal = std::sqrt(double(width) * width + double(height) * height);
    double cx, cy, radius = diagonal;
    switch (ClassifyGradientFocus(l, t)) {
    case 0: cx = x + width, cy = y + height; break;
    case 1: cx = x, cy = y + height; break;
    case 2: cx = x + width / 2.0, cy = y + height / 2.0, radius = diagonal / 2; break;
    case 3: cx = x + width, cy = y; break;
    case 4: cx = x, cy = y; break;
    default: {
        int16_t left = int16_t(x + width * l / 100), right = int16_t(x + width - width * r / 100);
        int16_t top = int16_t(y + height * t / 100), bottom = int16_t(y + height - height * b / 100);
        // Insets that together pass 100 % would cross, so the edge with the smaller inset is moved
        // onto the other. With x 0, width 100, left 80 and right 40, the edges 80 and 60 both
        // become 80.
        if (l + r > 100)
            (r < l ? right : left) = (r < l ? left : right);
        if (t + b > 100)
            (b < t ? bottom : top) = (b < t ? top : bottom);
        cx = (left + right) / 2;
        cy = (top + bottom) / 2;
        // The smaller inset shows which side the focus is nearer to; the radius is measured to the
        // corner on the other side, so the circle reaches across the frame.
        const int16_t edgeX = int16_t(r < l ? x : x + width), edgeY = int16_t(b < t ? y : y + height);
        radius = std::hypot(cx - edgeX, cy - edgeY);
        break;
    }
    }
    out->left = LONG(cx - radius);
    out->top = LONG(cy - radius);
    // Derived from the cut left edge, not from cx + radius, so that width and height are cut alike
    // and the figure stays a circle.
    out->right = out->left + LONG(2 * radius);
    out->bottom = out->top + LONG(2 * radius);
}

void GradientFocusPoint(int x, int y, int width, int height, const PDFillAttr* fill, const POINT*, int,
                        POINT* out) {
    if (!fill || !out)
        return;
    const int l = Inset(*fill, kSlotInsetLeft), r = Inset(*fill, kSlotInsetRight);
    const int t = Inset(*fill, kSlotInsetTop), b = Inset(*fill, kSlotInsetBottom);
    switch (ClassifyGradientFocus(l, t)) {
    case 0: *out = {x + width, y + height}; break;
    case 1: *out = {x, y + height}; break;
    case 3: *out = {x + width, y}; break;
    case 4: *out = {x, y}; break;
    case 2: *out = {x + width / 2, y + height / 2}; break;
    // Takes the left inset plus half of what both insets leave: width 200 with insets 20 and 40
    // gives 20 + 40 / 2 = 40 %, so 80 from the left. If they pass 100 together, nothing is left
    // and the focus sits at the left inset.
    default:
        // A custom focus rectangle: its centre (the insets limited to the frame).
        *out = {x + width * (l + std::max(0, 100 - l - r) / 2) / 100,
                y + height * (t + std::max(0, 100 - t - b) / 2) / 100};
        break;
    }
}

bool FillLinearGradientGdiPlus(HDC dc, HRGN, int x, int y, int width, int height, float angle, int centreX,
                               int centreY, const PDFillAttr* fill, const POINT*, int, int flipH, int flipV) {
    Blend blend;
    // The stops are sorted ascending here, since a line gradient runs from its start to its end.
    if (!fill || !LoadGdiPlus() || !PrepareBlend(*fill, true, blend))
        return false;
    const GdiplusFrame f = NormalisedFrame(x, y, width, height, angle, centreX, centreY);
    if (!Drawable(f))
        return false;
    // A stored 450 means 45 degrees; a figure turned by a quarter (about 1.5708 radians) makes it
    // 135 when the gradient turns along.
    double degrees = fill->Int(kSlotAngle) * double(kTenth);
    if (TurnsWithShape(*fill))
        degrees += angle * kDegreesPerRadian;
    const POINT origin = f.turnedOrigin;
    const SIZE size = f.turnedSize;
    return PaintOnDc(dc, *fill, origin, size, flipH, flipV, [&](GpGraphics* graphics) {
        const GpRectF rect{REAL(origin.x), REAL(origin.y), REAL(size.cx), REAL(size.cy)};
        GpLineGradient* made = nullptr;
        // Black and white just satisfy the constructor; the preset blend set below replaces them.
        // TRUE lets GDI+ scale the angle with the rectangle's proportions.
        if (GdipCreateLineBrushFromRectWithAngle(&rect, 0xFF000000, 0xFFFFFFFF, REAL(degrees), TRUE,
                                                 Gdiplus::WrapModeTile, &made) != Gdiplus::Ok)
            return false;
        gdiplus::Brush<GpLineGradient> brush(made);
        return GdipSetLinePresetBlend(made, blend.colours.data(), blend.positions.data(),
                                      int(blend.colours.size())) == Gdiplus::Ok &&
               GdipFillRectangleI(graphics, made, origin.x, origin.y, size.cx, size.cy) == Gdiplus::Ok;
    });
}

bool FillRadialGradientGdiPlus(HDC dc, HRGN, int x, int y, int width, int height, float angle, int centreX,
                               int centreY, const PDFillAttr* fill, const POINT* points, int count, int flipH,
                               int flipV) {
    Blend blend;
    if (!fill || !LoadGdiPlus() || !PrepareBlend(*fill, false, blend))
        return false;
    const GdiplusFrame f = NormalisedFrame(x, y, width, height, angle, centreX, centreY);
    if (!Drawable(f))
        return false;
    RECT circle{};
    // Worked out on the unturned frame, which is right for a figure without a turn and is the
    // starting point for a gradient that turns along.
    RadialGradientBounds(f.origin.x, f.origin.y, f.size.cx, f.size.cy, fill, points, count, &circle);
    POINT centre{(circle.left + circle.right) / 2, (circle.top + circle.bottom) / 2};
    if (std::fabs(angle) > 0) {
        if (TurnsWithShape(*fill)) {
            const POINT turned = TurnPoint(centre, centreX, centreY, angle);
            // A circle looks the same at any angle, so turning it comes down to moving its centre
            // about the figure's.
            OffsetRect(&circle, turned.x - centre.x, turned.y - centre.y);
            centre = turned;
        } else {
            // A gradient that stays upright is laid out afresh on the turned figure's bounding
            // box.
            RadialGradientBounds(f.turnedOrigin.x, f.turnedOrigin.y, f.turnedSize.cx, f.turnedSize.cy, fill, points,
                                 count, &circle);
            centre = {(circle.left + circle.right) / 2, (circle.top + circle.bottom) / 2};
        }
    }
    const int l = Inset(*fill, kSlotInsetLeft), r = Inset(*fill, kSlotInsetRight);
    const int t = Inset(*fill, kSlotInsetTop), b = Inset(*fill, kSlotInsetBottom);
    // The share of the frame inside the insets: 30 on both sides gives 0.4, and 50 on both sides
    // gives 0, a single point. Overlapping insets are held at 0.
    const GpPointF scales{std::max(0.0f, float(100 - l - r) * kPercent), std::max(0.0f, float(100 - t - b) * kPercent)};
    const POINT origin = f.turnedOrigin;
    const SIZE size = f.turnedSize;
    return PaintOnDc(dc, *fill, origin, size, flipH, flipV, [&](GpGraphics* graphics) {
        gdiplus::Path path = NewPath();
        return path &&
               GdipAddPathEllipseI(path.get(), circle.left, circle.top, circle.right - circle.left,
                                   circle.bottom - circle.top) == Gdiplus::Ok &&
               FillPathGradient(graphics, path.get(), centre, blend, &scales, origin, size);
    });
}

bool FillRectGradientGdiPlus(HDC dc, HRGN, int x, int y, int width, int height, float angle, int centreX,
                             int centreY, const PDFillAttr* fill, const POINT* points, int count, int flipH,
                             int flipV) {
    Blend blend;
    if (!fill || !LoadGdiPlus() || !PrepareBlend(*fill, false, blend))
        return false;
    const GdiplusFrame f = NormalisedFrame(x, y, width, height, angle, centreX, centreY);
    if (!Drawable(f))
        return false;
    // Decides which frame the focus is found in: the plain one, with the point turned afterwards,
    // or the turned bounding box as it stands.
    const bool turning = std::fabs(angle) > 0 && TurnsWithShape(*fill);
    POINT centre{};
    if (turning) {
        GradientFocusPoint(f.origin.x, f.origin.y, f.size.cx, f.size.cy, fill, points, count, &centre);
        centre = TurnPoint(centre, centreX, centreY, angle);
    } else {
        GradientFocusPoint(f.turnedOrigin.x, f.turnedOrigin.y, f.turnedSize.cx, f.turnedSize.cy, fill, points, count,
                           &centre);
    }
    // A gradient that turns with the shape follows the figure's outline, turned or not.
    std::vector<GpPoint> outline;
    // At least three points are needed to enclose an area. Otherwise the list stays empty and the
    // gradient follows the rectangle of the filled frame.
    if (TurnsWithShape(*fill) && points && count > 2) {
        const POINT pivot{centreX, centreY};
        POINT* turned = RotatePointArray(points, count, &pivot, angle);
        if (!turned)
            return false;
        for (int i = 0; i < count; ++i)
            outline.push_back({turned[i].x, turned[i].y});
        std::free(turned);
    }
    const POINT origin = f.turnedOrigin;
    const SIZE size = f.turnedSize;
    return PaintOnDc(dc, *fill, origin, size, flipH, flipV, [&](GpGraphics* graphics) {
        gdiplus::Path path = NewPath();
        if (!path)
            return false;
        const GpStatus added = outline.empty()
                                   ? GdipAddPathRectangleI(path.get(), origin.x, origin.y, size.cx, size.cy)
                                   : GdipAddPathLine2I(path.get(), outline.data(), int(outline.size()));
        // No focus scales are passed, so the colours run to the focus point itself.
        return added == Gdiplus::Ok && FillPathGradient(graphics, path.get(), centre, blend, nullptr, origin, size);
    });
}

bool FillShapeGradientGdiPlus(HDC dc, HRGN, int x, int y, int width, int height, float angle, int centreX,
                              int centreY, const PDFillAttr* fill, const POINT* points, int count, int flipH,
                              int flipV) {
    Blend blend;
    // The plain argument tests come first, so GDI+ is not loaded for a figure that has no area.
    if (!fill || !points || count < 3 || !LoadGdiPlus() || !PrepareBlend(*fill, false, blend))
        return false;
    const GdiplusFrame f = NormalisedFrame(x, y, width, height, angle, centreX, centreY);
    if (!Drawable(f))
        return false;
    const POINT pivot{centreX, centreY};
    // Here the outline is followed whether or not the gradient is marked as turning with the
    // shape.
    POINT* turned = RotatePointArray(points, count, &pivot, angle);
    if (!turned)
        return false;
    std::vector<GpPoint> outline;
    for (int i = 0; i < count; ++i)
        outline.push_back({turned[i].x, turned[i].y});
    std::free(turned);
    const POINT origin = f.turnedOrigin;
    const SIZE size = f.turnedSize;
    // This style reads no insets: its centre is the middle of the turned bounding box.
    const POINT centre{origin.x + size.cx / 2, origin.y + size.cy / 2};
    return PaintOnDc(dc, *fill, origin, size, flipH, flipV, [&](GpGraphics* graphics) {
        gdiplus::Path path = NewPath();
        return path && GdipAddPathLine2I(path.get(), outline.data(), int(outline.size())) == Gdiplus::Ok &&
               FillPathGradient(graphics, path.get(), centre, blend, nullptr, origin, size);
    });
}

// Reduces the stops to the two at the ends of the range, which is what the shading's slots can
// hold; those in between are dropped.
PDFillAttr BuildGradientFallback(const PDFillAttr& fill, int, int) {
    PDFillAttr shading;
    shading.slots[0] = kShadingKind;
    shading.slots[kSlotColourType] = fill.slots[kSlotColourType];
    const int style = fill.Int(kSlotStyle);
    // The outline gradient has no shading of its own: the gradient from the shape's path
    // is the nearest.
    shading.slots[kSlotStyle] = uint32_t(style == kGradientOutline ? kShadingFromPath : style);
    shading.slots[kSlotVariant] = fill.slots[kSlotVariant];
    std::vector<ARGB> colours;
    std::vector<uint16_t> positions;
    // Without stops the shading goes back with its kind, colour type, style and variant, and its
    // colour slots untouched.
    if (!GetStopColors(&fill, colours) || !GetStopPositions(&fill, positions))
        return shading;
    // The ends of the colour range by position: the shadings put their first colour at
    // the start of a linear run and on the outside of the others, the gradients' largest
    // position.
    const auto [low, high] = std::minmax_element(positions.begin(), positions.end());
    const bool outsideFirst = style != kGradientLinear;
    // The positions are still unsorted here, so an index in them is an index in `stops`. With red
    // at 0 and blue at 100, a linear gradient puts red first and the other styles blue.
    const PDGradientStop& first = fill.stops[size_t((outsideFirst ? high : low) - positions.begin())];
    const PDGradientStop& second = fill.stops[size_t((outsideFirst ? low : high) - positions.begin())];
    // Keeps the three colour bytes and drops the top one.
    shading.slots[kShadeSlotFirstColour] = first.colour & 0xFFFFFF;
    shading.slots[kShadeSlotSecondColour] = second.colour & 0xFFFFFF;
    shading.SetFloat(kShadeSlotFirstTransparency, first.transparency);
    shading.SetFloat(kShadeSlotSecondTransparency, second.transparency);
    // Focus percentages from the fill-to rectangle's left and top insets, which place
    // the focus as the gradient's own classes do (0 top-left, 50 centre, 100 far corner).
    const bool linear = style == kGradientLinear;
    // A linear gradient has its angle in slot 10, which must not be read as an inset, so the
    // middle is used instead.
    shading.slots[kShadeSlotFocusX] = uint32_t(linear ? kMiddlePercent : Inset(fill, kSlotInsetLeft));
    shading.slots[kShadeSlotFocusY] = uint32_t(linear ? kMiddlePercent : Inset(fill, kSlotInsetTop));
    return shading;
}

// Gives 0 without a fill or for an unknown style, 1 when GDI+ has drawn or there is nothing to
// draw, and otherwise whatever FillRegion answers for the two-colour shading.
int FillGradientGdiPlus(HDC dc, HRGN region, int x, int y, int width, int height, float angle, int centreX,
                        int centreY, const PDFillAttr* fill, const POINT* points, int count, int flipH, int flipV) {
    if (!fill)
        return 0;
    // Either an empty list or a recorded count of 0 means no stops. Settled here as success, it
    // does not reach the fallback.
    if (fill->stops.empty() || fill->slots[kSlotStopCount] == 0)
        return 1;  // nothing to draw
    using StylePainter = bool (*)(HDC, HRGN, int, int, int, int, float, int, int, const PDFillAttr*, const POINT*, int,
                             int, int);
    StylePainter painter = nullptr;
    switch (fill->Int(kSlotStyle)) {
    case kGradientLinear: painter = FillLinearGradientGdiPlus; break;
    case kGradientCircular: painter = FillRadialGradientGdiPlus; break;
    case kGradientRectangular: painter = FillRectGradientGdiPlus; break;
    case kGradientOutline: painter = FillShapeGradientGdiPlus; break;
    default: return 0;  // a style this fill does not know
    }
    // The library is tested before the painter is called; the painters test it again because they
    // can also be called on their own.
    const bool drawn = LoadGdiPlus() && painter(dc, region, x, y, width, height, angle, centreX, centreY, fill,
                                                points, count, flipH, flipV);
    if (drawn)
        return 1;
    // GDI+ missing or failed: the two-colour shading, through the dispatcher that owns it.
    const PDFillAttr shading = BuildGradientFallback(*fill, width, height);
    return FillRegion(dc, region, x, y, width, height, angle, centreX, centreY, &shading, points, count, flipH, flipV);
}
