/*
 * Checks how a fill description with a list of gradient stops becomes a drawing. The first tests
 * run the steps on plain arrays and points: stops to colours and positions, sorting, blend arrays,
 * circle and focus geometry. The later ones fill a region of a DrawingSurface through the fill
 * engine or the gradient functions and read single pixels back. Tests that need GDI+ skip
 * themselves when LoadGdiPlus returns null, and one hides the library to see the two-colour
 * shading take over. Regions stay owned by the test, which deletes them after the fill.
 */
#include "gdiplus_fills.h"

#include <gtest/gtest.h>

#include <cmath>

#include "drawing_surface.h"
#include "fill_engine.h"
#include "picture_testing.h"

namespace {

using namespace picture_testing;

constexpr COLORREF kRedGdiplusFills = RGB(255, 0, 0);
constexpr COLORREF kBlueRef = RGB(0, 0, 255);

// Builds a description with the given style and stops; slot 15 repeats the number of stops.
PDFillAttr Gradient(int style, std::vector<PDGradientStop> stops) {
    PDFillAttr fill;
    fill.slots[0] = 13;
    fill.slots[1] = 2;
    fill.slots[2] = uint32_t(style);
    fill.slots[3] = 1;
    fill.stops = std::move(stops);
    // The count is read from fill.stops, since the parameter has just been moved from and its size
    // can no longer be relied on.
    fill.slots[15] = uint32_t(fill.stops.size());
    return fill;
}

// The stops lie at 20 and 80 percent, so each end has a stretch of plain colour where a pixel can
// be compared exactly.
PDFillAttr TwoStops(int style) { return Gradient(style, {{kRedGdiplusFills, 0, 20}, {kBlueRef, 0, 80}}); }

bool GdiPlusPresent() { return LoadGdiPlus() != nullptr; }

TEST(GdiPlusBlend, StopsBecomeSortedBlendArrays) {
    // ARGB keeps red in the high colour byte while COLORREF keeps it in the lowest, so red changes
    // from 0x0000FF to 0xFFFF0000 once full alpha is added.
    constexpr ARGB kR = 0xFFFF0000, kB = 0xFF0000FF;
    struct Case {
        const char* name;
        int style;
        std::vector<PDGradientStop> stops;
        std::vector<REAL> positions;
        std::vector<ARGB> colours;
    } const cases[] = {
        {"linear inner stops get both ends", kGradientLinear, {{kBlueRef, 0, 80}, {kRedGdiplusFills, 0, 20}},
         {0, 0.2f, 0.8f, 1}, {kR, kR, kB, kB}},
        {"circular runs from the outside in", kGradientCircular, {{kRedGdiplusFills, 0, 20}, {kBlueRef, 0, 80}},
         {0, 0.2f, 0.8f, 1}, {kB, kB, kR, kR}},
        {"stops at the ends add nothing", kGradientLinear, {{kRedGdiplusFills, 0, 0}, {kBlueRef, 0, 100}}, {0, 1}, {kR, kB}},
        {"a position past the end counts as the end", kGradientLinear, {{kRedGdiplusFills, 0, 0}, {kBlueRef, 0, 0xFFFF}},
         {0, 1}, {kR, kB}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PDFillAttr fill = Gradient(c.style, c.stops);
        std::vector<ARGB> colours;
        std::vector<uint16_t> positions;
        ASSERT_TRUE(GetStopColors(&fill, colours));
        ASSERT_TRUE(GetStopPositions(&fill, positions));
        const int last = int(positions.size()) - 1;
        // Linear stops are sorted upwards and the others downwards, and BuildBlendPositions is
        // told to reverse for the latter. For the circular case 80 and 20 become 1 - 0.8 = 0.2 and
        // 1 - 0.2 = 0.8, which rise again as a blend array needs, with blue on the outside.
        const bool linear = c.style == kGradientLinear;
        (linear ? SortStopsAscending : SortStopsDescending)(positions.data(), colours.data(), 0, last);
        std::vector<REAL> outPositions;
        std::vector<ARGB> outColours;
        // Positions and colours are built in two calls from the same sorted arrays, and both must
        // add the same end entries: stops at 20 and 80 give four entries, stops at 0 and 100 stay
        // two.
        ASSERT_TRUE(BuildBlendPositions(&fill, positions.data(), int(positions.size()), outPositions, !linear, false));
        ASSERT_TRUE(BuildBlendColors(&fill, colours.data(), int(colours.size()), positions.data(),
                                     int(positions.size()), outColours, false));
        ASSERT_EQ(outPositions.size(), c.positions.size());
        for (size_t i = 0; i < outPositions.size(); ++i)
            EXPECT_NEAR(outPositions[i], c.positions[i], 1e-6) << i;
        EXPECT_EQ(outColours, c.colours);
    }
    const PDFillAttr empty = Gradient(kGradientLinear, {});
    std::vector<ARGB> none;
    EXPECT_FALSE(GetStopColors(&empty, none));
}

TEST(GdiPlusBlend, SortKeepsColoursWithTheirPositions) {
    // Each colour carries the number of its position, so a swap made in only one of the two arrays
    // would show. The value 10 appears twice to check that duplicates survive.
    std::vector<uint16_t> positions{50, 10, 90, 10, 70, 30};
    std::vector<ARGB> colours{50, 10, 90, 10, 70, 30};
    SortStopsAscending(positions.data(), colours.data(), 0, 5);
    EXPECT_EQ(positions, (std::vector<uint16_t>{10, 10, 30, 50, 70, 90}));
    EXPECT_EQ(colours, (std::vector<ARGB>{10, 10, 30, 50, 70, 90}));
    // The second sort starts from the ascending result of the first, so it gets input in exactly
    // the opposite order.
    SortStopsDescending(positions.data(), colours.data(), 0, 5);
    EXPECT_EQ(colours, (std::vector<ARGB>{90, 70, 50, 30, 10, 10}));
}

TEST(GdiPlusBlend, StopTransparencyBecomesAlpha) {
    // The middle field is transparency, not opacity: (1 - 0.25) * 255 = 191.25, cut to 191 or
    // 0xBF. A null stop gives opaque white.
    const PDGradientStop stop{RGB(10, 20, 30), 0.25f, 0};
    EXPECT_EQ(StopToArgb(&stop), 0xBF0A141Eu);  // alpha 191
    EXPECT_EQ(StopToArgb(nullptr), 0xFFFFFFFFu);
}

TEST(GdiPlusGeometry, FocusClassPlacesTheCircle) {
    struct Case {
        int inset;
        RECT circle;
    } const cases[] = {
        {50, {-11, -61, 212, 162}},  // centred, half the diagonal (111.8) as radius
        {0, {-223, -223, 223, 223}},  // top-left corner, the whole diagonal (223.6)
    };
    for (const Case& c : cases) {
        PDFillAttr fill = TwoStops(kGradientCircular);
        // All four insets get the same value: 50 puts the focus in the middle and 0 in the
        // top-left corner. For 200 x 100 the diagonal is 223.6, so the centred circle runs from
        // 100 - 111.8 to 100 + 111.8 across.
        for (int slot = 10; slot <= 13; ++slot) fill.slots[size_t(slot)] = uint32_t(c.inset);
        RECT circle{};
        RadialGradientBounds(0, 0, 200, 100, &fill, nullptr, 0, &circle);
        EXPECT_NEAR(circle.left, c.circle.left, 1) << c.inset;
        EXPECT_NEAR(circle.top, c.circle.top, 1) << c.inset;
        EXPECT_NEAR(circle.right, c.circle.right, 1) << c.inset;
        EXPECT_NEAR(circle.bottom, c.circle.bottom, 1) << c.inset;
    }
    EXPECT_EQ(ClassifyGradientFocus(100, 100), 0);
    EXPECT_EQ(ClassifyGradientFocus(0, 100), 1);
    EXPECT_EQ(ClassifyGradientFocus(100, 0), 3);
    EXPECT_EQ(ClassifyGradientFocus(30, 60), 5);
    PDFillAttr custom = TwoStops(kGradientRectangular);
    // Slots 10 and 11 are percentages taken from the left and the right side: 20% of 200 gives 40,
    // and 200 less 40% gives 120, so the middle is 80. The equal pair in slots 12 and 13 leaves y
    // at 50.
    custom.slots[10] = 20, custom.slots[11] = 40, custom.slots[12] = 10, custom.slots[13] = 10;
    POINT focus{};
    GradientFocusPoint(0, 0, 200, 100, &custom, nullptr, 0, &focus);
    EXPECT_EQ(focus.x, 80);  // the focus rectangle runs from 40 to 120
    EXPECT_EQ(focus.y, 50);
}

TEST(GdiPlusGradient, LinearStopsAreDrawnWhereTheyLie) {
    if (!GdiPlusPresent()) GTEST_SKIP() << "libgdiplus is not installed";
    DrawingSurface surface(200, 100);
    const PDFillAttr fill = TwoStops(kGradientLinear);
    HRGN region = CreateRectRgn(0, 0, 200, 100);
    EXPECT_EQ(FillRegion(surface.Handle(), region, 0, 0, 200, 100, 0, 100, 50, &fill, nullptr, 0, 0, 0), 1);
    DeleteObject(region);
    // Columns 20 and 180 lie at 10 and 90 percent of the width, outside the stops, so they hold
    // plain colours. Surface pixels read as 0xRRGGBB, the reverse of COLORREF.
    EXPECT_EQ(surface.At(20, 50), 0xFF0000u);
    EXPECT_EQ(surface.At(180, 50), 0x0000FFu);
    const DWORD middle = surface.At(100, 50);
    EXPECT_GT(Red(middle), 60);
    EXPECT_GT(Blue(middle), 60);
}

TEST(GdiPlusGradient, CircularGradientStaysInsideTheClip) {
    if (!GdiPlusPresent()) GTEST_SKIP() << "libgdiplus is not installed";
    DrawingSurface surface(100, 100);
    PDFillAttr fill = TwoStops(kGradientCircular);
    for (int slot = 10; slot <= 13; ++slot) fill.slots[size_t(slot)] = 50;
    // The region covers only the left half while the gradient's frame is the whole surface, so the
    // centre at (50, 50) lies on the region's edge and column 49 is the nearest one painted.
    HRGN region = CreateRectRgn(0, 0, 50, 100);
    EXPECT_EQ(FillRegion(surface.Handle(), region, 0, 0, 100, 100, 0, 50, 50, &fill, nullptr, 0, 0, 0), 1);
    DeleteObject(region);
    EXPECT_EQ(surface.At(75, 50), kWhite);  // outside the region
    EXPECT_EQ(surface.At(49, 50), 0xFF0000u);  // the centre holds the low stop
    EXPECT_EQ(surface.At(2, 2), 0x0000FFu);    // the corner the high one
}

TEST(GdiPlusGradient, MirroredLinearGradientTurnsWithTheShape) {
    if (!GdiPlusPresent()) GTEST_SKIP() << "libgdiplus is not installed";
    DrawingSurface surface(200, 100);
    PDFillAttr fill = TwoStops(kGradientLinear);
    // Slot 5 together with the 1 passed as the next-to-last argument swaps the ends: the colours
    // at columns 20 and 180 are the reverse of the plain linear test.
    fill.slots[5] = 1;
    HRGN region = CreateRectRgn(0, 0, 200, 100);
    EXPECT_EQ(FillRegion(surface.Handle(), region, 0, 0, 200, 100, 0, 100, 50, &fill, nullptr, 0, 1, 0), 1);
    DeleteObject(region);
    EXPECT_EQ(surface.At(20, 50), 0x0000FFu);
    EXPECT_EQ(surface.At(180, 50), 0xFF0000u);
}

TEST(GdiPlusGradient, FallbackShadingTakesTheEndsAndFocus) {
    // Three stops show that only the outer two reach a two-colour shading: the green one at 40 is
    // dropped. Each end has its own transparency, so a mix-up between colour and transparency
    // would show.
    PDFillAttr fill = Gradient(kGradientCircular, {{kRedGdiplusFills, 0.5f, 0}, {RGB(0, 255, 0), 0, 40}, {kBlueRef, 0.25f, 100}});
    fill.slots[10] = 100, fill.slots[12] = 0;  // focus at the top-right corner
    const PDFillAttr shading = BuildGradientFallback(fill, 200, 100);
    EXPECT_EQ(shading.Kind(), 9);
    EXPECT_EQ(shading.Int(2), kGradientCircular);
    EXPECT_EQ(shading.Colour(7), kBlueRef);  // the outside of the circle
    EXPECT_EQ(shading.Colour(11), kRedGdiplusFills);     // at the focus
    EXPECT_FLOAT_EQ(shading.Float(12), 0.25f);
    EXPECT_FLOAT_EQ(shading.Float(13), 0.5f);
    EXPECT_EQ(shading.Int(14), 100);  // focus percentages, not the frame's size
    EXPECT_EQ(shading.Int(15), 0);
    // For a linear gradient the low stop goes into slot 7, while the circular one above puts its
    // high stop there, because that slot holds the outside colour.
    const PDFillAttr linear = BuildGradientFallback(TwoStops(kGradientLinear), 200, 100);
    EXPECT_EQ(linear.Colour(7), kRedGdiplusFills);
    EXPECT_EQ(linear.Int(14), 50);
    // The outline style goes to the shading from the shape's path rather than nowhere.
    EXPECT_EQ(BuildGradientFallback(TwoStops(kGradientOutline), 200, 100).Int(2), 9);
}

TEST(GdiPlusGradient, WithoutGdiPlusTheShadingDraws) {
    // The guard must live for the whole test; the assertion after it confirms that the library
    // cannot be loaded before any fallback is judged.
    HiddenGdiPlus hidden;
    ASSERT_EQ(LoadGdiPlus(), nullptr);
    DrawingSurface surface(200, 100);
    // The two-colour shading the gradient falls back to draws by itself.
    const PDFillAttr probe = BuildGradientFallback(TwoStops(kGradientCircular), 200, 100);
    HRGN region = CreateRectRgn(0, 0, 200, 100);
    EXPECT_EQ(FillRegion(surface.Handle(), region, 0, 0, 200, 100, 0, 100, 50, &probe, nullptr, 0, 0, 0), 1);
    EXPECT_NE(surface.At(100, 50), kWhite);
    // The white background comes back between the two fills, otherwise the first one's colours
    // would satisfy the checks on the second.
    surface.Clear();
    PDFillAttr fill = TwoStops(kGradientCircular);
    for (int slot = 10; slot <= 13; ++slot) fill.slots[size_t(slot)] = 50;
    EXPECT_EQ(FillRegion(surface.Handle(), region, 0, 0, 200, 100, 0, 100, 50, &fill, nullptr, 0, 0, 0), 1);
    DeleteObject(region);
    EXPECT_NE(surface.At(100, 50), kWhite);
    EXPECT_NE(surface.At(2, 2), kWhite);
}

TEST(GdiPlusGradient, NothingToDrawAndUnknownStyles) {
    DrawingSurface surface(20, 20);
    HRGN region = CreateRectRgn(0, 0, 20, 20);
    const PDFillAttr empty = Gradient(kGradientLinear, {});
    // An empty stop list counts as handled and returns 1 without drawing, whereas a null
    // description returns 0. Both come before the check for the library, so they hold with or
    // without it.
    EXPECT_EQ(FillGradientGdiPlus(surface.Handle(), region, 0, 0, 20, 20, 0, 10, 10, &empty, nullptr, 0, 0, 0), 1);
    EXPECT_EQ(FillGradientGdiPlus(surface.Handle(), region, 0, 0, 20, 20, 0, 10, 10, nullptr, nullptr, 0, 0, 0), 0);
    if (GdiPlusPresent()) {
        const PDFillAttr odd = TwoStops(18);
        EXPECT_EQ(FillGradientGdiPlus(surface.Handle(), region, 0, 0, 20, 20, 0, 10, 10, &odd, nullptr, 0, 0, 0), 0);
        // The outline style needs the figure's outline.
        EXPECT_FALSE(FillShapeGradientGdiPlus(surface.Handle(), region, 0, 0, 20, 20, 0, 10, 10, &odd, nullptr, 0,
                                              0, 0));
    }
    DeleteObject(region);
    EXPECT_EQ(surface.At(10, 10), kWhite);
}

TEST(GdiPlusGradient, OutlineGradientFollowsThePoints) {
    if (!GdiPlusPresent()) GTEST_SKIP() << "libgdiplus is not installed";
    DrawingSurface surface(100, 100);
    PDFillAttr fill = Gradient(kGradientOutline, {{kRedGdiplusFills, 0, 0}, {kBlueRef, 0, 100}});
    const POINT diamond[4] = {{50, 0}, {100, 50}, {50, 100}, {0, 50}};
    HRGN region = CreatePolygonRgn(diamond, 4, ALTERNATE);
    EXPECT_EQ(FillRegion(surface.Handle(), region, 0, 0, 100, 100, 0, 50, 50, &fill, diamond, 4, 0, 0), 1);
    DeleteObject(region);
    EXPECT_EQ(surface.At(5, 5), kWhite);
    // The blend runs from the centre to the diamond's outline. Row 3 at column 50 lies just inside
    // the top point, so the high stop prevails there.
    const DWORD centre = surface.At(50, 50), edge = surface.At(50, 3);
    EXPECT_GT(Red(centre), Blue(centre));  // the low stop at the centre
    EXPECT_GT(Blue(edge), Red(edge));
}

}  // namespace
