// Compound pens drawn through the bridge, as the viewer draws them: the library loaded by
// name, every call looked up through GetGdiPlusProcAddress, a graphics made on a memory DC.
// Expected pixels come from the pen's numbers: band edges at the pen's width times the
// array's values, across the line from the left of its way to its right.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "../../gdi/tests/memory_canvas.h"
#include "system_gdiplus.h"
#include "win32/gdiplus.h"

namespace {

template <typename Fn>
Fn Entry(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetGdiPlusProcAddress(module, name)));
}

// The calls the tests draw with, bound once for the program.
struct Library {
    HMODULE module = nullptr;
    GpStatus(WINAPI* createFromHdc)(HDC, GpGraphics**) = nullptr;
    GpStatus(WINAPI* deleteGraphics)(GpGraphics*) = nullptr;
    GpStatus(WINAPI* createPen)(ARGB, REAL, GpUnit, GpPen**) = nullptr;
    GpStatus(WINAPI* deletePen)(GpPen*) = nullptr;
    GpStatus(WINAPI* setCompound)(GpPen*, const REAL*, INT) = nullptr;
    GpStatus(WINAPI* setDashStyle)(GpPen*, GpDashStyle) = nullptr;
    GpStatus(WINAPI* setDashArray)(GpPen*, const REAL*, INT) = nullptr;
    GpStatus(WINAPI* createArrowCap)(REAL, REAL, BOOL, GpAdjustableArrowCap**) = nullptr;
    GpStatus(WINAPI* deleteCap)(GpCustomLineCap*) = nullptr;
    GpStatus(WINAPI* setEndCap)(GpPen*, GpLineCap) = nullptr;
    GpStatus(WINAPI* setCustomEndCap)(GpPen*, GpCustomLineCap*) = nullptr;
    GpStatus(WINAPI* drawLines)(GpGraphics*, GpPen*, const GpPoint*, INT) = nullptr;
    GpStatus(WINAPI* drawPolygon)(GpGraphics*, GpPen*, const GpPoint*, INT) = nullptr;

    static Library& Get() {
        static Library library = Load();
        return library;
    }

private:
    static Library Load() {
        Library l;
        l.module = LoadStartedGdiPlus();
        if (!l.module)
            return l;
        l.createFromHdc = Entry<decltype(l.createFromHdc)>(l.module, "GdipCreateFromHDC");
        l.deleteGraphics = Entry<decltype(l.deleteGraphics)>(l.module, "GdipDeleteGraphics");
        l.createPen = Entry<decltype(l.createPen)>(l.module, "GdipCreatePen1");
        l.deletePen = Entry<decltype(l.deletePen)>(l.module, "GdipDeletePen");
        l.setCompound = Entry<decltype(l.setCompound)>(l.module, "GdipSetPenCompoundArray");
        l.setDashStyle = Entry<decltype(l.setDashStyle)>(l.module, "GdipSetPenDashStyle");
        l.setDashArray = Entry<decltype(l.setDashArray)>(l.module, "GdipSetPenDashArray");
        l.createArrowCap = Entry<decltype(l.createArrowCap)>(l.module, "GdipCreateAdjustableArrowCap");
        l.deleteCap = Entry<decltype(l.deleteCap)>(l.module, "GdipDeleteCustomLineCap");
        l.setEndCap = Entry<decltype(l.setEndCap)>(l.module, "GdipSetPenEndCap");
        l.setCustomEndCap = Entry<decltype(l.setCustomEndCap)>(l.module, "GdipSetPenCustomEndCap");
        l.drawLines = Entry<decltype(l.drawLines)>(l.module, "GdipDrawLinesI");
        l.drawPolygon = Entry<decltype(l.drawPolygon)>(l.module, "GdipDrawPolygonI");
        return l;
    }
};

constexpr int kSize = 200;
constexpr REAL kWidth = 30;

// A white canvas drawn on by one pen through a graphics made on its DC.
class PenCanvas {
public:
    PenCanvas() { canvas.Clear(); }
    // Draws the points with a pen of the colour, the width and the compound array (none when
    // empty), after `dress` has set the rest of the pen.
    template <typename Dress>
    void Draw(const std::vector<GpPoint>& points, bool closed, ARGB colour, REAL width, const std::vector<REAL>& array,
              Dress dress) {
        Library& l = Library::Get();
        GpGraphics* graphics = nullptr;
        ASSERT_EQ(l.createFromHdc(canvas.Dc(), &graphics), Gdiplus::Ok);
        GpPen* pen = nullptr;
        ASSERT_EQ(l.createPen(colour, width, 0, &pen), Gdiplus::Ok);
        if (!array.empty()) {
            EXPECT_EQ(l.setCompound(pen, array.data(), INT(array.size())), Gdiplus::Ok);
        }
        dress(l, pen);
        const GpStatus drawn = closed ? l.drawPolygon(graphics, pen, points.data(), INT(points.size()))
                                      : l.drawLines(graphics, pen, points.data(), INT(points.size()));
        EXPECT_EQ(drawn, Gdiplus::Ok);
        EXPECT_EQ(l.deletePen(pen), Gdiplus::Ok);
        EXPECT_EQ(l.deleteGraphics(graphics), Gdiplus::Ok);
    }
    void Draw(const std::vector<GpPoint>& points, bool closed, ARGB colour, REAL width, const std::vector<REAL>& array) {
        Draw(points, closed, colour, width, array, [](Library&, GpPen*) {});
    }
    // The blue channel of a pixel: 255 white, 0 black.
    int Level(int x, int y) const {
        GdiFlush();
        return canvas.PixelBytes(x, y)[0];
    }
    MemoryCanvas canvas{kSize, kSize};
};

// Where fraction f of the pen lies across the line, in pixels from the line's left edge:
// f times the width. Inside a band, outside every band, or within a pixel of an edge.
enum class Expect { Band, Gap, Edge };
Expect Across(const std::vector<REAL>& array, double position, REAL width) {
    for (REAL value : array) {
        if (std::abs(position - value * width) < 1.0)
            return Expect::Edge;
    }
    if (position < 0 || position > width)
        return Expect::Gap;
    for (size_t i = 0; i + 1 < array.size(); i += 2) {
        if (position > array[i] * width && position < array[i + 1] * width)
            return Expect::Band;
    }
    return Expect::Gap;
}

// How a line crosses the pixels the test reads: its points, and the pixel at distance d
// from its left edge (d runs towards its right) along the row or column read.
struct Way {
    const char* name;
    std::vector<GpPoint> points;
    bool closed;
    int x0, y0;  // the pixel where the pen's left edge meets the row or column read
    int dx, dy;  // one pixel towards the right of the way
};

const Way kWays[] = {
    // Left of a way to the right is up the page.
    {"rightwards", {{10, 100}, {190, 100}}, false, 100, 85, 0, 1},
    {"leftwards", {{190, 100}, {10, 100}}, false, 100, 114, 0, -1},
    {"downwards", {{100, 10}, {100, 190}}, false, 114, 100, -1, 0},
    // A closed rectangle running down its left side: the pen is centred on the side, its
    // left edge inside the rectangle.
    {"closed", {{50, 40}, {50, 160}, {150, 160}, {150, 40}}, true, 64, 100, -1, 0},
};

struct Compound {
    const char* name;
    std::vector<REAL> array;
};

const Compound kCompounds[] = {
    {"double", {0, 1.0f / 3, 2.0f / 3, 1}},
    {"thinThick", {0, 0.2f, 0.4f, 1}},
    {"thickThin", {0, 0.6f, 0.8f, 1}},
    {"triple", {0, 1.0f / 6, 1.0f / 3, 2.0f / 3, 5.0f / 6, 1}},
    {"narrowMiddle", {0.3f, 0.7f}},
};

void PrintTo(const Way& way, std::ostream* out) { *out << way.name; }
void PrintTo(const Compound& compound, std::ostream* out) { *out << compound.name; }

class CompoundPens : public ::testing::TestWithParam<std::tuple<Way, Compound>> {
protected:
    void SetUp() override {
        if (!Library::Get().module)
            GTEST_SKIP() << "no GDI+ library in the system's folder";
    }
};

TEST_P(CompoundPens, EachBandLiesAtItsFractionsOfTheWidth) {
    const auto& [way, compound] = GetParam();
    PenCanvas canvas;
    canvas.Draw(way.points, way.closed, 0xFF000000, kWidth, compound.array);
    int bands = 0, gaps = 0;
    for (int d = -5; d < int(kWidth) + 5; ++d) {
        const int x = way.x0 + d * way.dx, y = way.y0 + d * way.dy;
        const Expect expect = Across(compound.array, d + 0.5, kWidth);
        if (expect == Expect::Band) {
            EXPECT_LT(canvas.Level(x, y), 0x40) << d << " pixels across: a band";
            ++bands;
        } else if (expect == Expect::Gap) {
            EXPECT_EQ(canvas.Level(x, y), 0xFF) << d << " pixels across: a gap";
            ++gaps;
        }
    }
    EXPECT_GT(bands, 4);
    EXPECT_GT(gaps, 10);
}

INSTANTIATE_TEST_SUITE_P(Bridge, CompoundPens, ::testing::Combine(::testing::ValuesIn(kWays), ::testing::ValuesIn(kCompounds)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

class CompoundPen : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Library::Get().module)
            GTEST_SKIP() << "no GDI+ library in the system's folder";
    }
    const std::vector<REAL> kDouble = {0, 1.0f / 3, 2.0f / 3, 1};
    const std::vector<GpPoint> kAcross = {{10, 100}, {190, 100}};
};

// A half-transparent pen blends once over white in each band: 255 - 0x80 = 127.
TEST_F(CompoundPen, ATranslucentPenBlendsEachBandOnce) {
    PenCanvas canvas;
    canvas.Draw(kAcross, false, 0x80000000, kWidth, kDouble);
    for (int y = 85; y < 115; ++y) {
        const Expect expect = Across(kDouble, y - 85 + 0.5, kWidth);
        if (expect == Expect::Band) {
            EXPECT_NEAR(canvas.Level(100, y), 127, 2) << y;
        } else if (expect == Expect::Gap) {
            EXPECT_EQ(canvas.Level(100, y), 0xFF) << y;
        }
    }
}

// Dashes of 2 and 1 pen widths (60 on, 30 off from the line's start): each dash holds both
// bands, each dash's gap neither.
TEST_F(CompoundPen, EachDashHoldsEveryBand) {
    PenCanvas canvas;
    canvas.Draw(kAcross, false, 0xFF000000, kWidth, kDouble, [](Library& l, GpPen* pen) {
        const REAL dashes[] = {2, 1};
        EXPECT_EQ(l.setDashStyle(pen, 5), Gdiplus::Ok);
        EXPECT_EQ(l.setDashArray(pen, dashes, 2), Gdiplus::Ok);
    });
    for (int x : {40, 130}) {  // dashes' middles
        for (int y : {88, 92, 108, 112})
            EXPECT_LT(canvas.Level(x, y), 0x40) << x << ", " << y << ": a band in a dash";
        EXPECT_EQ(canvas.Level(x, 100), 0xFF) << x << ": between the bands";
    }
    for (int x : {85, 175}) {  // the dashes' gaps
        for (int y = 85; y < 115; ++y)
            EXPECT_EQ(canvas.Level(x, y), 0xFF) << x << ", " << y << ": between dashes";
    }
}

// An arrowhead is not cut into bands: where it is wider than the line it is drawn as on a
// single line, while the line before it keeps its gap.
TEST_F(CompoundPen, AnArrowheadIsDrawnWhole) {
    constexpr REAL kLine = 10;
    const auto withHead = [](Library& l, GpPen* pen) {
        GpAdjustableArrowCap* head = nullptr;
        ASSERT_EQ(l.createArrowCap(3, 3, TRUE, &head), Gdiplus::Ok);
        EXPECT_EQ(l.setEndCap(pen, 0xFF), Gdiplus::Ok);
        EXPECT_EQ(l.setCustomEndCap(pen, head), Gdiplus::Ok);
        l.deleteCap(head);
    };
    PenCanvas single, banded;
    single.Draw(kAcross, false, 0xFF000000, kLine, {}, withHead);
    banded.Draw(kAcross, false, 0xFF000000, kLine, kDouble, withHead);
    int headPixels = 0;
    for (int x = 190 - 22; x <= 190 - 12; ++x) {
        for (int y = 80; y < 120; ++y) {
            EXPECT_EQ(banded.Level(x, y), single.Level(x, y)) << x << ", " << y;
            headPixels += single.Level(x, y) < 0x40;
        }
    }
    EXPECT_GT(headPixels, 10 * 12);  // wider than the line all along
    EXPECT_EQ(banded.Level(100, 100), 0xFF);
    EXPECT_LT(banded.Level(100, 97), 0x40);
    EXPECT_LT(banded.Level(100, 103), 0x40);
}

}  // namespace
