// Transitions that reveal the new picture through a growing shape, spin it in, or blend
// the two pictures.
#include "slide_transition.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "../graphics/image24.h"
#include "../graphics/image_rotate.h"
#include "../graphics/image_tone.h"
#include "../graphics/plane_transform.h"
#include "../objects/object_site.h"
#include "../objects/fill_engine.h"

namespace {

constexpr double kCircleAxisFactor = 0.70715;
constexpr float kDegreesToRadians = 0.0174532928f;
constexpr int kCircleSteps = 18;
constexpr int kDiamondSteps = 19;
constexpr int kPlusSteps = 19;
constexpr int kWedgeSteps = 26;
constexpr int kNewsflashSteps = 36;
constexpr int kFadeSteps = 11;
constexpr int kShowFinish = IPDObjectPage::kRenderSnapshot | IPDObjectPage::kRenderCommit;
constexpr int kFinish = kShowFinish | IPDObjectPage::kRenderNoBlit;

struct GdiObjectDeleter {
    void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
using Region = std::unique_ptr<std::remove_pointer_t<HRGN>, GdiObjectDeleter>;

struct Image24Deleter {
    void operator()(Image24* image) const { DestroyImage24(&image); }
};
using ImageHandle = std::unique_ptr<Image24, Image24Deleter>;

// What every family of this file draws with; valid() when the arguments can carry a
// transition at all.
struct TransitionFrame {
    TransitionFrame(HDC* buffer, HDC* newImage, const RECT& area, IPDObjectPage* page)
        : buffer(buffer), newImage(newImage), area(area), page(page), inRange(InRange(area)),
          width(inRange ? area.right - area.left : 0), height(inRange ? area.bottom - area.top : 0),
          cx(area.left + width / 2), cy(area.top + height / 2) {}

    // Corners far beyond any screen would overflow the shapes' arithmetic.
    static bool InRange(const RECT& r) {
        constexpr LONG kLimit = 1 << 20;
        for (LONG v : {r.left, r.top, r.right, r.bottom}) {
            if (v < -kLimit || v > kLimit) {
                return false;
            }
        }
        return true;
    }
    bool valid() const {
        return buffer && *buffer && newImage && *newImage && page && inRange && width > 0 && height > 0;
    }
    HDC target() const { return *page->GetTargetDC(); }
    // Copies no more than both pictures hold: an area that outgrows them copies what there is.
    void CopyNewPicture() const {
        const SIZE held = Common(Common({width, height}, *buffer), *newImage);
        BitBlt(*buffer, 0, 0, held.cx, held.cy, *newImage, 0, 0, SRCCOPY);
    }
    static SIZE Common(SIZE size, HDC dc) {
        BITMAP bm{};
        if (GetObjectA(GetCurrentObject(dc, OBJ_BITMAP), sizeof bm, &bm)) {
            size.cx = std::min<LONG>(size.cx, bm.bmWidth);
            size.cy = std::min<LONG>(size.cy, bm.bmHeight);
        }
        return size;
    }
    void Show(const RECT& rect) const { page->PaintRect(rect, nullptr, 0); }
    void Finish() const { page->PaintRect(area, nullptr, kFinish); }
    void ShowAndFinish() const { page->PaintRect(area, nullptr, kShowFinish); }

    HDC* buffer;
    HDC* newImage;
    RECT area;
    IPDObjectPage* page;
    bool inRange;
    int width;
    int height;
    int cx;
    int cy;
};

float StepMs(float factor, int steps) { return factor * 1000.0f / static_cast<float>(steps); }

// Runs frames until the progress reaches end or a frame fails; whether every frame drew.
template <typename DrawFrame>
bool RunFrames(float stepMs, float end, DrawFrame frame) {
    bool ok = true;
    RunTransitionProgress(
        stepMs, [&](float p, float) { ok = frame(p); }, [&](float q) { return !ok || q >= end; });
    return ok;
}

// Shows the rectangle of the buffer on the screen through the region only; the clip is
// gone again before the next frame.
bool ShowThrough(const TransitionFrame& f, HRGN region, const RECT& rect) {
    const HDC target = f.target();
    if (!region || SelectClipRgn(target, region) == ERROR) {
        return false;
    }
    f.Show(rect);
    SelectClipRgn(target, nullptr);
    return true;
}

// The shape families: the new picture goes into the buffer first, and every frame lets a
// larger part of it through to the screen. A family whose last shape may miss edge pixels
// shows the whole area once more as it finishes.
enum class LastShape { CoversArea, MayMissEdges };

template <typename DrawFrame>
bool RunShape(const TransitionFrame& f, BYTE speed, int steps, float end, LastShape last, DrawFrame frame) {
    f.CopyNewPicture();
    if (!RunFrames(StepMs(TransitionSpeedFactor(speed), steps), end, frame)) {
        return false;
    }
    if (last == LastShape::MayMissEdges) {
        f.ShowAndFinish();
    } else {
        f.Finish();
    }
    return true;
}

// A size growing with the progress: full from the cap on, else full x p x the fraction.
int Grown(int full, float p, float cap, float fraction) {
    return p >= cap ? full : static_cast<int>(static_cast<float>(full) * p * fraction);
}

// One point per degree on a circle about the centre reaching past the area's corners:
// index 0 at 12 o'clock, running clockwise; the last equals the first.
using CirclePoints = std::array<POINT, 361>;

CirclePoints MakeCirclePoints(const TransitionFrame& f) {
    CirclePoints pts{};
    const double w = f.width;
    const double h = f.height;
    const double r = std::trunc(std::sqrt(w * w + h * h));
    for (int i = 0; i <= 45; ++i) {
        const double radians = static_cast<double>(90 - i) * static_cast<double>(kDegreesToRadians);
        const LONG c = static_cast<LONG>(r * std::cos(radians));
        const LONG s = static_cast<LONG>(r * std::sin(radians));
        pts[static_cast<size_t>(90 - i)] = {f.cx + s, f.cy - c};
        pts[static_cast<size_t>(i)] = {f.cx + c, f.cy - s};
    }
    for (size_t k = 0; k <= 90; ++k) {
        const POINT p = pts[k];
        pts[180 - k] = {p.x, 2 * f.cy - p.y};
        pts[180 + k] = {2 * f.cx - p.x, 2 * f.cy - p.y};
        pts[360 - k] = {2 * f.cx - p.x, p.y};
    }
    return pts;
}

// The part of the polygon inside the rectangle, clipped edge by edge. Inside the rectangle
// every point keeps its winding number, so the filled region there stays the same, while
// the region to build shrinks from the circle's square to the rectangle.
std::vector<POINT> ClipPolygon(const std::vector<POINT>& polygon, const RECT& r) {
    struct Side {
        bool vertical;  // a line x = at, else y = at
        LONG at;
        bool keepBelow;  // inside means a coordinate <= at
    };
    const Side sides[4] = {{true, r.left, false}, {true, r.right, true}, {false, r.top, false}, {false, r.bottom, true}};
    std::vector<POINT> in = polygon;
    std::vector<POINT> out;
    for (const Side& side : sides) {
        out.clear();
        auto inside = [&](POINT p) {
            const LONG v = side.vertical ? p.x : p.y;
            return side.keepBelow ? v <= side.at : v >= side.at;
        };
        auto cross = [&](POINT a, POINT b) {
            const double a0 = side.vertical ? a.x : a.y;
            const double b0 = side.vertical ? b.x : b.y;
            const double a1 = side.vertical ? a.y : a.x;
            const double b1 = side.vertical ? b.y : b.x;
            const LONG other = static_cast<LONG>(std::lround(a1 + (b1 - a1) * (side.at - a0) / (b0 - a0)));
            return side.vertical ? POINT{side.at, other} : POINT{other, side.at};
        };
        for (size_t i = 0; i < in.size(); ++i) {
            const POINT a = in[i];
            const POINT b = in[(i + 1) % in.size()];
            if (inside(a)) {
                out.push_back(a);
                if (!inside(b)) {
                    out.push_back(cross(a, b));
                }
            } else if (inside(b)) {
                out.push_back(cross(a, b));
            }
        }
        in.swap(out);
    }
    return in;
}

// The region of a valid area, made once for the whole transition; null otherwise.
Region AreaRegion(const TransitionFrame& f) { return Region(f.valid() ? CreateRectRgnIndirect(&f.area) : nullptr); }

// The polygon's region within the area's, shown through; false when it cannot be made.
bool ShowPolygonInArea(const TransitionFrame& f, HRGN areaRegion, const std::vector<POINT>& polygon) {
    // One pixel round the area keeps the clip's own edges off the area's pixels.
    const RECT around = {f.area.left - 1, f.area.top - 1, f.area.right + 1, f.area.bottom + 1};
    const std::vector<POINT> clipped = ClipPolygon(polygon, around);
    Region region(clipped.size() >= 3 ? CreatePolygonRgn(clipped.data(), static_cast<int>(clipped.size()), ALTERNATE)
                                      : CreateRectRgn(0, 0, 0, 0));
    if (!region || CombineRgn(region.get(), region.get(), areaRegion, RGN_AND) == ERROR) {
        return false;
    }
    return ShowThrough(f, region.get(), f.area);
}

// Fills the 24-bit picture of the area of the DC into a fresh image; null when it
// cannot be made.
ImageHandle CapturePicture(HDC source, const RECT& area) {
    const int w = area.right - area.left;
    const int h = area.bottom - area.top;
    ImageHandle image(CreateImageLike(nullptr, static_cast<uint32_t>(w), static_cast<uint32_t>(h)));
    if (!image) {
        return nullptr;
    }
    HBITMAP bitmap = CreateCompatibleBitmap(source, w, h);
    HDC memory = bitmap ? CreateCompatibleDC(source) : nullptr;
    if (!memory) {
        if (bitmap) {
            DeleteObject(bitmap);
        }
        return nullptr;
    }
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, w, h, source, area.left, area.top, SRCCOPY);
    SelectObject(memory, previous);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, 24, BI_RGB, static_cast<DWORD>(image->size), 0, 0, 0, 0};
    const int lines = GetDIBits(memory, bitmap, 0, static_cast<UINT>(h), image->bits, &info, DIB_RGB_COLORS);
    DeleteDC(memory);
    DeleteObject(bitmap);
    return lines == h ? std::move(image) : nullptr;
}

// The header that describes the 24-bit image's rows as a DIB.
BITMAPINFO ImageInfo(const Image24& image) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), static_cast<LONG>(image.width), static_cast<LONG>(image.height), 1, 24,
                      BI_RGB, static_cast<DWORD>(image.size), 0, 0, 0, 0};
    return info;
}

// Puts the 24-bit image on the DC with its top-left corner at (x, y).
void DrawImage(HDC target, const Image24& image, int x, int y, int width, int height) {
    const BITMAPINFO info = ImageInfo(image);
    SetDIBitsToDevice(target, x, y, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0, image.height,
                      image.bits, &info, DIB_RGB_COLORS);
}

// One newsflash frame: the picture at progress p, scaled about the centre and turned; the
// turned picture is made in the scratch the frames share.
bool DrawNewsflashFrame(const TransitionFrame& f, HRGN areaRegion, const Image24& picture, float p,
                        ImageScratch& scratch) {
    const HDC target = f.target();
    if (p >= static_cast<float>(kNewsflashSteps)) {
        // Full size and upright: the picture itself, where the area lies.
        if (SelectClipRgn(target, areaRegion) == ERROR) {
            return false;
        }
        DrawImage(target, picture, f.area.left, f.area.top, f.width, f.height);
        SelectClipRgn(target, nullptr);
        return true;
    }
    const int w = static_cast<int>(p * static_cast<float>(f.width) * (1.0f / 35.0f));
    const int h = static_cast<int>(p * static_cast<float>(f.height) * (1.0f / 35.0f));
    if (w <= 0 || h <= 0) {
        return true;  // nothing to see yet on a small area
    }
    const float angle = p * 10.0f * kDegreesToRadians;
    Image24 turned{};
    if (RotateStretchedImage24(&picture, w, h, angle, 0, scratch, &turned) != kImageOk) {
        return false;
    }
    POINT origin = {f.cx - w / 2, f.cy - h / 2};
    POINT centre = {f.cx, f.cy};
    POINT corners[4] = {{origin.x, origin.y}, {origin.x + w, origin.y}, {origin.x + w, origin.y + h}, {origin.x, origin.y + h}};
    Region region(CreateRotatedPolygonRegion(target, corners, 4, ALTERNATE, -angle, &centre));
    if (!region || CombineRgn(region.get(), region.get(), areaRegion, RGN_AND) == ERROR ||
        SelectClipRgn(target, region.get()) == ERROR) {
        return false;
    }
    SIZE size = {w, h};
    RotateRectBounds(&origin, &size, -angle, &centre);
    DrawImage(target, turned, origin.x - 1, origin.y, size.cx, size.cy);
    SelectClipRgn(target, nullptr);
    return true;
}

// A 24-bit DIB section of the area's size, with its pixels described as an image.
struct FadeCopy {
    HBITMAP bitmap = nullptr;
    Image24 image{};

    bool Make(HDC dc, int width, int height) {
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (!bitmap || !bits) {
            return false;
        }
        const int64_t bytes = DibImageBytes(width, height, 24);
        image = {static_cast<uint32_t>(width), static_cast<uint32_t>(height), static_cast<BYTE*>(bits),
                 static_cast<int32_t>(DibStride(width, 24)), static_cast<int32_t>(bytes)};
        return bytes > 0;
    }
    ~FadeCopy() {
        if (bitmap) {
            DeleteObject(bitmap);
        }
    }
};

// A blended frame goes to the screen a band of rows at a time: each band is blended into a
// buffer small enough to stay in the processor's cache until it has been drawn, so no
// picture-sized blend is written out and read back. A target that scales, flips or turns
// the area takes the whole blend at once, so that it is stretched as one picture.
class FadeBands {
public:
    explicit FadeBands(const Image24& picture)
        : m_rows(static_cast<uint32_t>(std::clamp<int64_t>(kBandBytes / picture.stride, 1, picture.height))) {}

    // Shows old x (1 - level) + new x level in the area; the copies have the area's size.
    bool Show(HDC target, const RECT& area, const Image24& oldPicture, const Image24& newPicture, float level) {
        const uint32_t rows = OneToOne(target, area) ? m_rows : newPicture.height;
        try {
            m_band.resize(std::max(m_band.size(), static_cast<size_t>(rows) * static_cast<size_t>(newPicture.stride)));
        } catch (const std::bad_alloc&) {
            return false;
        }
        Image24 band = {newPicture.width, 0, m_band.data(), newPicture.stride, 0};
        for (uint32_t top = 0; top < newPicture.height; top += band.height) {
            band.height = std::min(rows, newPicture.height - top);
            band.size = static_cast<int32_t>(band.height) * band.stride;
            const Image24 from = Rows(oldPicture, top, band.height);
            const Image24 to = Rows(newPicture, top, band.height);
            if (BlendImagesInto24(&from, &to, &band, level) != kImageOk) {
                return false;
            }
            const BITMAPINFO info = ImageInfo(band);
            const int width = static_cast<int>(band.width), height = static_cast<int>(band.height);
            StretchDIBits(target, area.left, area.top + static_cast<int>(top), width, height, 0, 0, width, height,
                          band.bits, &info, DIB_RGB_COLORS, SRCCOPY);
        }
        return true;
    }

private:
    static constexpr int64_t kBandBytes = 128 * 1024;

    // Whether the area's pixels are the target's device pixels, moved at most.
    static bool OneToOne(HDC target, const RECT& area) {
        POINT p[3] = {{area.left, area.top}, {area.right, area.top}, {area.left, area.bottom}};
        return LPtoDP(target, p, 3) && p[1].x - p[0].x == area.right - area.left && p[1].y == p[0].y &&
               p[2].x == p[0].x && p[2].y - p[0].y == area.bottom - area.top;
    }

    // The rows from `top` (counted down from the picture's top) of a bottom-up picture.
    static Image24 Rows(const Image24& picture, uint32_t top, uint32_t count) {
        const size_t below = static_cast<size_t>(picture.height - top - count);
        return {picture.width, count, picture.bits + below * static_cast<size_t>(picture.stride), picture.stride,
                static_cast<int32_t>(count) * picture.stride};
    }

    uint32_t m_rows;
    std::vector<BYTE> m_band;
};

}  // namespace

bool DrawCircleTransition(HDC* buffer, HDC* newImage, HBITMAP, WORD, BYTE speed, const RECT& area, IPDObjectPage* page,
                          CDvViewBase*) {
    const TransitionFrame f(buffer, newImage, area, page);
    if (!f.valid()) {
        return false;
    }
    const int rx = static_cast<int>(f.width * kCircleAxisFactor);
    const int ry = static_cast<int>(f.height * kCircleAxisFactor);
    // The full ellipse's truncated semi-axes can pass just inside the corners.
    return RunShape(f, speed, kCircleSteps, 19.0f, LastShape::MayMissEdges, [&](float p) {
        const int a = Grown(rx, p, 18.0f, 1.0f / 17.0f);
        const int b = Grown(ry, p, 18.0f, 1.0f / 17.0f);
        const RECT e = {f.cx - a, f.cy - b, f.cx + a, f.cy + b};
        Region region(CreateEllipticRgnIndirect(&e));
        return ShowThrough(f, region.get(), e);
    });
}

bool DrawDiamondTransition(HDC* buffer, HDC* newImage, HBITMAP, WORD, BYTE speed, const RECT& area, IPDObjectPage* page,
                           CDvViewBase*) {
    const TransitionFrame f(buffer, newImage, area, page);
    if (!f.valid()) {
        return false;
    }
    return RunShape(f, speed, kDiamondSteps, 20.0f, LastShape::CoversArea, [&](float p) {
        const int a = Grown(2 * f.width, p, 19.0f, 1.0f / 18.0f);
        const int b = Grown(2 * f.height, p, 19.0f, 1.0f / 18.0f);
        const POINT corners[4] = {{f.cx - a, f.cy}, {f.cx, f.cy - b}, {f.cx + a, f.cy}, {f.cx, f.cy + b}};
        Region region(CreatePolygonRgn(corners, 4, ALTERNATE));
        return ShowThrough(f, region.get(), {f.cx - a, f.cy - b, f.cx + a, f.cy + b});
    });
}

bool DrawPlusTransition(HDC* buffer, HDC* newImage, HBITMAP, WORD, BYTE speed, const RECT& area, IPDObjectPage* page,
                        CDvViewBase*) {
    const TransitionFrame f(buffer, newImage, area, page);
    if (!f.valid()) {
        return false;
    }
    return RunShape(f, speed, kPlusSteps, 20.0f, LastShape::CoversArea, [&](float p) {
        const int a = Grown(f.width, p, 19.0f, 1.0f / 18.0f);
        const int b = Grown(f.height, p, 19.0f, 1.0f / 18.0f);
        f.Show({f.cx - a, f.area.top, f.cx + a, f.area.bottom});
        f.Show({f.area.left, f.cy - b, f.area.right, f.cy + b});
        return true;
    });
}

bool DrawWedgeTransition(HDC* buffer, HDC* newImage, HBITMAP, WORD, BYTE speed, const RECT& area, IPDObjectPage* page,
                         CDvViewBase*) {
    const TransitionFrame f(buffer, newImage, area, page);
    const Region areaRegion = AreaRegion(f);
    if (!areaRegion) {
        return false;
    }
    const CirclePoints circle = MakeCirclePoints(f);
    std::vector<POINT> polygon;
    polygon.reserve(2 * 180 + 3);
    return RunShape(f, speed, kWedgeSteps, 27.0f, LastShape::CoversArea, [&](float p) {
        const int a = p >= 25.0f ? 180 : static_cast<int>(p * 7.2f);
        polygon.assign(1, POINT{f.cx, f.cy});
        for (int k = 360 - a; k <= 360; ++k) {
            polygon.push_back(circle[static_cast<size_t>(k)]);
        }
        for (int k = 0; k <= a; ++k) {
            polygon.push_back(circle[static_cast<size_t>(k)]);
        }
        return ShowPolygonInArea(f, areaRegion.get(), polygon);
    });
}

bool DrawWheelTransition(HDC* buffer, HDC* newImage, HBITMAP, WORD, BYTE speed, const RECT& area, IPDObjectPage* page,
                         CDvViewBase*, int steps, int spokes) {
    const TransitionFrame f(buffer, newImage, area, page);
    const Region areaRegion = steps >= 2 && spokes >= 1 && spokes <= 360 ? AreaRegion(f) : nullptr;
    if (!areaRegion) {
        return false;
    }
    const int sector = 360 / spokes;
    const CirclePoints circle = MakeCirclePoints(f);
    std::vector<POINT> polygon;
    polygon.reserve(static_cast<size_t>(1 + spokes * (sector + 2)));
    const float last = static_cast<float>(steps - 1);
    return RunShape(f, speed, steps, static_cast<float>(steps + 1), LastShape::CoversArea, [&](float p) {
        const int sweep = p >= last ? sector : static_cast<int>(p * static_cast<float>(sector) / last);
        const POINT centre = {f.cx, f.cy};
        polygon.assign(1, centre);
        for (int k = 0; k < spokes; ++k) {
            for (int j = 0; j <= sweep; ++j) {
                polygon.push_back(circle[static_cast<size_t>(k * sector + j)]);
            }
            polygon.push_back(centre);
        }
        return ShowPolygonInArea(f, areaRegion.get(), polygon);
    });
}

// The five wheels: step count and spokes.
#define PD_WHEEL_TRANSITION(name, steps, spokes)                                                            \
    bool name(HDC* buffer, HDC* newImage, HBITMAP bitmap, WORD code, BYTE speed, const RECT& area, IPDObjectPage* page, \
              CDvViewBase* view) {                                                                            \
        return DrawWheelTransition(buffer, newImage, bitmap, code, speed, area, page, view, steps, spokes);    \
    }

PD_WHEEL_TRANSITION(DrawWheel1Transition, 19, 1)
PD_WHEEL_TRANSITION(DrawWheel2Transition, 26, 2)
PD_WHEEL_TRANSITION(DrawWheel3Transition, 32, 3)
PD_WHEEL_TRANSITION(DrawWheel4Transition, 38, 4)
PD_WHEEL_TRANSITION(DrawWheel8Transition, 50, 8)

bool DrawNewsflashTransition(HDC* buffer, HDC* newImage, HBITMAP, WORD, BYTE speed, const RECT& area, IPDObjectPage* page,
                             CDvViewBase*) {
    const TransitionFrame f(buffer, newImage, area, page);
    const Region areaRegion = AreaRegion(f);
    if (!areaRegion) {
        return false;
    }
    const ImageHandle picture = CapturePicture(*newImage, area);
    if (!picture) {
        return false;
    }
    ImageScratch scratch;
    const bool ok = RunFrames(StepMs(TransitionSpeedFactor(speed), kNewsflashSteps), 37.0f, [&](float p) {
        return DrawNewsflashFrame(f, areaRegion.get(), *picture, p, scratch);
    });
    if (!ok) {
        SelectClipRgn(f.target(), nullptr);
        return false;
    }
    f.CopyNewPicture();
    f.Finish();
    return true;
}

bool DrawFadeTransition(HDC* buffer, HDC* newImage, HBITMAP, WORD, BYTE speed, const RECT& area, IPDObjectPage* page,
                        CDvViewBase*) {
    const TransitionFrame f(buffer, newImage, area, page);
    if (!f.valid()) {
        return false;
    }
    HDC memory = CreateCompatibleDC(*buffer);
    if (!memory) {
        f.CopyNewPicture();
        return false;
    }
    bool ok = false;
    {
        // Both pictures are copied once, before the first frame is due, and kept.
        FadeCopy newCopy;
        FadeCopy oldCopy;
        if (newCopy.Make(memory, f.width, f.height) && oldCopy.Make(memory, f.width, f.height)) {
            const HGDIOBJ previous = SelectObject(memory, oldCopy.bitmap);
            BitBlt(memory, 0, 0, f.width, f.height, *buffer, area.left, area.top, SRCCOPY);
            SelectObject(memory, newCopy.bitmap);
            BitBlt(memory, 0, 0, f.width, f.height, *newImage, area.left, area.top, SRCCOPY);
            GdiFlush();
            const HDC target = f.target();
            FadeBands bands(newCopy.image);
            ok = RunFrames(StepMs(FadeSpeedFactor(speed), kFadeSteps), 11.0f, [&](float p) {
                const float level = p >= 10.0f ? 1.0f : p * 0.1f;
                if (level < 1.0f) {
                    return bands.Show(target, area, oldCopy.image, newCopy.image, level);
                }
                BitBlt(target, area.left, area.top, f.width, f.height, memory, 0, 0, SRCCOPY);
                return true;
            });
            SelectObject(memory, previous);
        }
    }
    DeleteDC(memory);
    // Without its copies the fade becomes a cut that the player shows.
    f.CopyNewPicture();
    if (ok) {
        f.Finish();
    }
    return ok;
}
