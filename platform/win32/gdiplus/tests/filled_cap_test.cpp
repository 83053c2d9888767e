// Filled line caps drawn through the bridge, as the viewer draws arrowheads: the library
// loaded by name, every call looked up through GetGdiPlusProcAddress, a cap made from a fill
// path, given to the pen and deleted at once. Where the figure should lie is worked out here
// from the cap's numbers: pen widths, y along the line away from it, the line's end at 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "../../gdi/tests/memory_canvas.h"
#include "system_gdiplus.h"
#include "win32/gdiplus.h"

// A namespace of its own: the test files are compiled in batches as one unit.
namespace filled_cap_test {
namespace {

// The calls the tests draw with, looked up by `find` (the bridge, or the library itself).
struct Calls {
    GpStatus(WINAPI* createPen)(ARGB, REAL, GpUnit, GpPen**) = nullptr;
    GpStatus(WINAPI* deletePen)(GpPen*) = nullptr;
    GpStatus(WINAPI* setDashStyle)(GpPen*, GpDashStyle) = nullptr;
    GpStatus(WINAPI* setDashArray)(GpPen*, const REAL*, INT) = nullptr;
    GpStatus(WINAPI* createPath)(GpFillMode, GpPath**) = nullptr;
    GpStatus(WINAPI* deletePath)(GpPath*) = nullptr;
    GpStatus(WINAPI* addPolygon)(GpPath*, const GpPointF*, INT) = nullptr;
    GpStatus(WINAPI* addLines)(GpPath*, const GpPointF*, INT) = nullptr;
    GpStatus(WINAPI* addEllipse)(GpPath*, REAL, REAL, REAL, REAL) = nullptr;
    GpStatus(WINAPI* createCap)(GpPath*, GpPath*, GpLineCap, REAL, GpCustomLineCap**) = nullptr;
    GpStatus(WINAPI* setInset)(GpCustomLineCap*, REAL) = nullptr;
    GpStatus(WINAPI* deleteCap)(GpCustomLineCap*) = nullptr;
    GpStatus(WINAPI* createArrowCap)(REAL, REAL, BOOL, GpAdjustableArrowCap**) = nullptr;
    GpStatus(WINAPI* setStartCap)(GpPen*, GpLineCap) = nullptr;
    GpStatus(WINAPI* setEndCap)(GpPen*, GpLineCap) = nullptr;
    GpStatus(WINAPI* setCustomStartCap)(GpPen*, GpCustomLineCap*) = nullptr;
    GpStatus(WINAPI* setCustomEndCap)(GpPen*, GpCustomLineCap*) = nullptr;
    GpStatus(WINAPI* drawLines)(GpGraphics*, GpPen*, const GpPoint*, INT) = nullptr;
    GpStatus(WINAPI* setCompoundArray)(GpPen*, const REAL*, INT) = nullptr;

    template <typename Find>
    static Calls Bind(Find find) {
        Calls c;
        auto bind = [&](auto& slot, const char* name) {
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(reinterpret_cast<void (*)()>(find(name)));
        };
        bind(c.createPen, "GdipCreatePen1");
        bind(c.deletePen, "GdipDeletePen");
        bind(c.setDashStyle, "GdipSetPenDashStyle");
        bind(c.setDashArray, "GdipSetPenDashArray");
        bind(c.createPath, "GdipCreatePath");
        bind(c.deletePath, "GdipDeletePath");
        bind(c.addPolygon, "GdipAddPathPolygon");
        bind(c.addLines, "GdipAddPathLine2");
        bind(c.addEllipse, "GdipAddPathEllipse");
        bind(c.createCap, "GdipCreateCustomLineCap");
        bind(c.setInset, "GdipSetCustomLineCapBaseInset");
        bind(c.deleteCap, "GdipDeleteCustomLineCap");
        bind(c.createArrowCap, "GdipCreateAdjustableArrowCap");
        bind(c.setStartCap, "GdipSetPenStartCap");
        bind(c.setEndCap, "GdipSetPenEndCap");
        bind(c.setCustomStartCap, "GdipSetPenCustomStartCap");
        bind(c.setCustomEndCap, "GdipSetPenCustomEndCap");
        bind(c.drawLines, "GdipDrawLinesI");
        bind(c.setCompoundArray, "GdipSetPenCompoundArray");
        return c;
    }
};

struct Library {
    HMODULE module = nullptr;
    Calls bridge, own;
    GpStatus(WINAPI* createFromHdc)(HDC, GpGraphics**) = nullptr;
    GpStatus(WINAPI* deleteGraphics)(GpGraphics*) = nullptr;

    static Library& Get() {
        static Library library = Load();
        return library;
    }

private:
    static Library Load() {
        Library l;
        HMODULE module = LoadStartedGdiPlus();
        if (!module)
            return l;
        auto viaBridge = [module](const char* name) { return GetGdiPlusProcAddress(module, name); };
        l.bridge = Calls::Bind(viaBridge);
        l.own = Calls::Bind([module](const char* name) { return GetProcAddress(module, name); });
        l.createFromHdc = reinterpret_cast<decltype(l.createFromHdc)>(
            reinterpret_cast<void (*)()>(viaBridge("GdipCreateFromHDC")));
        l.deleteGraphics = reinterpret_cast<decltype(l.deleteGraphics)>(
            reinterpret_cast<void (*)()>(viaBridge("GdipDeleteGraphics")));
        l.module = module;
        return l;
    }
};

constexpr int kSize = 200;
constexpr REAL kPenWidth = 8;

// A white canvas drawn on by one pen, its caps set by `dress`.
struct Canvas {
    Canvas() { canvas.Clear(); }
    void Draw(const Calls& c, GpPoint from, GpPoint to, ARGB colour, bool dashed,
              const std::function<void(const Calls&, GpPen*)>& dress) {
        Library& l = Library::Get();
        GpGraphics* graphics = nullptr;
        ASSERT_EQ(l.createFromHdc(canvas.Dc(), &graphics), Gdiplus::Ok);
        GpPen* pen = nullptr;
        ASSERT_EQ(c.createPen(colour, penWidth, 0, &pen), Gdiplus::Ok);
        if (dashed) {
            const REAL dashes[] = {2, 1};
            EXPECT_EQ(c.setDashStyle(pen, 5), Gdiplus::Ok);
            EXPECT_EQ(c.setDashArray(pen, dashes, 2), Gdiplus::Ok);
        }
        dress(c, pen);
        const GpPoint line[2] = {from, to};
        EXPECT_EQ(c.drawLines(graphics, pen, line, 2), Gdiplus::Ok);
        EXPECT_EQ(c.deletePen(pen), Gdiplus::Ok);
        EXPECT_EQ(l.deleteGraphics(graphics), Gdiplus::Ok);
        GdiFlush();
    }
    // The blue channel: 255 white, 0 black.
    int Level(int x, int y) const { return canvas.PixelBytes(x, y)[0]; }
    MemoryCanvas canvas{kSize, kSize};
    REAL penWidth = kPenWidth;
};

// A cap's fill figure, as the viewer makes its arrowheads: a polygon, or the ellipse in the box.
struct Figure {
    std::vector<GpPointF> polygon;
    GpRectF ellipse{};
    REAL inset = 0;
};

// Sizes of the widest and longest heads (class factor 5) and of the medium ones (8 / 3).
constexpr REAL kLong = 5, kMedium = 8.0f / 3;
const REAL kStealthNotch = 0.5f * kLong / kLong + 0.55f * kLong;
const REAL kDiamondCut = kMedium / 2 - kMedium / (2 * kMedium);

const Figure kStealth{{{-0.55f * kLong, -1.1f * kLong},
                       {0, 0},
                       {0.55f * kLong, -1.1f * kLong},
                       {0.5f, -kStealthNotch},
                       {-0.5f, -kStealthNotch}},
                      {},
                      kStealthNotch};
const Figure kDiamond{{{-kMedium / 2, 0}, {0, kMedium / 2}, {kMedium / 2, 0}, {0.5f, -kDiamondCut}, {-0.5f, -kDiamondCut}},
                      {},
                      kDiamondCut};
const Figure kOval{{}, {-kLong / 2, -kMedium / 2, kLong, kMedium}, 0};

struct Pt {
    double x, y;
};
using Polygon = std::vector<Pt>;

bool Inside(const Polygon& poly, Pt p) {
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        if ((poly[i].y > p.y) != (poly[j].y > p.y) &&
            p.x < poly[j].x + (poly[i].x - poly[j].x) * (p.y - poly[j].y) / (poly[i].y - poly[j].y))
            in = !in;
    }
    return in;
}

double DistanceToEdges(const Polygon& poly, Pt p) {
    double best = 1e9;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const double ex = poly[i].x - poly[j].x, ey = poly[i].y - poly[j].y;
        double t = ((p.x - poly[j].x) * ex + (p.y - poly[j].y) * ey) / (ex * ex + ey * ey);
        t = std::clamp(t, 0.0, 1.0);
        best = std::min(best, std::hypot(p.x - poly[j].x - t * ex, p.y - poly[j].y - t * ey));
    }
    return best;
}

// The figure in cap units as a polygon: the ellipse walked round in 180 steps.
Polygon Outline(const Figure& f) {
    Polygon out;
    for (const GpPointF& p : f.polygon)
        out.push_back({p.X, p.Y});
    if (f.polygon.empty()) {
        const double cx = f.ellipse.X + f.ellipse.Width / 2, cy = f.ellipse.Y + f.ellipse.Height / 2;
        for (int i = 0; i < 180; ++i) {
            const double a = i * M_PI / 90;
            out.push_back({cx + f.ellipse.Width / 2 * std::cos(a), cy + f.ellipse.Height / 2 * std::sin(a)});
        }
    }
    return out;
}

// The figure on the page at `tip`, the line running in from `inner`: its y axis out along
// the line, x across it, both scaled by the pen's width.
Polygon OnPage(const Figure& f, Pt inner, Pt tip) {
    const double length = std::hypot(tip.x - inner.x, tip.y - inner.y);
    const Pt along{(tip.x - inner.x) / length, (tip.y - inner.y) / length};
    const Pt across{-along.y, along.x};
    Polygon out;
    for (const Pt& p : Outline(f))
        out.push_back({tip.x + kPenWidth * (p.x * across.x + p.y * along.x),
                       tip.y + kPenWidth * (p.x * across.y + p.y * along.y)});
    return out;
}

// The line's band between its ends, each cut back by the figure's inset: a signed distance
// from its edge, positive inside.
double InBand(Pt from, Pt to, double inset, Pt p) {
    const double length = std::hypot(to.x - from.x, to.y - from.y);
    const Pt along{(to.x - from.x) / length, (to.y - from.y) / length};
    const double t = (p.x - from.x) * along.x + (p.y - from.y) * along.y;
    const double side = std::abs((p.x - from.x) * along.y - (p.y - from.y) * along.x);
    const double cut = inset * kPenWidth;
    return std::min({t - cut, length - cut - t, kPenWidth / 2 - side});
}

void GiveCaps(const Calls& c, GpPen* pen, const Figure& f) {
    GpPath* path = nullptr;
    ASSERT_EQ(c.createPath(Gdiplus::FillModeAlternate, &path), Gdiplus::Ok);
    if (f.polygon.empty())
        c.addEllipse(path, f.ellipse.X, f.ellipse.Y, f.ellipse.Width, f.ellipse.Height);
    else
        c.addPolygon(path, f.polygon.data(), INT(f.polygon.size()));
    GpCustomLineCap* cap = nullptr;
    ASSERT_EQ(c.createCap(path, nullptr, 0, 0, &cap), Gdiplus::Ok);
    c.deletePath(path);
    EXPECT_EQ(c.setInset(cap, f.inset), Gdiplus::Ok);
    EXPECT_EQ(c.setStartCap(pen, 0xFF), Gdiplus::Ok);
    EXPECT_EQ(c.setCustomStartCap(pen, cap), Gdiplus::Ok);
    EXPECT_EQ(c.setEndCap(pen, 0xFF), Gdiplus::Ok);
    EXPECT_EQ(c.setCustomEndCap(pen, cap), Gdiplus::Ok);
    c.deleteCap(cap);
}

struct CapCase {
    const char* name;
    const Figure* figure;
    GpPoint from, to;
    ARGB colour;
    bool dashed;
    bool oneFullBand = false;  // a compound pen with no gap: drawn as the plain pen
};

const CapCase kCapCases[] = {
    {"translucentStealthRightwards", &kStealth, {30, 100}, {170, 100}, 0x80000000, false},
    {"translucentDiamondDiagonal", &kDiamond, {40, 50}, {160, 150}, 0x80000000, false},
    // The line runs on under the oval to its centre, and blends there once.
    {"translucentOvalLeftwards", &kOval, {170, 100}, {30, 100}, 0x80000000, false},
    {"dashedStealthUpwards", &kStealth, {100, 170}, {100, 30}, 0xFF000000, true},
    {"dashedOvalDiagonal", &kOval, {160, 40}, {40, 150}, 0xFF000000, true},
    {"translucentOvalInOneFullBand", &kOval, {30, 100}, {170, 100}, 0x80000000, false, true},
};

void PrintTo(const CapCase& c, std::ostream* out) { *out << c.name; }

class FilledCaps : public ::testing::TestWithParam<CapCase> {
protected:
    void SetUp() override {
        if (!Library::Get().module)
            GTEST_SKIP() << "no GDI+ library in the system's folder";
    }
};

// Each end's figure lies where its numbers put it, in the pen's colour blended once, over
// the line as well; the line stops at the inset; nothing lies outside figure and line.
TEST_P(FilledCaps, EachEndsFigureLiesOnItsEndBlendedOnce) {
    const CapCase& c = GetParam();
    Canvas canvas;
    canvas.Draw(Library::Get().bridge, c.from, c.to, c.colour, c.dashed, [&](const Calls& calls, GpPen* pen) {
        const REAL whole[] = {0, 1};
        if (c.oneFullBand) {
            EXPECT_EQ(calls.setCompoundArray(pen, whole, 2), Gdiplus::Ok);
        }
        GiveCaps(calls, pen, *c.figure);
    });
    const Pt from{double(c.from.X), double(c.from.Y)}, to{double(c.to.X), double(c.to.Y)};
    const Polygon heads[2] = {OnPage(*c.figure, to, from), OnPage(*c.figure, from, to)};
    // Black at the pen's alpha over white.
    const int alpha = int(c.colour >> 24);
    const int level = 255 - alpha;
    constexpr double kMargin = 1.5;
    const Pt tips[2] = {from, to};
    double reach = 0;
    for (const Pt& q : heads[0])
        reach = std::max(reach, std::hypot(q.x - from.x, q.y - from.y) + kMargin + 1);
    int inHeads[2] = {0, 0}, outside = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const Pt p{x + 0.5, y + 0.5};
            bool nearEdge = false, inHead = false;
            for (int h = 0; h < 2; ++h) {
                if (std::hypot(p.x - tips[h].x, p.y - tips[h].y) > reach)
                    continue;  // far from the head
                const bool in = Inside(heads[h], p);
                const double d = DistanceToEdges(heads[h], p);
                nearEdge = nearEdge || d < kMargin;
                if (in && d >= kMargin) {
                    inHead = true;
                    ++inHeads[h];
                }
            }
            if (nearEdge)
                continue;
            if (inHead) {
                ASSERT_NEAR(canvas.Level(x, y), level, 3) << x << ", " << y << ": in a head";
                continue;
            }
            const double band = InBand(from, to, c.figure->inset, p);
            if (std::abs(band) < kMargin)
                continue;
            if (band > 0 && !c.dashed) {
                ASSERT_NEAR(canvas.Level(x, y), level, 3) << x << ", " << y << ": on the line";
            } else if (band < 0) {
                ASSERT_EQ(canvas.Level(x, y), 255) << x << ", " << y << ": outside";
                ++outside;
            }
        }
    }
    EXPECT_GT(inHeads[0], 60);
    EXPECT_GT(inHeads[1], 60);
    EXPECT_GT(outside, kSize * kSize / 2);
}

INSTANTIATE_TEST_SUITE_P(Bridge, FilledCaps, ::testing::ValuesIn(kCapCases),
                         [](const auto& info) { return std::string(info.param.name); });

class LibraryCaps : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Library::Get().module)
            GTEST_SKIP() << "no GDI+ library in the system's folder";
    }
    // The same line drawn through the bridge and through the library alone: every pixel alike.
    static void ExpectAlike(const std::function<void(const Calls&, GpPen*)>& dress, ARGB colour, bool dashed) {
        Canvas bridged, own;
        bridged.Draw(Library::Get().bridge, {40, 50}, {160, 150}, colour, dashed, dress);
        own.Draw(Library::Get().own, {40, 50}, {160, 150}, colour, dashed, dress);
        int drawn = 0;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                ASSERT_EQ(bridged.Level(x, y), own.Level(x, y)) << x << ", " << y;
                drawn += own.Level(x, y) != 255;
            }
        }
        EXPECT_GT(drawn, 500);
    }
};

// Arrow caps and caps drawn from a stroke path are the library's own, however the line is.
TEST_F(LibraryCaps, ArrowAndStrokedCapsAreTheLibrarys) {
    const auto arrow = [](const Calls& c, GpPen* pen) {
        GpAdjustableArrowCap* cap = nullptr;
        ASSERT_EQ(c.createArrowCap(kLong, kMedium, TRUE, &cap), Gdiplus::Ok);
        EXPECT_EQ(c.setEndCap(pen, 0xFF), Gdiplus::Ok);
        EXPECT_EQ(c.setCustomEndCap(pen, cap), Gdiplus::Ok);
        c.deleteCap(cap);
    };
    const auto stroked = [](const Calls& c, GpPen* pen) {
        GpPath* path = nullptr;
        ASSERT_EQ(c.createPath(Gdiplus::FillModeAlternate, &path), Gdiplus::Ok);
        const GpPointF open[3] = {{-kLong / 2, -kMedium}, {0, 0}, {kLong / 2, -kMedium}};
        c.addLines(path, open, 3);
        GpCustomLineCap* cap = nullptr;
        ASSERT_EQ(c.createCap(nullptr, path, 0, 0, &cap), Gdiplus::Ok);
        c.deletePath(path);
        EXPECT_EQ(c.setStartCap(pen, 0xFF), Gdiplus::Ok);
        EXPECT_EQ(c.setCustomStartCap(pen, cap), Gdiplus::Ok);
        c.deleteCap(cap);
    };
    for (const ARGB colour : {ARGB(0xFF000000), ARGB(0x80000000)}) {
        for (const bool dashed : {false, true}) {
            SCOPED_TRACE(std::to_string(colour >> 24) + (dashed ? " dashed" : " solid"));
            ExpectAlike(arrow, colour, dashed);
            ExpectAlike(stroked, colour, dashed);
        }
    }
}

// A plain cap set after a filled one takes its place: the line is drawn as without it.
TEST_F(LibraryCaps, APlainCapReplacesAFilledOne) {
    ExpectAlike(
        [](const Calls& c, GpPen* pen) {
            GiveCaps(c, pen, kStealth);
            EXPECT_EQ(c.setStartCap(pen, 0), Gdiplus::Ok);
            EXPECT_EQ(c.setEndCap(pen, 2), Gdiplus::Ok);
        },
        0x80000000, false);
}

// A head notched deep into its back, the line running on under it to its tip, on a
// translucent pen in two bands with a wide gap between them (0.8 of the pen): the head blends
// once over the bands and the gap alike, and the gap stays clear behind the head. The same
// head listed from a barb or from its tip (the library repeats the first point at the end).
TEST_F(LibraryCaps, ANotchedHeadOverABandedLineBlendsOnce) {
    const struct {
        const char* name;
        Figure figure;
    } kHeads[] = {{"from a barb", {{{-2, -2}, {0, -0.75f}, {2, -2}, {0, 2}}, {}, 0}},
                  {"from its tip", {{{0, 2}, {2, -2}, {0, -0.75f}, {-2, -2}}, {}, 0}}};
    for (const auto& head : kHeads) {
        SCOPED_TRACE(head.name);
        const Figure& notched = head.figure;
        constexpr ARGB kColour = 0x80000000;
        constexpr GpPoint kFrom{40, 100}, kTo{160, 100};
        Canvas canvas;
        canvas.Draw(Library::Get().bridge, kFrom, kTo, kColour, false, [&](const Calls& c, GpPen* pen) {
            const REAL bands[] = {0, 0.1f, 0.9f, 1};
            EXPECT_EQ(c.setCompoundArray(pen, bands, 4), Gdiplus::Ok);
            GiveCaps(c, pen, notched);
        });
        const Pt from{double(kFrom.X), double(kFrom.Y)}, to{double(kTo.X), double(kTo.Y)};
        const Polygon heads[2] = {OnPage(notched, to, from), OnPage(notched, from, to)};
        const int level = 255 - int(kColour >> 24);
        const double gap = 0.4 * kPenWidth;  // either side of the line's middle
        constexpr double kMargin = 1.5;
        int inHeads = 0, inGap = 0;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                const Pt p{x + 0.5, y + 0.5};
                bool nearEdge = false, inHead = false;
                for (const Polygon& head : heads) {
                    nearEdge = nearEdge || DistanceToEdges(head, p) < kMargin;
                    inHead = inHead || Inside(head, p);
                }
                if (nearEdge)
                    continue;
                if (inHead) {
                    ASSERT_NEAR(canvas.Level(x, y), level, 3) << x << ", " << y << ": in a head";
                    ++inHeads;
                } else if (std::abs(p.y - from.y) < gap - kMargin && p.x > from.x && p.x < to.x) {
                    ASSERT_EQ(canvas.Level(x, y), 255) << x << ", " << y << ": in the gap";
                    ++inGap;
                }
            }
        }
        EXPECT_GT(inHeads, 400);
        EXPECT_GT(inGap, 100);
    }
}

// An oval head 4 pen widths across on a translucent pen 3000 wide in two bands (its gap far
// off the canvas), the head's round back crossing the canvas: close inside its outline, as
// well as further in, the band under the head blends once, however wide the head.
TEST_F(LibraryCaps, AVeryWideOvalHeadBlendsOnceCloseInsideItsOutline) {
    const Figure oval{{}, {-2, -2, 4, 4}, 0};
    constexpr ARGB kColour = 0x80000000;
    constexpr REAL kWidth = 3000;
    // The back of the head (2 widths behind the end) at x = 100; the line's middle above the
    // canvas, so that the outline runs down the canvas near its back.
    constexpr GpPoint kFrom{-7000, -47}, kTo{6100, -47};
    Canvas canvas;
    canvas.penWidth = kWidth;
    canvas.Draw(Library::Get().bridge, kFrom, kTo, kColour, false, [&](const Calls& c, GpPen* pen) {
        const REAL bands[] = {0, 0.3f, 0.35f, 1};
        EXPECT_EQ(c.setCompoundArray(pen, bands, 4), Gdiplus::Ok);
        GiveCaps(c, pen, oval);
    });
    const int level = 255 - int(kColour >> 24);
    const double radius = 2 * kWidth;
    int closeInside = 0, furtherIn = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const double inside = radius - std::hypot(x + 0.5 - kTo.X, y + 0.5 - kTo.Y);
            if (inside < 1.0)
                continue;
            ASSERT_NEAR(canvas.Level(x, y), level, 3) << x << ", " << y << ": " << inside << " inside the head";
            ++(inside < 3 ? closeInside : furtherIn);
        }
    }
    EXPECT_GT(closeInside, 300);
    EXPECT_GT(furtherIn, 5000);
}

}  // namespace
}  // namespace filled_cap_test
