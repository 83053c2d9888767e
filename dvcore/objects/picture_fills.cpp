// Picture fills with adjustments, and placed, tiled and stretched pictures.
#include "picture_fills.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#include "device_units.h"
#include "fill_engine.h"
#include "image_rotate.h"
#include "image_tone.h"
#include "plain_fills.h"
#include "plane_transform.h"

namespace {

// Decodes packed bitmaps to 24-bit images and paints them through a clip region, either fitted to
// a frame or laid out as copies inside it. FillPicture and FillPictureEx turn fill slots into
// adjustments, then choose plain or blended drawing by transparency. Both of those paths normalise
// the frame, then decode, scale, tone and turn the picture; blending also captures the background
// first. FillPictureTiled instead composes the whole frame in memory, starting from the captured
// screen where gaps may remain, and sets it once. Results are 0 for failure and 1 for done, which
// includes having nothing to paint.
constexpr float kBlendFrom = 0.01f;
// Angles below this count as no turn, which saves a resampling pass.
constexpr float kTurnFrom = 0.02f;
// Brightness and contrast of 0.5 mean no change; the adjusting call gets the distance from it.
constexpr float kNeutralTone = 0.5f;
// Fills the corners that a turned picture leaves empty, so they come out white wherever the region
// lets them through.
constexpr COLORREF kUncovered = RGB(255, 255, 255);
// Tile sizes and offsets are stored in ten-thousandths: 2500 of a 400 pixel frame is 100 pixels.
constexpr double kTenThousandth = 0.0001;

constexpr int kSlotMode = 1;
constexpr int kModeAdjusted = 1;
constexpr int kModePlaced = 2;
// First of six consecutive slots, 12 to 17, that FillPictureEx copies as one block into
// PDPictureAdjust.
constexpr int kSlotColourMode = 12;
constexpr int kSlotPictureTransparency = 15;
// The tile height is in the slot after this one.
constexpr int kSlotTileWidth = 19;
constexpr int kSlotPlacement = 18;
constexpr int kPlaceOnce = 0;
constexpr int kPlaceTiled = 1;
constexpr int kPlaceStretched = 2;

BITMAPINFOHEADER Header24(const Image24& image) {
    // A positive height means rows run from the bottom up, which is the order FramePixel and
    // Sample assume. The image size may stay 0 for uncompressed data.
    return {sizeof(BITMAPINFOHEADER), LONG(image.width), LONG(image.height), 1, 24, BI_RGB, 0, 0, 0, 0, 0};
}

OwnedImage24 Take(Image24* image) { return OwnedImage24(image); }

// Scales to the frame and applies colour mode, brightness and contrast, shrinking
// before adjusting and adjusting before enlarging so that the fewer pixels are toned.
OwnedImage24 ScaleAndAdjust(OwnedImage24 image, int width, int height, const PDPictureAdjust& adjust) {
    // Source area over target area: 800 x 600 into 400 x 300 gives 4, so scaling comes first.
    // Place has raised both target sizes to at least 1, so the divisor is not zero.
    const double ratio = std::fabs(double(image->width) * image->height / (double(width) * height));
    auto scale = [&](OwnedImage24& in) {
        Image24* out = nullptr;
        if (StretchImage24(in.get(), &out, width, height) != kImageOk)
            return false;
        in = Take(out);
        return true;
    };
    auto tone = [&](OwnedImage24& in) {
        // Colour mode 1 leaves the colours alone and skips this step.
        if (adjust.colourMode != 1 && ApplyPictureColorType(in.get(), adjust.colourMode, nullptr) != kImageOk)
            return false;
        return AdjustImageBrightnessContrast24(in.get(), adjust.brightness - kNeutralTone,
                                               adjust.contrast - kNeutralTone, nullptr) == kImageOk;
    };
    // The second step runs only if the first succeeded, and either failure yields a null image.
    const bool done = ratio > 1 ? scale(image) && tone(image) : tone(image) && scale(image);
    return done ? std::move(image) : nullptr;
}

OwnedImage24 TurnImage(OwnedImage24 image, float angle) {
    // A null image passes straight through, so PreparePicture can chain the steps without a check
    // between them.
    if (!image || std::fabs(angle) < kTurnFrom)
        return image;
    Image24* out = nullptr;
    // The angle is negated here but not in the RotateRectBounds calls, so a change of sign must be
    // made in both places to keep picture and position in step.
    if (RotateImage24(image.get(), &out, -angle, kUncovered) != kImageOk)
        return nullptr;
    return Take(out);
}

// The frame made positive (the mirror flags set for negative sizes), 0 counted as 1.
struct Placement {
    int x, y, width, height;
    bool mirrorH, mirrorV;
};

Placement Place(int x, int y, int width, int height) {
    Placement p{x, y, width, height, width < 0, height < 0};
    // A frame at x 100 with width -40 becomes x 60, width 40 and mirrored.
    if (p.mirrorH) {
        p.x += p.width;
        p.width = -p.width;
    }
    if (p.mirrorV) {
        p.y += p.height;
        p.height = -p.height;
    }
    p.width = std::max(p.width, 1);
    p.height = std::max(p.height, 1);
    return p;
}

POINT Destination(const Placement& p, float angle, int centreX, int centreY) {
    POINT origin{p.x, p.y};
    // Turning enlarges the image to the bounding box of the frame, so its top left corner moves
    // away from the frame's own.
    if (std::fabs(angle) > kTurnFrom) {
        SIZE size{p.width, p.height};
        const POINT centre{centreX, centreY};
        RotateRectBounds(&origin, &size, angle, &centre);
    }
    return origin;
}

// The picture made ready for a frame: decoded, mirrored, scaled, toned and turned.
OwnedImage24 PreparePicture(const PDPictureAttr& picture, const Placement& p, float angle,
                            const PDPictureAdjust& adjust) {
    OwnedImage24 image = PackedDibImage(picture, p.mirrorH, p.mirrorV);
    if (!image)
        return nullptr;
    // Turning comes last, so the white corners it adds are not toned.
    return TurnImage(ScaleAndAdjust(std::move(image), p.width, p.height, adjust), angle);
}

// Sets the image through the region; false when the region cannot be selected.
int SetClipped(HDC dc, HRGN region, POINT at, const Image24& image) {
    // A null region removes clipping, in which case the whole image is painted.
    if (SelectClipRgn(dc, region) == ERROR)
        return 0;
    SetImage24(dc, at.x, at.y, image);
    // Leaves the device context without a clip region; a caller that had selected one must select
    // it again.
    SelectClipRgn(dc, nullptr);
    return 1;
}

// Plain division rounds towards zero, which would merge the tiles on both sides of the origin.
// Here -1 by 10 gives -1, as does -10 by 10.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Tiled placement: every frame pixel finds the one copy that covers it, so the work
// follows the frame's size, not the number of copies.
struct TileGrid {
    // Tile size, offset and stagger shift, all in pixels. Unshifted copy c starts at (c - 1) * tw
    // + ox, so with tw 100 and ox 30 the copies start at -70, 30, 130 and so on.
    int64_t tw, th, ox, oy, sx, sy;
    int64_t rows, columns;  // last indices, inclusive
    bool staggerRows, staggerColumns;
};

// The picture's pixel under (u, v) of a copy of tw x th, nearest pixel, rows from the top.
const BYTE* Sample(const Image24& picture, int64_t u, int64_t v, int64_t tw, int64_t th) {
    // Scales the position in the copy back to the picture: u 50 in a tile 100 wide over a picture
    // 20 wide reads column 10.
    const int64_t sx = u * int64_t(picture.width) / tw, sy = v * int64_t(picture.height) / th;
    // Rows are stored from the bottom up, so row 0 from the top is the last one in memory.
    return picture.bits + (int64_t(picture.height) - 1 - sy) * picture.stride + sx * 3;
}

BYTE* FramePixel(Image24& frame, int64_t u, int64_t v) {
    return frame.bits + (int64_t(frame.height) - 1 - v) * frame.stride + u * 3;
}

// Column stagger: every copy found per pixel.
void TileStaggeredColumns(const TileGrid& g, const Image24& picture, Image24& frame) {
    for (int64_t v = 0; v < frame.height; ++v) {
        for (int64_t u = 0; u < frame.width; ++u) {
            const int64_t c = FloorDiv(u + g.tw - g.ox, g.tw);
            // Even columns are moved down by sy, so the row index depends on the column and cannot
            // be worked out once per scan line.
            const int64_t shift = c % 2 == 0 ? g.sy : 0;
            const int64_t r = FloorDiv(v + g.th - g.oy - shift, g.th);
            if (r < 0 || r > g.rows || c < 0 || c > g.columns)
                continue;  // no copy here: what was drawn stays
            const int64_t tu = u + g.tw - g.ox - c * g.tw, tv = v + g.th - g.oy - shift - r * g.th;
            std::memcpy(FramePixel(frame, u, v), Sample(picture, tu, tv, g.tw, g.th), 3);
        }
    }
}

void TilePixels(const TileGrid& g, const Image24& picture, Image24& frame) {
    if (g.staggerColumns)
        return TileStaggeredColumns(g, picture, frame);
    // The picture column of each tile column, when the tile is not wider than it is worth.
    std::vector<uint32_t> columns;
    // The table costs one entry per tile column, so tiles much wider than the frame go without.
    // For a frame of 100 pixels the limit is 404; beyond it the column is computed per pixel.
    if (g.tw <= 4 * int64_t(frame.width) + 4)
        for (int64_t tu = 0; tu < g.tw; ++tu)
            columns.push_back(uint32_t(tu * int64_t(picture.width) / g.tw));
    for (int64_t v = 0; v < frame.height; ++v) {
        // Without column stagger a whole scan line lies in one tile row, so the row and its source
        // line are found once.
        const int64_t r = FloorDiv(v + g.th - g.oy, g.th);
        if (r < 0 || r > g.rows)
            continue;  // no copy here: what was drawn stays
        const int64_t tv = v + g.th - g.oy - r * g.th;
        const BYTE* source = Sample(picture, 0, tv, g.tw, g.th);
        // Even rows are shifted right by sx.
        const int64_t shift = g.staggerRows && r % 2 == 0 ? g.sx : 0;
        // Finds the copy and the position in it at the left edge; the loop then only steps. With
        // tw 100, ox 30 and shift 80, c is -1 and tu is 90, so ten pixels stay untouched before
        // copy 0 begins.
        int64_t c = FloorDiv(g.tw - g.ox - shift, g.tw);
        int64_t tu = g.tw - g.ox - shift - c * g.tw;
        BYTE* out = FramePixel(frame, 0, v);
        for (int64_t u = 0; u < frame.width; ++u, out += 3) {
            if (c >= 0 && c <= g.columns) {
                const int64_t sx = columns.empty() ? tu * int64_t(picture.width) / g.tw : columns[size_t(tu)];
                std::memcpy(out, source + sx * 3, 3);
            }
            // Stepping happens for uncovered pixels too, otherwise the next copy would start in
            // the wrong place.
            if (++tu == g.tw) {
                tu = 0;
                ++c;
            }
        }
    }
}

// One copy of cw x ch at (cx, cy) of the frame, the frame clipping it.
void PlacePixels(const Image24& picture, int64_t cx, int64_t cy, int64_t cw, int64_t ch, Image24& frame) {
    // Only the overlap of copy and frame is visited. For a copy 200 wide at -50 in a frame of 100,
    // sampling starts at copy column 50, so its middle shows.
    const int64_t top = std::max<int64_t>(cy, 0), bottom = std::min<int64_t>(cy + ch, frame.height);
    const int64_t left = std::max<int64_t>(cx, 0), right = std::min<int64_t>(cx + cw, frame.width);
    for (int64_t v = top; v < bottom; ++v)
        for (int64_t u = left; u < right; ++u)
            std::memcpy(FramePixel(frame, u, v), Sample(picture, u - cx, v - cy, cw, ch), 3);
}

// The cast drops the fraction, so half is added away from zero first: 2.5 gives 3 and -2.5 gives
// -3.
int64_t RoundHalfAway(double v) { return int64_t(v < 0 ? v - 0.5 : v + 0.5); }

}  // namespace

OwnedImage24 PackedDibImage(const PDPictureAttr& picture, bool mirrorH, bool mirrorV) {
    // An offset of 0 stands for every refusal: no data, a format other than 0, or a bitmap that
    // PackedDibBitsOffset turns down.
    const size_t offset = picture.data && picture.format == 0 ? PackedDibBitsOffset(picture.data, picture.size) : 0;
    if (offset == 0)
        return nullptr;
    BITMAPINFOHEADER header;
    std::memcpy(&header, picture.data, sizeof header);
    RGBQUAD table[256] = {};
    // Up to 8 bits the pixels are indices into a colour table after the header. Four bits need 16
    // entries or 64 bytes; eight bits fill all 256.
    if (header.biBitCount <= 8)
        std::memcpy(table, picture.data + sizeof header, sizeof(RGBQUAD) << header.biBitCount);
    // Mirroring is asked for by negating a size, so a bitmap whose height is already negative
    // becomes positive when mirrored vertically.
    const LONG width = mirrorH ? -header.biWidth : header.biWidth;
    const LONG height = mirrorV ? -header.biHeight : header.biHeight;
    Image24* image = nullptr;
    if (!CreateImage24(width, height, header.biBitCount, table, picture.data + offset, &image))
        return nullptr;
    return Take(image);
}

OwnedImage24 CaptureImage24(HDC dc, int x, int y, int width, int height) {
    if (width <= 0 || height <= 0 || DibImageBytes(width, height, 24) == 0)
        return nullptr;
    OwnedImage24 image(CreateImageLike(nullptr, uint32_t(width), uint32_t(height)));
    // Each handle is made only if the one before it exists, and the cleanup below releases
    // whatever was made.
    HDC memory = image ? CreateCompatibleDC(dc) : nullptr;
    HBITMAP bitmap = memory ? CreateCompatibleBitmap(dc, width, height) : nullptr;
    bool captured = false;
    if (bitmap) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        captured = BitBlt(memory, 0, 0, width, height, dc, x, y, SRCCOPY) != 0;
        // GetDIBits requires that the bitmap is not selected into a device context, so the old one
        // goes back before the pixels are read.
        SelectObject(memory, old);
        BITMAPINFO info{};
        info.bmiHeader = Header24(*image);
        captured = captured && GetDIBits(memory, bitmap, 0, UINT(height), image->bits, &info, DIB_RGB_COLORS) != 0;
    }
    if (bitmap)
        DeleteObject(bitmap);
    if (memory)
        DeleteDC(memory);
    return captured ? std::move(image) : nullptr;
}

bool SetImage24(HDC dc, int x, int y, const Image24& image) {
    BITMAPINFO info{};
    info.bmiHeader = Header24(image);
    // Copies all scan lines one to one without scaling, so the image must already have its final
    // size.
    return SetDIBitsToDevice(dc, x, y, image.width, image.height, 0, 0, 0, image.height, image.bits, &info,
                             DIB_RGB_COLORS) != 0;
}

int DrawPictureAdjusted(HDC dc, HRGN region, int x, int y, int width, int height, float angle, int centreX,
                        int centreY, const PDPictureAttr* picture, const PDPictureAdjust* adjust) {
    if (!picture || !picture->data || !adjust)
        return 0;
    const Placement p = Place(x, y, width, height);
    OwnedImage24 image = PreparePicture(*picture, p, angle, *adjust);
    if (!image)
        return 0;
    return SetClipped(dc, region, Destination(p, angle, centreX, centreY), *image);
}

int DrawPictureBlended(HDC dc, HRGN region, int x, int y, int width, int height, float angle, int centreX,
                       int centreY, const PDPictureAttr* picture, const PDPictureAdjust* adjust) {
    if (!picture || !picture->data || !adjust)
        return 0;
    const Placement p = Place(x, y, width, height);
    const POINT at = Destination(p, angle, centreX, centreY);
    POINT origin{p.x, p.y};
    SIZE size{p.width, p.height};
    // Repeats the turn done by Destination because the size is needed as well: the background must
    // cover the whole turned box, not just the frame.
    if (std::fabs(angle) > kTurnFrom) {
        const POINT centre{centreX, centreY};
        RotateRectBounds(&origin, &size, angle, &centre);
    }
    // Taken before anything is painted, so the blend sees what really lies below the picture.
    OwnedImage24 background = CaptureImage24(dc, at.x, at.y, size.cx, size.cy);
    if (!background)
        return 0;
    OwnedImage24 image = PreparePicture(*picture, p, angle, *adjust);
    if (!image)
        return 0;
    Image24* blended = nullptr;
    if (BlendImagesNew24(image.get(), background.get(), &blended, adjust->transparency) != kImageOk)
        return 0;
    OwnedImage24 result = Take(blended);
    return SetClipped(dc, region, at, *result);
}

int FillPicture(HDC dc, HRGN region, int x, int y, int width, int height, float angle, int centreX, int centreY,
                const PDFillAttr* fill) {
    if (!fill)
        return 0;
    PDPictureAdjust adjust;
    // Only transparency and spare2 come from slots here; the other fields keep the initial values
    // of PDPictureAdjust.
    adjust.transparency = fill->Float(kSlotPictureTransparency);
    adjust.spare2 = fill->slots[kSlotPictureTransparency + 1];
    // Transparency up to 0.01 counts as opaque and avoids reading the screen back.
    const auto draw = adjust.transparency > kBlendFrom ? DrawPictureBlended : DrawPictureAdjusted;
    return draw(dc, region, x, y, width, height, angle, centreX, centreY, &fill->picture, &adjust);
}

int FillPictureEx(HDC dc, HRGN region, int x, int y, int width, int height, float angle, int centreX, int centreY,
                  const PDFillAttr* fill) {
    if (!fill)
        return 0;
    // The angle and centre are not passed on, so placed pictures are drawn unturned.
    if (fill->Int(kSlotMode) == kModePlaced)
        return FillPictureTiled(dc, region, x, y, width, height, fill);
    if (fill->Int(kSlotMode) != kModeAdjusted)
        return 0;
    PDPictureAdjust adjust;
    static_assert(sizeof adjust == 6 * sizeof(uint32_t) && std::is_trivially_copyable_v<PDPictureAdjust>);
    // Copies the slots bit for bit, so the order of fields in PDPictureAdjust must match slots 12
    // to 17; the assertion guards only the size and copyability.
    std::memcpy(static_cast<void*>(&adjust), &fill->slots[kSlotColourMode], sizeof adjust);
    const auto draw = adjust.transparency > kBlendFrom ? DrawPictureBlended : DrawPictureAdjusted;
    return draw(dc, region, x, y, width, height, angle, centreX, centreY, &fill->picture, &adjust);
}

int FillPictureTiled(HDC dc, HRGN region, int x, int y, int width, int height, const PDFillAttr* fill) {
    if (!fill || !fill->picture.data)
        return 0;
    // Decoded at its own size, as the pixel loops sample it directly instead of scaling it first.
    OwnedImage24 picture = PackedDibImage(fill->picture, false, false);
    if (!picture)
        return 0;
    DevicePixelScope pixels(dc, x, y, width, height);
    // Unlike Place, this path does not mirror negative sizes but treats them as an empty frame.
    if (width <= 0 || height <= 0)
        return 1;  // nothing of the frame to cover
    const auto slot = [&](int i) { return double(fill->Int(i)); };
    TileGrid g{};
    g.tw = RoundHalfAway(slot(kSlotTileWidth) * width * kTenThousandth);
    g.th = RoundHalfAway(slot(kSlotTileWidth + 1) * height * kTenThousandth);
    if (g.tw <= 0 || g.th <= 0)
        return 1;  // a tile without area paints nothing
    // Offsets are shares of the tile, not of the frame: 5000 with a tile 100 wide shifts by 50
    // pixels.
    g.ox = RoundHalfAway(slot(21) * double(g.tw) * kTenThousandth);
    g.oy = RoundHalfAway(slot(22) * double(g.th) * kTenThousandth);
    // What is left after whole tiles: a frame of 350 with tiles of 100 leaves 50. Alignment 4 adds
    // half of it, 25, and alignment 8 adds all 50.
    const int64_t rx = width % g.tw, ry = height % g.th;
    static constexpr int kAlignX[9] = {0, 1, 2, 0, 1, 2, 0, 1, 2};  // halves of rx
    static constexpr int kAlignY[9] = {0, 0, 0, 1, 1, 1, 2, 2, 2};
    const int alignment = fill->Int(23);
    if (alignment >= 0 && alignment <= 8) {
        g.ox += kAlignX[alignment] * rx / 2;
        g.oy += kAlignY[alignment] * ry / 2;
    }
    // Keeps the offset within one tile either way, so without stagger copy 0 starts at or before
    // the frame edge and the last index computed below reaches past the far one.
    g.ox %= g.tw;
    g.oy %= g.th;
    // Slot 24 gives the stagger amount, 0 meaning none, and slot 25 chooses whether rows or
    // columns are shifted.
    const bool staggered = fill->Int(24) != 0;
    g.staggerRows = staggered && fill->Int(25) == 0;
    g.staggerColumns = staggered && fill->Int(25) != 0;
    if (g.staggerRows)
        g.sx = int64_t(slot(24) * double(g.tw) * kTenThousandth);
    if (g.staggerColumns)
        g.sy = int64_t(slot(24) * double(g.th) * kTenThousandth);
    g.rows = height / g.th + 2;
    // The last index, with one tile to spare on each side: 350 over 100 gives 5, so copies 0 to 5
    // are considered.
    g.columns = width / g.tw + 2;

    const int placement = fill->Int(kSlotPlacement);
    if (placement != kPlaceOnce && placement != kPlaceTiled && placement != kPlaceStretched)
        return 1;  // other placements paint nothing
    // Only where copies may leave gaps is what lies below needed.
    const bool covered = placement == kPlaceStretched || (placement == kPlaceTiled && !staggered);
    // Both branches must yield a raw pointer, hence the release; frame takes ownership of either
    // one at once.
    OwnedImage24 frame(covered ? CreateImageLike(nullptr, uint32_t(width), uint32_t(height))
                               : CaptureImage24(dc, x, y, width, height).release());
    if (!frame)
        return 0;
    // A single copy is centred and ignores offset and alignment: a tile of 100 in 350 starts at
    // 125, and one larger than the frame starts below 0 and is cropped. Stretching is one copy of
    // the frame's own size.
    if (placement == kPlaceTiled)
        TilePixels(g, *picture, *frame);
    else if (placement == kPlaceOnce)
        PlacePixels(*picture, (width - g.tw) / 2, (height - g.th) / 2, g.tw, g.th, *frame);
    else
        PlacePixels(*picture, 0, 0, width, height, *frame);
    const POINT at{x, y};
    return SetClipped(dc, region, at, *frame);
}
