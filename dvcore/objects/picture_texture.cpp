// Picture and texture fill through GDI+.
#include "picture_texture.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "anim_clock.h"
#include "fill_engine.h"
#include "gdiplus_handles.h"
#include "gdiplus_loader.h"
#include "gdiplus_stream.h"
#include "picture_fills.h"
#include "picture_shape.h"
#include "plane_transform.h"

namespace {

// Fills a frame with a picture through GDI+, with other painters as the fallback when GDI+ does
// not load or cannot draw it. FillPictureTexture makes that choice; DrawPictureGdiPlus decodes the
// bytes, narrows the source rectangle to the crop, picks the animation frame, recolours the pixels
// and builds the draw attributes before DrawStretched or DrawTiled paints. The steps work on one
// decoded bitmap and its source rectangle in place, so an ARGB copy has to replace them before
// recolouring starts. Placement, tone, crop and colours come from numbered slots of the fill
// record.
constexpr int kSlotKeyColour = 13;
constexpr int kSlotTone = 14;
constexpr int kSlotTurnWithShapePictureTexture = 15;
constexpr int kSlotCropLeft = 16;
constexpr int kSlotPlacementPictureTexture = 20;
// Slot 21 is read by placement: stretched takes 21 to 24 as left, right, top and bottom insets in
// percent, tiled takes 21 as packed wrap mode and scales and 22 and 23 as the offset.
constexpr int kSlotInsets = 21;
constexpr int kSlotWrapScale = 21;
constexpr int kSlotOffsetX = 22;
constexpr int kSlotOffsetY = 23;
constexpr int kSlotColourModePictureTexture = 25;
constexpr int kSlotFirstColour = 26;
constexpr int kSlotSecondColour = 27;
constexpr int kSlotFirstDrawn = 28;
constexpr int kPlaceStretchedPictureTexture = 1;
constexpr int kPlaceTiledPictureTexture = 0;
constexpr int kModeGreyscale = 2;
constexpr int kModeBlackWhite = 3;
constexpr int kModeTwoColour = 4;

constexpr int kKeyReach = 15;
constexpr float kOpaqueUpTo = 0.01f;
constexpr double kToneEpsilon = 0.00001;
constexpr double kBrightnessEpsilon = 0.0001;
constexpr double kContrastLimit = 0.999;
constexpr double kDegreesPerRadianPictureTexture = 57.29577951308232;
constexpr double kQuarterTurnRadians = 0.7853981633974483;  // 45 degrees
// A property larger than this is not a frame-delay list of any sound picture.
constexpr UINT kMaxPropertyBytes = 1u << 20;
constexpr UINT kMaxFrameDimensions = 16;
constexpr uint64_t kMaxDrawnPixels = uint64_t{1} << 26;

BYTE Byte(uint32_t value, int index) { return BYTE(value >> (8 * index)); }

// The colours of a pixel, stored blue, green, red.
struct Bgr {
    BYTE b, g, r;
};

// The weights add up to 1.024, so white gives 261.12 and needs the clamp to stay 255.
BYTE Grey(const Bgr& p) {
    const double grey = p.b * 0.306 + p.g * 0.601 + p.r * 0.117;
    return BYTE(std::clamp(grey, 0.0, 255.0));
}

Bgr Recolour(Bgr p, const BYTE* table, int mode, COLORREF first, COLORREF second, bool swapTest) {
    switch (mode) {
    case kRecolorTable: return {table[p.b], table[p.g], table[p.r]};
    case kRecolorGreyscale: {
        const BYTE g = Grey(p);
        return {g, g, g};
    }
    case kRecolorTwoColour: {
        const int g = Grey(p);
        // Grey 0 gives the first colour and 255 the second: grey 128 between 100 and 200 gives 128
        // * 100 / 255 + 100 = 150.
        auto mix = [g](int a, int b) { return BYTE(g * (b - a) / 255 + a); };
        return {mix(GetBValue(first), GetBValue(second)), mix(GetGValue(first), GetGValue(second)),
                mix(GetRValue(first), GetRValue(second))};
    }
    default: {
        // The pixel is compared as one 24-bit number, so its top byte nearly decides alone. Pure
        // red is 0xFF0000 and turns white with red on top, but with swapTest it is 0x0000FF and
        // turns black.
        const uint32_t v = swapTest ? uint32_t(p.b) << 16 | uint32_t(p.g) << 8 | p.r
                                    : uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b;
        const BYTE c = v > 0x7F7F7F ? 255 : 0;
        return {c, c, c};
    }
    }
}

// The frame delays in hundredths of a second, as many as the property really holds.
std::vector<uint32_t> FrameDelays(GpBitmap* bitmap, UINT frames) {
    UINT size = 0;
    if (GdipGetPropertyItemSize(bitmap, Gdiplus::PropertyTagFrameDelay, &size) != Gdiplus::Ok ||
        size < sizeof(PropertyItem) || size > kMaxPropertyBytes)
        return {};
    // PropertyItem holds a pointer, so the bytes live in 64-bit words for alignment, rounded up:
    // 20 bytes take 3 words.
    std::vector<uint64_t> block((size + sizeof(uint64_t) - 1) / sizeof(uint64_t));
    auto* item = reinterpret_cast<PropertyItem*>(block.data());
    if (GdipGetPropertyItem(bitmap, Gdiplus::PropertyTagFrameDelay, size, item) != Gdiplus::Ok || !item->value)
        return {};
    // The values must lie inside the block the library filled.
    const auto* first = reinterpret_cast<const BYTE*>(block.data());
    const auto* value = static_cast<const BYTE*>(item->value);
    if (value < first + sizeof(PropertyItem) || value > first + size ||
        item->length > size_t(first + size - value))
        return {};
    const size_t count = std::min<size_t>(item->length / sizeof(uint32_t), frames);
    std::vector<uint32_t> delays(count);
    std::memcpy(delays.data(), value, count * sizeof(uint32_t));
    return delays;
}

// Copies the source rectangle into a fresh ARGB bitmap, which becomes the picture;
// false when that fails.
bool TakeArgbCopy(gdiplus::Bitmap& bitmap, GpRect& source) {
    gdiplus::Bitmap copy = gdiplus::ArgbBitmap(source.Width, source.Height);
    gdiplus::Graphics graphics = gdiplus::GraphicsOnImage(copy.get());
    if (!graphics ||
        GdipDrawImageRectRectI(graphics.get(), bitmap.get(), 0, 0, source.Width, source.Height, source.X, source.Y,
                               source.Width, source.Height, Gdiplus::UnitPixel, nullptr, nullptr,
                               nullptr) != Gdiplus::Ok)
        return false;
    graphics.reset();
    bitmap = std::move(copy);
    source.X = source.Y = 0;
    return true;
}

// Selects the frame of the elapsed time and takes a copy of it; false when that fails.
bool TakeAnimationFrame(gdiplus::Bitmap& bitmap, GpRect& source, uint32_t firstDrawn) {
    UINT dimensions = 0;
    if (GdipImageGetFrameDimensionsCount(bitmap.get(), &dimensions) != Gdiplus::Ok || dimensions == 0)
        return true;  // a still picture
    GUID list[kMaxFrameDimensions] = {};
    UINT frames = 0;
    if (GdipImageGetFrameDimensionsList(bitmap.get(), list, std::min(dimensions, kMaxFrameDimensions)) ==
            Gdiplus::Ok &&
        GdipImageGetFrameCount(bitmap.get(), &list[0], &frames) == Gdiplus::Ok && frames > 0) {
        const std::vector<uint32_t> delays = FrameDelays(bitmap.get(), frames);
        const DWORD now = PDGetAnimTicks();
        // The unsigned difference survives a wrap of the tick counter: first drawn at 0xFFFFFFF0
        // and now 0x10 gives 0x20.
        const UINT frame = SelectAnimationFrame(delays, frames, uint32_t(now - firstDrawn));
        if (frame > 0 && GdipImageSelectActiveFrame(bitmap.get(), &Gdiplus::FrameDimensionTime, frame) != Gdiplus::Ok)
            return false;
    }
    // A frame may be smaller than the first: the library reads past it otherwise.
    UINT w = 0, h = 0;
    if (GdipGetImageWidth(bitmap.get(), &w) != Gdiplus::Ok || GdipGetImageHeight(bitmap.get(), &h) != Gdiplus::Ok)
        return false;
    // The source was measured before the frame was selected: 300 wide from x 50 on a frame of 200
    // shrinks to 150.
    source.Width = int(std::min<int64_t>(source.Width, int64_t(w) - source.X));
    source.Height = int(std::min<int64_t>(source.Height, int64_t(h) - source.Y));
    if (source.Width <= 0 || source.Height <= 0)
        return false;
    return TakeArgbCopy(bitmap, source);
}

// True when the picture's pixels carry no alpha: the library then draws a picture
// made partly transparent over black, so such a picture is copied to ARGB first.
bool LacksAlpha(GpBitmap* bitmap) {
    PixelFormat format = 0;
    // Any other format counts as lacking alpha, premultiplied ARGB too; a failed query counts as
    // having it, so no copy is tried.
    return GdipGetImagePixelFormat(bitmap, &format) == Gdiplus::Ok && format != Gdiplus::PixelFormat32bppARGB;
}

// Besides building the attributes it may edit the bitmap: the brightness shift that
// PictureColorMatrix hands back is added to the pixels first, each channel clamped to 0..255. Slot
// 14 packs transparency, brightness and contrast in percent, from the lowest byte up. A null
// result makes DrawPictureGdiPlus fail and so leads to the fallback.
gdiplus::Attributes PictureAttributes(const PDFillAttr& fill, GpBitmap* bitmap) {
    const uint32_t tone = fill.slots[kSlotTone];
    int shift = 0;
    const ColorMatrix matrix = PictureColorMatrix(Byte(tone, 0), Byte(tone, 1), Byte(tone, 2), &shift);
    if (shift != 0) {
        BYTE table[256];
        for (int k = 0; k < 256; ++k)
            table[k] = BYTE(std::clamp(k + shift, 0, 255));
        if (!RecolorGdipBitmap(bitmap, table, kRecolorTable, 0, 0))
            return nullptr;
    }
    GpImageAttributes* made = nullptr;
    if (GdipCreateImageAttributes(&made) != Gdiplus::Ok)
        return nullptr;
    gdiplus::Attributes attributes(made);
    if (GdipSetImageAttributesColorMatrix(made, Gdiplus::ColorAdjustTypeBitmap, TRUE, &matrix, nullptr,
                                          Gdiplus::ColorMatrixFlagsDefault) != Gdiplus::Ok)
        return nullptr;
    const float transparency = Byte(tone, 0) * 0.01f;
    const COLORREF key = fill.Colour(kSlotKeyColour);
    // A key of 0 means no key, and the key is used only with a transparency of 0.
    if (!(transparency > 0) && key != 0) {
        ARGB low = 0, high = 0;
        PictureColourKeyRange(key, &low, &high);
        if (GdipSetImageAttributesColorKeys(made, Gdiplus::ColorAdjustTypeBitmap, TRUE, low, high) != Gdiplus::Ok)
            return nullptr;
    }
    return attributes;
}

int Percent(const PDFillAttr& fill, int slot) { return std::clamp(fill.Int(slot), 0, 255); }

// One edge of the stretched destination: start and length from the frame's edge and
// the two insets in percent.
void InsetSpan(int64_t start, int64_t length, int near, int far, int64_t& from, int64_t& span) {
    // Near 0 with far 100 would leave an empty span; the far inset is dropped instead and the
    // whole length is used.
    if (far == 100)
        far = 0;
    // Length 200 with insets 10 and 20 starts at 20 and spans 140. Where the insets cross and the
    // far one is larger, the edges are exchanged: 30 and 90 start at 20 and span 40. With the near
    // one larger, 80 and 40, the span stays negative: it runs from 160 by -40.
    if (near + far <= 100 || far <= near) {
        from = start + length * near / 100;
        span = length * (100 - near - far) / 100;
    } else {
        from = start + length * (100 - far) / 100;
        span = length * (near + far - 100) / 100;
    }
}

// Coordinates the library's fixed-point drawing holds; past them it fails inside and
// aborts rather than answer an error.
constexpr int64_t kMaxCoordinatePictureTexture = int64_t{1} << 22;
bool FitsInt(int64_t v) { return v >= -kMaxCoordinatePictureTexture && v <= kMaxCoordinatePictureTexture; }

bool DrawStretched(GpGraphics* graphics, GpBitmap* bitmap, const GpRect& source, GpImageAttributes* attributes,
                   const PDFillAttr& fill, int x, int y, int width, int height, float angle, int centreX,
                   int centreY) {
    int64_t left, w, top, h;
    InsetSpan(x, width, Percent(fill, kSlotInsets), Percent(fill, kSlotInsets + 1), left, w);
    InsetSpan(y, height, Percent(fill, kSlotInsets + 2), Percent(fill, kSlotInsets + 3), top, h);
    if (!FitsInt(left) || !FitsInt(top) || !FitsInt(left + w) || !FitsInt(top + h))
        return false;
    // An empty destination counts as drawn, so that no fallback painter fills the frame instead.
    if (w == 0 || h == 0)
        return true;  // nothing of the frame is left to draw into
    auto drawInto = [&](int dx, int dy, int dw, int dh) {
        return GdipDrawImageRectRectI(graphics, bitmap, dx, dy, dw, dh, source.X, source.Y, source.Width,
                                      source.Height, Gdiplus::UnitPixel, attributes, nullptr,
                                      nullptr) == Gdiplus::Ok;
    };
    if (angle == 0)
        return drawInto(int(left), int(top), int(w), int(h));
    const POINT centre{centreX, centreY};
    // Top left, top right, bottom left: the order in which GDI+ takes the three corners of a
    // parallelogram.
    const POINT corners[3] = {{LONG(left), LONG(top)}, {LONG(left + w), LONG(top)}, {LONG(left), LONG(top + h)}};
    POINT* turned = RotatePointArray(corners, 3, &centre, angle);
    if (!turned)
        return false;
    const GpPoint points[3] = {{turned[0].x, turned[0].y}, {turned[1].x, turned[1].y}, {turned[2].x, turned[2].y}};
    const POINT far{turned[1].x + turned[2].x - turned[0].x, turned[1].y + turned[2].y - turned[0].y};
    std::free(turned);
    // A parallelogram without area has no mapping the library can make (it aborts on one).
    const int64_t area = (int64_t(points[1].X) - points[0].X) * (int64_t(points[2].Y) - points[0].Y) -
                         (int64_t(points[1].Y) - points[0].Y) * (int64_t(points[2].X) - points[0].X);
    if (area == 0)
        return true;
    // With the flag the picture is mapped onto the turned corners; without it, it stays upright
    // and is stretched over their bounding box.
    if (fill.Int(kSlotTurnWithShapePictureTexture))
        return GdipDrawImagePointsRectI(graphics, bitmap, points, 3, source.X, source.Y, source.Width, source.Height,
                                        Gdiplus::UnitPixel, attributes, nullptr, nullptr) == Gdiplus::Ok;
    const POINT all[4] = {{points[0].X, points[0].Y}, {points[1].X, points[1].Y}, far, {points[2].X, points[2].Y}};
    POINT origin{};
    SIZE size{};
    PolygonBounds(all, 4, &origin, &size);
    return drawInto(origin.x, origin.y, size.cx, size.cy);
}

bool DrawTiled(GpGraphics* graphics, GpBitmap* bitmap, const GpRect& source, GpImageAttributes* attributes,
               const PDFillAttr& fill, int x, int y, int width, int height, float angle, int centreX, int centreY) {
    if (!FitsInt(x) || !FitsInt(y) || !FitsInt(int64_t(x) + width) || !FitsInt(int64_t(y) + height))
        return false;
    GpTexture* made = nullptr;
    // The crop and the attributes go into the texture when it is made, so one tile is the toned
    // source rectangle.
    if (GdipCreateTextureIAI(bitmap, attributes, source.X, source.Y, source.Width, source.Height, &made) !=
        Gdiplus::Ok)
        return false;
    gdiplus::Brush<GpTexture> texture(made);
    const uint32_t packed = fill.slots[kSlotWrapScale];
    // A scale of 0 would make the texture vanish into a singular transform: 100 % then.
    const float scaleX = Byte(packed, 2) ? Byte(packed, 2) * 0.01f : 1.0f;
    const float scaleY = Byte(packed, 3) ? Byte(packed, 3) * 0.01f : 1.0f;
    // The scale comes first and the moves below are appended, so offsets are not scaled: an offset
    // of 10 moves the tiles 10 units at a scale of 50 % too.
    if (GdipSetTextureWrapMode(made, Byte(packed, 1)) != Gdiplus::Ok ||
        GdipScaleTextureTransform(made, scaleX, scaleY, Gdiplus::MatrixOrderPrepend) != Gdiplus::Ok)
        return false;
    const REAL offsetX = REAL(fill.Int(kSlotOffsetX)), offsetY = REAL(fill.Int(kSlotOffsetY));
    if (angle == 0) {
        return GdipTranslateTextureTransform(made, REAL(x) + offsetX, REAL(y) + offsetY,
                                             Gdiplus::MatrixOrderAppend) == Gdiplus::Ok &&
               GdipFillRectangleI(graphics, made, x, y, width, height) == Gdiplus::Ok;
    }
    const POINT centre{centreX, centreY};
    const POINT corners[4] = {{x, y}, {x, y + height}, {x + width, y + height}, {x + width, y}};
    POINT* turned = RotatePointArray(corners, 4, &centre, angle);
    if (!turned)
        return false;
    GpPoint points[4];
    for (int i = 0; i < 4; ++i)
        points[i] = {turned[i].x, turned[i].y};
    std::free(turned);
    if (fill.Int(kSlotTurnWithShapePictureTexture)) {
        const GpPoint first = points[0];
        // The world origin moves to the first turned corner so that the texture turns about it;
        // the points are then made relative to that corner and land where they were. GDI+ takes
        // degrees, the angle is in radians.
        if (GdipTranslateWorldTransform(graphics, REAL(first.X), REAL(first.Y), Gdiplus::MatrixOrderPrepend) !=
                Gdiplus::Ok ||
            GdipRotateTextureTransform(made, REAL(angle * kDegreesPerRadianPictureTexture), Gdiplus::MatrixOrderAppend) !=
                Gdiplus::Ok)
            return false;
        for (GpPoint& p : points) {
            p.X -= first.X;
            p.Y -= first.Y;
        }
    }
    // Appended after the turn, the offset runs along the DC's axes and not along the turned tile.
    return GdipTranslateTextureTransform(made, offsetX, offsetY, Gdiplus::MatrixOrderAppend) == Gdiplus::Ok &&
           GdipFillPolygonI(graphics, made, points, 4, Gdiplus::FillModeAlternate) == Gdiplus::Ok;
}

// The kind-12 record of the GDI stand-in: the picture toned as the record asks.
PDFillAttr AdjustedPictureFill(const PDFillAttr& fill) {
    PDFillAttr adjusted;
    adjusted.slots[0] = 12;
    adjusted.slots[1] = 1;  // adjusted picture
    adjusted.picture = fill.picture;
    adjusted.picture.format = 0;  // read as a packed DIB, checked as one
    const uint32_t tone = fill.slots[kSlotTone];
    adjusted.slots[12] = 0;
    // Slots mean something else in this record: 13, 14 and 16 are brightness, contrast and
    // transparency as fractions, where the source keeps its key colour, packed tone and left crop.
    // A byte of 50 becomes the neutral 0.5. Crop, key, recolouring and placement are not carried
    // over.
    adjusted.SetFloat(13, Byte(tone, 1) * 0.01f);
    adjusted.SetFloat(14, Byte(tone, 2) * 0.01f);
    adjusted.SetFloat(16, Byte(tone, 0) * 0.01f);
    return adjusted;
}

}  // namespace


// Margins are percentages and results are truncated: 200 x 100 with left 10, right 20 and bottom
// 50 gives x 20, y 0, 140 x 50. A side that comes down to nothing is refused, as when 10 % is cut
// from a width of 1, though out is then already written.
bool PictureCropRect(int w, int h, int left, int right, int top, int bottom, GpRect* out) {
    if (!out || w <= 0 || h <= 0 || left < 0 || right < 0 || top < 0 || bottom < 0 || left + right >= 100 ||
        top + bottom >= 100)
        return false;
    *out = {int(int64_t(w) * left / 100), int(int64_t(h) * top / 100), int(int64_t(w) * (100 - left - right) / 100),
            int(int64_t(h) * (100 - top - bottom) / 100)};
    return out->Width > 0 && out->Height > 0;
}

// Delays are hundredths of a second and elapsed is in thousandths, hence the factor 10. Delays
// {10, 20} make a loop of 300: 350 wraps to 50 and gives frame 0, 450 wraps to 150 and gives frame
// 1. A frame with delay 0 is passed over, and with no delays or only zeros the result is frame 0.
UINT SelectAnimationFrame(const std::vector<uint32_t>& delays, UINT frameCount, uint32_t elapsed) {
    const size_t known = std::min<size_t>(delays.size(), frameCount);
    uint64_t total = 0;
    for (size_t i = 0; i < known; ++i)
        total += uint64_t(delays[i]) * 10;
    uint64_t at = elapsed;
    if (total > 0)
        at %= total;
    uint64_t running = 0;
    for (UINT i = 0; i < known; ++i) {
        running += uint64_t(delays[i]) * 10;
        if (at < running)
            return i;
    }
    return 0;
}

// Each channel reaches 15 either way and stops at 0 and 255: 5 gives 0 to 20, 250 gives 235 to
// 255. Alpha is FF at both ends, and either pointer may be null.
void PictureColourKeyRange(COLORREF colour, ARGB* low, ARGB* high) {
    auto channel = [](int v, int d) { return ARGB(std::clamp(v + d, 0, 255)); };
    auto argb = [&](int d) {
        return 0xFF000000u | channel(GetRValue(colour), d) << 16 | channel(GetGValue(colour), d) << 8 |
               channel(GetBValue(colour), d);
    };
    if (low)
        *low = argb(-kKeyReach);
    if (high)
        *high = argb(kKeyReach);
}

// Percentages become -1..1 with 50 as 0. For raised contrast, a brightness other than neutral
// leaves the matrix and is returned as pixelShift, which the caller must add to the pixels before
// drawing. Brightness 75 and contrast 75 give b = c = 0.5, a shift of 0.5 * 255 / 1.5 = 85 and a
// slope of tan(67.5 degrees), about 2.41.
ColorMatrix PictureColorMatrix(int transparency, int brightness, int contrast, int* pixelShift) {
    ColorMatrix m{};
    for (int i = 0; i < 5; ++i)
        m.m[i][i] = 1.0f;
    const double t = transparency * 0.01;
    if (t > kOpaqueUpTo)
        m.m[3][3] = float(1.0 - t);
    double b = brightness * 2 * 0.01 - 1;
    double c = contrast * 2 * 0.01 - 1;
    // At c = 1 the tangent below would be taken at 90 degrees, where it has no finite value.
    if (std::fabs(c - 1) < kToneEpsilon)
        c = kContrastLimit;
    if (std::fabs(c + 1) < kToneEpsilon)
        c = -kContrastLimit;
    if (pixelShift)
        *pixelShift = 0;
    if (std::fabs(b) > kToneEpsilon && c > kToneEpsilon) {
        if (pixelShift)
            *pixelShift = int(b * 255 / (c + 1));
        b = 0;
    }
    // Lowered contrast keeps brightness in the matrix, damped: b 0.5 with c -0.5 becomes 0.33.
    if (std::fabs(b) > kBrightnessEpsilon && c < 0)
        b = b / (1 - c);
    const double slope = std::tan((c + 1) * kQuarterTurnRadians);
    for (int i = 0; i < 3; ++i) {
        m.m[i][i] = float(slope);
        // The term (1 - slope) / 2 holds middle grey in place: 0.5 * slope + (1 - slope) / 2 is
        // 0.5 for any slope, and b moves it from there.
        m.m[4][i] = float((1 - slope) / 2 + b);
    }
    return m;
}

// False is kept for a missing bitmap or table; a picture that cannot be read or locked is left as
// it is and still answers true, so drawing goes on.
bool RecolorGdipBitmap(GpBitmap* bitmap, const BYTE* table, int mode, COLORREF first, COLORREF second) {
    if (!bitmap || (mode == kRecolorTable && !table))
        return false;
    PixelFormat format = 0;
    UINT width = 0, height = 0;
    if (GdipGetImagePixelFormat(bitmap, &format) != Gdiplus::Ok || GdipGetImageWidth(bitmap, &width) != Gdiplus::Ok ||
        GdipGetImageHeight(bitmap, &height) != Gdiplus::Ok || width == 0 || height == 0 ||
        uint64_t(width) * height > kMaxDrawnPixels)
        return true;  // nothing that can be recoloured
    const int bits = Byte(uint32_t(format), 1);
    if (bits >= 24) {
        const GpRect all{0, 0, int(width), int(height)};
        LockedBitmapData locked{};
        BitmapData& data = locked.data;
        if (GdipBitmapLockBits(bitmap, &all, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeWrite, format,
                               &data) != Gdiplus::Ok)
            return true;
        const size_t step = size_t(bits / 8);
        // Rows are padded to 4 bytes: 5 pixels of 24 bits need 15 and take 16.
        const int64_t row = (int64_t(bits) * width + 31) / 32 * 4;
        // Only what the lock really handed over is walked.
        if (data.Scan0 && data.Width == width && data.Height == height && std::abs(int64_t(data.Stride)) >= row) {
            for (UINT y = 0; y < height; ++y) {
                // The stride is negative for bottom-up rows, so the offset is computed signed.
                BYTE* line = static_cast<BYTE*>(data.Scan0) + int64_t(y) * data.Stride;
                for (UINT x = 0; x < width; ++x) {
                    BYTE* p = line + x * step;
                    const Bgr out = Recolour({p[0], p[1], p[2]}, table, mode, first, second, false);
                    p[0] = out.b;
                    p[1] = out.g;
                    p[2] = out.r;
                }
            }
        }
        GdipBitmapUnlockBits(bitmap, &data);
        return true;
    }
    // Below 24 bits the bytes are not plain channels, so pixels go one by one through the library;
    // one it cannot read is skipped.
    for (UINT x = 0; x < width; ++x) {
        for (UINT y = 0; y < height; ++y) {
            ARGB colour = 0;
            if (GdipBitmapGetPixel(bitmap, int(x), int(y), &colour) != Gdiplus::Ok)
                continue;
            const Bgr out = Recolour({BYTE(colour), BYTE(colour >> 8), BYTE(colour >> 16)}, table, mode, first,
                                     second, true);
            GdipBitmapSetPixel(bitmap, int(x), int(y), 0xFF000000u | ARGB(out.r) << 16 | ARGB(out.g) << 8 | out.b);
        }
    }
    return true;
}

int DrawPictureGdiPlus(HDC dc, HRGN, int x, int y, int width, int height, float angle, int centreX, int centreY,
                       const PDFillAttr* fill) {
    if (!fill || !fill->picture.data || fill->picture.size == 0)
        return 0;
    const int placement = fill->Int(kSlotPlacementPictureTexture);
    if (placement != kPlaceStretchedPictureTexture && placement != kPlaceTiledPictureTexture)
        return 1;  // draws nothing, by the record's own choice
    // GDI+ may read from the stream for as long as the bitmap lives; declared first, the stream is
    // released last.
    auto stream = GdiPlusMemoryStream::Create(fill->picture.data, fill->picture.size);
    GpBitmap* decoded = nullptr;
    if (!stream || GdipCreateBitmapFromStream(stream->Stream(), &decoded) != Gdiplus::Ok || !decoded)
        return 0;
    gdiplus::Bitmap bitmap(decoded);
    UINT w = 0, h = 0;
    if (GdipGetImageWidth(decoded, &w) != Gdiplus::Ok || GdipGetImageHeight(decoded, &h) != Gdiplus::Ok || w == 0 ||
        h == 0 || uint64_t(w) * h > kMaxDrawnPixels)
        return 0;
    GpRect source{0, 0, int(w), int(h)};
    const int crop[4] = {fill->Int(kSlotCropLeft), fill->Int(kSlotCropLeft + 1), fill->Int(kSlotCropLeft + 2),
                         fill->Int(kSlotCropLeft + 3)};
    // All zeros keep the whole picture; otherwise an impossible crop, such as left 60 with right
    // 40, fails the draw.
    if (std::any_of(std::begin(crop), std::end(crop), [](int v) { return v != 0; }) &&
        !PictureCropRect(int(w), int(h), crop[0], crop[1], crop[2], crop[3], &source))
        return 0;
    if (fill->picture.format == kPictureFormatAnimated) {
        if (!TakeAnimationFrame(bitmap, source, fill->slots[kSlotFirstDrawn]))
            return 0;
    } else if (Byte(fill->slots[kSlotTone], 0) * 0.01f > kOpaqueUpTo && LacksAlpha(bitmap.get()) &&
               !TakeArgbCopy(bitmap, source)) {
        return 0;
    }
    // Recolouring comes before PictureAttributes, so the brightness shift acts on the new colours.
    // Other mode values leave the pixels alone, and a failed recolouring does not stop the draw.
    switch (Byte(fill->slots[kSlotColourModePictureTexture], 0)) {
    case kModeBlackWhite: RecolorGdipBitmap(bitmap.get(), nullptr, kRecolorBlackWhite, 0, 0); break;
    case kModeGreyscale: RecolorGdipBitmap(bitmap.get(), nullptr, kRecolorGreyscale, 0, 0); break;
    case kModeTwoColour:
        RecolorGdipBitmap(bitmap.get(), nullptr, kRecolorTwoColour, fill->Colour(kSlotFirstColour),
                          fill->Colour(kSlotSecondColour));
        break;
    default: break;
    }
    gdiplus::Attributes attributes = PictureAttributes(*fill, bitmap.get());
    gdiplus::Graphics graphics = gdiplus::GraphicsOnDc(dc);
    if (!attributes || !graphics ||
        GdipSetInterpolationMode(graphics.get(), Gdiplus::InterpolationModeHighQualityBicubic) != Gdiplus::Ok)
        return 0;
    const auto draw = placement == kPlaceStretchedPictureTexture ? DrawStretched : DrawTiled;
    return draw(graphics.get(), bitmap.get(), source, attributes.get(), *fill, x, y, width, height, angle, centreX,
                centreY)
               ? 1
               : 0;
}

int DrawPictureGdiPlusEntry(HDC dc, HRGN region, int x, int y, int width, int height, float angle, int centreX,
                            int centreY, const PDFillAttr* fill) {
    if (!fill)
        return 0;
    return DrawPictureGdiPlus(dc, region, x, y, width, height, angle, centreX, centreY, fill);
}

int FillPictureTexture(HDC dc, HRGN region, int x, int y, int width, int height, float angle, int centreX,
                       int centreY, const PDFillAttr* fill, const POINT* points, int count) {
    if (!fill)
        return 0;
    if (LoadGdiPlus()) {
        int fx = x, fy = y, fw = width, fh = height;
        // GDI+ gets the bounds of the outline when one is given; the painters below keep the
        // caller's frame. The region is not used by the GDI+ path.
        if (points && count > 0) {
            POINT origin{};
            SIZE size{};
            PolygonBounds(points, count, &origin, &size);
            fx = origin.x, fy = origin.y, fw = size.cx, fh = size.cy;
        }
        if (DrawPictureGdiPlusEntry(dc, region, fx, fy, fw, fh, angle, centreX, centreY, fill))
            return 1;
        // A picture GDI+ could not draw goes to the GDI painters below.
    }
    switch (fill->picture.format) {
    case kPictureFormatPngBytes: {
        PDPictureShapeAttr png;
        // Only the picture is passed on; tone and crop stay at the record's defaults.
        png.picture = fill->picture;
        const POINT centre{centreX, centreY};
        return DrawPngPicture(dc, &png, x, y, width, height, angle, &centre, 0, 0);
    }
    case kPictureFormatGdiPlusOnly: return 0;
    default: {
        const PDFillAttr adjusted = AdjustedPictureFill(*fill);
        return FillPictureEx(dc, region, x, y, width, height, angle, centreX, centreY, &adjusted);
    }
    }
}
