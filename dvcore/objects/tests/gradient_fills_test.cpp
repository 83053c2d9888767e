/*
 * Checks the gradients that are drawn from a table of colours. BuildGradientRamp and its relatives
 * turn a fill description into byte and float tables, the DrawGradient drivers step through a
 * table with bands, frames or rings, and FillRegion joins both with clipping and transparency. The
 * drivers are checked through recorded pen strokes first, and those strokes, drawn again one by
 * one, are the measure for the faster block painting. The last tests compare painting straight
 * into a DIB section with painting through copies, pixel by pixel. Order matters throughout,
 * because later bands cover part of earlier ones.
 */
#include "gradient_fills.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <vector>

#include "../../../platform/win32/gdi/tests/memory_canvas.h"
#include "drawing_surface.h"
#include "fill_attributes.h"
#include "fill_engine.h"
#include "hatch_fills.h"
#include "stroke_recorder.h"

namespace {

constexpr COLORREF kRedGradientFills = RGB(255, 0, 0);
constexpr COLORREF kBlueColour = RGB(0, 0, 255);

// Holds the two output buffers of a ramp builder: three bytes per entry in red, green, blue order,
// and one float per entry. The bytes start as 0xEE, so entries a builder leaves out do not look
// like black.
struct Ramp {
    explicit Ramp(int count) : bytes(size_t(count) * 3, 0xEE), floats(size_t(count)) {}
    COLORREF At(int i) const { return RGB(bytes[size_t(i) * 3], bytes[size_t(i) * 3 + 1], bytes[size_t(i) * 3 + 2]); }
    std::vector<BYTE> bytes;
    std::vector<float> floats;
};

// Declared ahead because RedToBlue below needs it before its definition.
PDFillAttr TwoColourGradient(int kind, int style, int variant, COLORREF first, COLORREF second);

// The red-to-blue ramp of count entries.
Ramp RedToBlue(int count) {
    Ramp ramp(count);
    const PDFillAttr fill = TwoColourGradient(kFillKindGradient, 1, 1, kRedGradientFills, kBlueColour);
    BuildGradientRamp(ramp.bytes.data(), ramp.floats.data(), count, &fill);
    return ramp;
}

// The two kinds keep their colours in different slots, 6 and 9 for a plain gradient but 7 and 11
// for a shaded one. Filling the wrong pair would leave the colours unset, so the kind must match
// the one the test means to draw.
PDFillAttr TwoColourGradient(int kind, int style, int variant, COLORREF first, COLORREF second) {
    PDFillAttr fill;
    fill.slots[0] = uint32_t(kind);
    fill.slots[1] = 2;
    fill.slots[2] = uint32_t(style);
    fill.slots[3] = uint32_t(variant);
    if (kind == kFillKindGradient) {
        fill.slots[6] = first;
        fill.slots[9] = second;
    } else {
        fill.slots[7] = first;
        fill.slots[11] = second;
    }
    return fill;
}

TEST(GradientRamp, TwoColoursStepInFixedPoint) {
    Ramp ramp(200);
    const PDFillAttr fill = TwoColourGradient(kFillKindGradient, 1, 1, kRedGradientFills, kBlueColour);
    ASSERT_NE(BuildGradientRamp(ramp.bytes.data(), ramp.floats.data(), 200, &fill), nullptr);
    // Steps of -326 and +326 in 8.8: the first entry is already one step along, the
    // last wraps to 0 and 254.
    EXPECT_EQ(ramp.At(0), RGB(253, 0, 1));
    EXPECT_EQ(ramp.At(1), RGB(252, 0, 2));
    EXPECT_EQ(ramp.At(199), RGB(0, 0, 254));
}

TEST(GradientRamp, OneColourRunsTowardsTheShadeOfItsDegree) {
    struct Case {
        float degree;
        COLORREF last;
    };
    // The degree bends the colour towards black below 0.5 and towards white above it. At 0.75 it
    // is halfway to white: 100 + 155 / 2 = 177.5 gives 177, 50 + 205 / 2 = 152.5 gives 152 and 200
    // + 55 / 2 = 227.5 gives 227.
    const Case cases[] = {
        {0.5f, RGB(100, 50, 200)},   // the colour itself, flat
        {0.75f, RGB(177, 152, 227)},
        {0.0f, RGB(0, 0, 0)},
        {1.0f, RGB(255, 255, 255)},
        {2.55f, RGB(255, 255, 255)},  // a stored degree past 1 stops at white
    };
    for (const Case& c : cases) {
        PDFillAttr fill;
        fill.slots[1] = 1;
        fill.slots[6] = RGB(100, 50, 200);
        fill.SetFloat(7, c.degree);
        Ramp ramp(256);
        ASSERT_NE(BuildGradientRamp(ramp.bytes.data(), ramp.floats.data(), 256, &fill), nullptr) << c.degree;
        EXPECT_EQ(ramp.At(255), c.last) << c.degree;
        // A flat ramp must hold the same colour in all 256 entries, not just in the last, so any
        // drift from a step that is not zero would be caught.
        if (c.degree == 0.5f) {
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ(ramp.At(i), c.last) << i;
        }
    }
}

TEST(GradientRamp, PresetsFollowTheirSegments) {
    Ramp ramp(100);
    ASSERT_NE(BuildPresetRamp(ramp.bytes.data(), ramp.floats.data(), 100, 0, 0, 1), nullptr);
    // Segments of 30, 59 and 11 entries.
    EXPECT_EQ(ramp.At(0), RGB(3, 0, 130));
    // Entries 29 and 30 lie on both sides of the first join, where the 30 entries of the first
    // segment end and the second begins.
    EXPECT_EQ(ramp.At(29), RGB(101, 0, 138));
    EXPECT_EQ(ramp.At(30), RGB(104, 0, 136));
    EXPECT_EQ(ramp.At(99), RGB(255, 127, 0));
    // A share above 1 rewrites the last entry with the segment's final colour.
    Ramp longer(100);
    ASSERT_NE(BuildPresetRamp(longer.bytes.data(), longer.floats.data(), 100, 0, 0, 4), nullptr);
    Ramp exact(105);
    ASSERT_NE(BuildPresetRamp(exact.bytes.data(), exact.floats.data(), 105, 0, 0, 4), nullptr);
    EXPECT_NE(longer.At(99), exact.At(99));
    EXPECT_EQ(exact.At(0), longer.At(0));
    // Shares that leave the end unreached (2 + 4 + 0 of 7 entries) repeat the last colour.
    Ramp shortRamp(7);
    // With seven entries the shares come to 2.1, 4.13 and 0.77, cut to 2, 4 and 0. Six entries are
    // written from segments and the seventh has to repeat the sixth.
    ASSERT_NE(BuildPresetRamp(shortRamp.bytes.data(), shortRamp.floats.data(), 7, 0, 0, 1), nullptr);
    EXPECT_EQ(shortRamp.At(6), shortRamp.At(5));
    EXPECT_EQ(shortRamp.At(5), RGB(255, 0, 0));
    // Presets are numbered from 1 to 24; 0, 25 and -1 are refused with null rather than clamped to
    // a neighbour.
    for (int preset = 1; preset <= 24; ++preset)
        EXPECT_NE(BuildPresetRamp(ramp.bytes.data(), ramp.floats.data(), 100, 0, 0, preset), nullptr) << preset;
    for (int preset : {0, 25, -1})
        EXPECT_EQ(BuildPresetRamp(ramp.bytes.data(), ramp.floats.data(), 100, 0, 0, preset), nullptr) << preset;
}

TEST(GradientRamp, RefusesMissingBuffersAndUnknownColourTypes) {
    Ramp ramp(4);
    const GradientColorSegment seg{0, 0, 0, 255, 255, 255, 1.0f};
    EXPECT_EQ(BuildColorRamp(nullptr, ramp.floats.data(), 4, 0, 1, &seg, 1), nullptr);
    EXPECT_EQ(BuildColorRamp(ramp.bytes.data(), nullptr, 4, 0, 1, &seg, 1), nullptr);
    EXPECT_EQ(BuildColorRamp(ramp.bytes.data(), ramp.floats.data(), 4, 0, 1, nullptr, 1), nullptr);
    PDFillAttr fill;
    // Colour type 4 is known to neither builder. Both return null even though the buffers are
    // valid, so callers must check the result before using the table.
    fill.slots[1] = 4;
    EXPECT_EQ(BuildGradientRamp(ramp.bytes.data(), ramp.floats.data(), 4, &fill), nullptr);
    EXPECT_EQ(BuildShadeRamp(ramp.bytes.data(), ramp.floats.data(), 4, &fill), nullptr);
}

TEST(GradientRamp, FloatRampRunsFromStartTowardsEnd) {
    Ramp ramp(4);
    const GradientColorSegment seg{0, 0, 0, 0, 0, 0, 1.0f};
    ASSERT_NE(BuildColorRamp(ramp.bytes.data(), ramp.floats.data(), 4, 0.2f, 0.6f, &seg, 1), nullptr);
    // The step is (0.6 - 0.2) / 4 = 0.1 and the first entry is the start itself, so the ramp stops
    // one step short of the end value. The byte ramp differs: its first entry is already one step
    // along.
    const float expected[] = {0.2f, 0.3f, 0.4f, 0.5f};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(ramp.floats[size_t(i)], expected[i]) << i;
}

TEST(GradientRamp, HugeAndBrokenSharesStayBounded) {
    Ramp ramp(8);
    // The buffer holds only 8 entries, so a share of 1e30 cannot be taken at its word. The NaN and
    // negative shares that follow must not disturb the first entry either.
    const GradientColorSegment segs[] = {
        {10, 20, 30, 100, 100, 100, 1e30f},           // rewrites the last entry only
        {1, 2, 3, 4, 5, 6, std::numeric_limits<float>::quiet_NaN()},
        {1, 2, 3, 4, 5, 6, -1.0f},
    };
    ASSERT_NE(BuildColorRamp(ramp.bytes.data(), ramp.floats.data(), 8, 0, 1, segs, 3), nullptr);
    EXPECT_EQ(ramp.At(0), RGB(10, 20, 30));
}

TEST(GradientBands, HorizontalRedToBlueDrawsBandsAndAClosingLine) {
    const Ramp ramp = RedToBlue(200);
    const auto strokes = RecordStrokes([&](HDC dc) {
        return DrawGradientHorizontal(dc, nullptr, 10, 20, 200, 100, 0, 110, 70, 1, ramp.bytes.data(), nullptr, 200);
    });
    // The frame is 100 rows high and gets one band per row plus the closing line, hence 101
    // strokes. With 200 entries for 100 bands each band moves two entries on: band 50 uses entry
    // 100 at y = 70.
    ASSERT_EQ(strokes.size(), 101u);
    for (int k = 0; k < 100; ++k) {
        const Stroke& band = strokes[size_t(k)];
        ASSERT_EQ(band.width, 3) << k;
        ASSERT_EQ(band.colour, ramp.At(2 * k)) << k;
        ASSERT_EQ(band.points, (std::vector<POINT>{{10, 20 + k}, {210, 20 + k}})) << k;
    }
    EXPECT_EQ(strokes[0].colour, RGB(253, 0, 1));
    // The closing line takes the last entry, 199, which the bands never reach because they stop at
    // 198. It lies at y = 120, the frame's bottom edge, and is two wide instead of three.
    const Stroke& closing = strokes.back();
    EXPECT_EQ(closing.width, 2);
    EXPECT_EQ(closing.colour, RGB(0, 0, 254));
    EXPECT_EQ(closing.points, (std::vector<POINT>{{10, 120}, {210, 120}}));
}

TEST(GradientBands, FlippedFrameSweepsFromTheOtherEnd) {
    const Ramp ramp = RedToBlue(200);
    const auto strokes = RecordStrokes([&](HDC dc) {
        return DrawGradientHorizontal(dc, nullptr, 10, 120, 200, -100, 0, 110, 70, 1, ramp.bytes.data(), nullptr,
                                      200);
    });
    ASSERT_EQ(strokes.size(), 101u);
    // A height of -100 from y = 120 covers the same rows as 100 from y = 20. Strokes still run
    // from the top down, so the colours come in reverse: the last entry first and entry 0 last.
    EXPECT_EQ(strokes[0].colour, RGB(0, 0, 254));
    EXPECT_EQ(strokes[0].points[0].y, 20);
    EXPECT_EQ(strokes.back().colour, RGB(253, 0, 1));
}

TEST(GradientBands, FromCornerShrinksIntoTheCornerOfItsVariant) {
    const Ramp ramp = RedToBlue(100);
    struct Case {
        int x, width;
        POINT corner;
    };
    // Variant 2 goes to the top-right corner; mirrored, to the top-left one.
    for (const Case& c : {Case{0, 100, {100, 0}}, Case{100, -100, {0, 0}}}) {
        const auto strokes = RecordStrokes([&](HDC dc) {
            return DrawGradientFromCorner(dc, nullptr, c.x, 0, c.width, 50, 0, 50, 25, 2, ramp.bytes.data(), nullptr,
                                          100);
        });
        ASSERT_EQ(strokes.size(), 50u);
        // The first stroke is the whole frame as a closed outline, with its first point repeated
        // at the end, in the last colour of the ramp. Later frames shrink towards the corner, and
        // the final one must lie within two units of it.
        EXPECT_EQ(strokes[0].points, (std::vector<POINT>{{0, 0}, {100, 0}, {100, 50}, {0, 50}, {0, 0}}));
        EXPECT_EQ(strokes[0].colour, ramp.At(99));
        for (const POINT& p : strokes.back().points) {
            EXPECT_LE(std::abs(p.x - c.corner.x), 2) << c.x;
            EXPECT_LE(std::abs(p.y - c.corner.y), 2) << c.x;
        }
    }
}

TEST(GradientBands, CentreFramesShrinkToTheCentreAndPathRingsFollowThePoints) {
    const Ramp ramp = RedToBlue(100);
    const auto frames = RecordStrokes([&](HDC dc) {
        return DrawGradientFromCenter(dc, nullptr, 0, 0, 100, 60, 0, 50, 30, 1, ramp.bytes.data(), nullptr, 100);
    });
    ASSERT_EQ(frames.size(), 26u);  // frames 0 to 25
    EXPECT_EQ(frames[0].colour, ramp.At(99));
    // The ramp is walked backwards from entry 99, and the last frame takes entry 3. Staying inside
    // the table matters because the index counts down.
    EXPECT_EQ(frames.back().colour, ramp.At(99 - 96));
    for (const POINT& p : frames.back().points) {
        EXPECT_LE(std::abs(p.x - 50), 2);
        EXPECT_LE(std::abs(p.y - 30), 2);
    }
    const POINT triangle[3] = {{0, 60}, {50, 0}, {100, 60}};
    const auto rings = RecordStrokes([&](HDC dc) {
        return DrawGradientFromPath(dc, nullptr, 0, 0, 100, 60, 0, 50, 40, 2, ramp.bytes.data(), nullptr, 100,
                                    triangle, 3);
    });
    ASSERT_EQ(rings.size(), 26u);
    // The ring joins the three given points and closes on the first one. Variant 2 starts with
    // entry 0, and the last ring has shrunk onto (50, 40), the centre passed in rather than the
    // middle of the frame.
    EXPECT_EQ(rings[0].points, (std::vector<POINT>{{0, 60}, {50, 0}, {100, 60}, {0, 60}}));
    EXPECT_EQ(rings[0].colour, ramp.At(0));
    EXPECT_EQ(rings.back().points[0], (POINT{50, 40}));
}

TEST(GradientBands, DriversRefuseUnknownVariantsAndMissingInput) {
    Ramp ramp(10);
    HDC dc = CreateCompatibleDC(nullptr);
    const BYTE* r = ramp.bytes.data();
    EXPECT_EQ(DrawGradientHorizontal(dc, nullptr, 0, 0, 10, 10, 0, 5, 5, 5, r, nullptr, 10), 0);
    EXPECT_EQ(DrawGradientHorizontal(dc, nullptr, 0, 0, 10, 10, 0, 5, 5, 1, nullptr, nullptr, 10), 0);
    EXPECT_EQ(DrawGradientFromCenter(dc, nullptr, 0, 0, 10, 10, 0, 5, 5, 3, r, nullptr, 10), 0);
    EXPECT_EQ(DrawGradientFromCorner(dc, nullptr, 0, 0, 10, 10, 0, 5, 5, 0, r, nullptr, 10), 0);
    // A path gradient has nothing to shrink without points, so null points with a count of 0 are
    // refused like an unknown variant.
    EXPECT_EQ(DrawGradientFromPath(dc, nullptr, 0, 0, 10, 10, 0, 5, 5, 1, r, nullptr, 10, nullptr, 0), 0);
    DeleteDC(dc);
}

// The recorded strokes of a painter drawn again with their pens, one by one.
void DrawStrokesAgain(HDC dc, HRGN clip, const std::vector<Stroke>& strokes) {
    // SelectClipRgn works on a copy of the region, so the caller keeps and later deletes its own.
    // A null clip removes any clipping, which is also how the context is left at the end.
    SelectClipRgn(dc, clip);
    for (const Stroke& s : strokes) {
        HPEN pen = CreatePen(PS_SOLID, s.width, s.colour);
        HGDIOBJ old = SelectObject(dc, pen);
        Polyline(dc, s.points.data(), int(s.points.size()));
        // The old pen is selected back before the delete, because a pen must not be deleted while
        // a context still uses it. This repeats for each stroke, as width and colour can change
        // from one to the next.
        SelectObject(dc, old);
        DeleteObject(pen);
    }
    SelectClipRgn(dc, nullptr);
}

using GradientDriver = int (*)(HDC, HRGN, int, int, int, int, float, int, int, int, const BYTE*, const float*, int);

// A white 32-bit device bitmap (no bits of its own to reach) behind a memory context.
class DeviceBitmapSurface {
public:
    DeviceBitmapSurface(int width, int height) : canvas_(width, height, 32, MemoryCanvas::Kind::DeviceBitmap) {
        canvas_.Clear();
    }
    HDC Handle() const { return canvas_.Dc(); }
    std::vector<DWORD> Pixels() const {
        const int width = canvas_.Width(), height = canvas_.Height();
        std::vector<DWORD> out(size_t(width) * size_t(height));
        BITMAPINFO info{};
        // The negative height asks for rows from the top down, so pixel (x, y) is found at y *
        // width + x, the order the comparisons count in.
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        // Read apart from the context, as a bitmap selected into one may not be read.
        SelectObject(Handle(), canvas_.Original());
        GetDIBits(Handle(), canvas_.Bitmap(), 0, UINT(height), out.data(), &info, DIB_RGB_COLORS);
        // The bitmap goes back into the context after the read, so the surface can still be drawn
        // on. The fourth byte is masked off next, since only colours are compared for device
        // bitmaps.
        SelectObject(Handle(), canvas_.Bitmap());
        for (DWORD& p : out)
            p &= 0xFFFFFF;
        return out;
    }

private:
    MemoryCanvas canvas_;
};

// Bands and frames that lie on rows and columns are filled as blocks on a memory context
// (written in place into a DIB section, through brushes into a device bitmap); the pixels
// are those of the lines they stand for, drawn one after another.
TEST(GradientBlocks, PaintTheSamePixelsAsTheirLines) {
    // Describes one driver call. The count is how many ramp entries the driver may use, and the
    // origin is the window origin set on the targets, so x and y are logical and can lie far
    // outside the 80 x 60 picture.
    struct Case {
        const char* what;
        GradientDriver draw;
        int x, y, width, height, variant, count;
        float angle;
        bool clipped;
        POINT origin;
    };
    const Case cases[] = {
        {"rows", DrawGradientHorizontal, 6, 5, 61, 37, 1, 61, 0, false, {0, 0}},
        {"rows, steps above a pixel", DrawGradientHorizontal, 6, 5, 30, 45, 2, 45, 0, false, {0, 0}},
        {"rows, short ramp", DrawGradientHorizontal, 6, 5, 40, 45, 1, 9, 0, false, {0, 0}},
        {"rows from both edges", DrawGradientHorizontal, 3, 2, 70, 41, 3, 70, 0, true, {0, 0}},
        {"rows to both edges", DrawGradientHorizontal, 3, 2, 70, 40, 4, 70, 0, false, {0, 0}},
        {"rows flipped", DrawGradientHorizontal, 60, 50, -50, -33, 1, 50, 0, false, {0, 0}},
        {"rows past the edges", DrawGradientHorizontal, -9, -7, 100, 80, 1, 100, 0, false, {0, 0}},
        {"rows, moved origin", DrawGradientHorizontal, 26, 17, 50, 33, 1, 50, 0, false, {20, 12}},
        {"rows one high", DrawGradientHorizontal, 6, 30, 50, 1, 1, 50, 0, false, {0, 0}},
        {"columns", DrawGradientVertical, 6, 5, 55, 47, 1, 55, 0, false, {0, 0}},
        {"columns clipped", DrawGradientVertical, 6, 5, 55, 47, 2, 55, 0, true, {0, 0}},
        {"columns from both edges", DrawGradientVertical, 4, 4, 65, 43, 3, 65, 0, false, {0, 0}},
        {"columns one wide", DrawGradientVertical, 30, 4, 1, 43, 1, 43, 0, false, {0, 0}},
        // An even ramp: the closing line's colour differs from the last band's under it.
        {"columns, even ramp", DrawGradientVertical, 6, 5, 55, 47, 1, 56, 0, false, {0, 0}},
        {"columns, even ramp, clipped", DrawGradientVertical, 6, 5, 55, 47, 2, 56, 0, true, {0, 0}},
        {"rows, even ramp", DrawGradientHorizontal, 6, 5, 61, 37, 1, 62, 0, false, {0, 0}},
        // Far from the context's origin the closing line is drawn as a line.
        {"rows, far origin", DrawGradientHorizontal, (1 << 21) + 6, 5, 61, 37, 2, 62, 0, false, {1 << 21, 0}},
        {"columns, far origin", DrawGradientVertical, 6, (1 << 21) + 5, 55, 47, 1, 56, 0, true, {0, 1 << 21}},
        {"corner frames", DrawGradientFromCorner, 5, 6, 62, 41, 1, 62, 0, false, {0, 0}},
        {"corner frames, other corner", DrawGradientFromCorner, 5, 6, 41, 62, 4, 62, 0, true, {0, 0}},
        {"corner frames past the edges", DrawGradientFromCorner, -10, -6, 95, 70, 2, 95, 0, false, {0, 0}},
        {"centre frames", DrawGradientFromCenter, 4, 3, 67, 49, 1, 67, 0, false, {0, 0}},
        {"centre frames, moved origin", DrawGradientFromCenter, 14, 13, 48, 27, 2, 48, 0, true, {10, 10}},
        {"centre frames, thin", DrawGradientFromCenter, 4, 30, 67, 2, 1, 67, 0, false, {0, 0}},
        // Turned and slanted bands stay lines.
        {"turned rows", DrawGradientHorizontal, 10, 10, 50, 40, 1, 50, 0.5f, false, {0, 0}},
        {"slanted rows", DrawGradientDiagonalUp, 10, 10, 50, 40, 1, 50, 0, false, {0, 0}},
    };
    // One ramp serves all cases: each driver is told only its own count, none above 200, and so
    // reads the front part of the table.
    const Ramp ramp = RedToBlue(200);
    for (const Case& c : cases) {
        const int centreX = c.x + c.width / 2, centreY = c.y + c.height / 2;
        // A clip region is given in device units and does not move with the window origin, so the
        // same ellipse fits every case.
        HRGN clip = c.clipped ? CreateEllipticRgn(8, 6, 64, 52) : nullptr;
        // The strokes are recorded without a clip. The clip is applied when they are drawn again,
        // just as it is passed to the block painters, so both sides are cut by the same region.
        const auto strokes = RecordStrokes([&](HDC dc) {
            return c.draw(dc, nullptr, c.x, c.y, c.width, c.height, c.angle, centreX, centreY, c.variant,
                          ramp.bytes.data(), nullptr, c.count);
        });
        DrawingSurface lines(80, 60), blocks(80, 60);
        DeviceBitmapSurface deviceBlocks(80, 60);
        // All three contexts get the origin before anything is drawn. With an origin of (20, 12),
        // a frame at (26, 17) lands on device pixel (6, 5), where the unmoved cases start.
        SetWindowOrgEx(lines.Handle(), c.origin.x, c.origin.y, nullptr);
        SetWindowOrgEx(blocks.Handle(), c.origin.x, c.origin.y, nullptr);
        SetWindowOrgEx(deviceBlocks.Handle(), c.origin.x, c.origin.y, nullptr);
        DrawStrokesAgain(lines.Handle(), clip, strokes);
        // The same call goes to a DIB section and to a device bitmap, because the driver reaches
        // their pixels in different ways. Both must return 1 and match the replayed lines exactly.
        for (HDC target : {blocks.Handle(), deviceBlocks.Handle()})
            ASSERT_EQ(c.draw(target, clip, c.x, c.y, c.width, c.height, c.angle, centreX, centreY, c.variant,
                             ramp.bytes.data(), nullptr, c.count),
                      1)
                << c.what;
        const std::vector<DWORD> expected = lines.Pixels(), got = blocks.Pixels(), gotDevice = deviceBlocks.Pixels();
        for (size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(got[i], expected[i]) << c.what << " at " << i % 80 << "," << i / 80;
            ASSERT_EQ(gotDevice[i], expected[i]) << c.what << ", device bitmap, at " << i % 80 << "," << i / 80;
        }
        if (clip)
            DeleteObject(clip);
    }
}

// Gives each test a fresh 220 x 140 surface, a shortcut to fill a frame through the engine, and a
// check for a picture still wholly white.
class GradientSurface : public ::testing::Test {
protected:
    GradientSurface() : surface(220, 140) {}
    // Fills the frame's rectangle (as its region) through the fill engine.
    int Fill(const PDFillAttr& fill, int x, int y, int width, int height, const POINT* points = nullptr,
             int count = 0) {
        // The region needs an upright rectangle while the engine gets the signed size, which tells
        // it about mirroring. A frame at y = 120 with height -100 gives a region from 20 to 120
        // and a centre at y = 70 either way.
        const int left = width < 0 ? x + width : x, top = height < 0 ? y + height : y;
        HRGN region = CreateRectRgn(left, top, left + std::abs(width), top + std::abs(height));
        const int result = FillRegion(surface.Handle(), region, x, y, width, height, 0, left + std::abs(width) / 2,
                                      top + std::abs(height) / 2, &fill, points, count, 0, 0);
        DeleteObject(region);
        return result;
    }
    bool Untouched() const {
        for (DWORD p : surface.Pixels())
            if (p != kWhite)
                return false;
        return true;
    }
    DrawingSurface surface;
};

TEST_F(GradientSurface, RedToBlueCoversTheFrameFromTopToBottom) {
    const PDFillAttr fill = TwoColourGradient(kFillKindGradient, 1, 1, kRedGradientFills, kBlueColour);
    ASSERT_EQ(Fill(fill, 10, 20, 200, 100), 1);
    // Bands three rows wide one row apart: each row shows the band below it (entry 2 at
    // the top, entry 198 above the bottom row); the closing line takes the bottom row.
    EXPECT_EQ(surface.At(100, 20), 0xFB0003u);
    EXPECT_EQ(surface.At(10, 70), surface.At(209, 70));
    EXPECT_EQ(surface.At(100, 118), 0x0100FDu);
    EXPECT_EQ(surface.At(100, 119), 0x0000FEu);
    // Red may only stay or fall on the way down, and green must be zero throughout. A row left
    // white or painted out of order would break one of these.
    DWORD previousRed = 0xFF;
    for (int y = 20; y < 120; ++y) {
        const DWORD red = surface.At(100, y) >> 16;
        ASSERT_LE(red, previousRed) << y;
        ASSERT_EQ((surface.At(100, y) >> 8) & 0xFF, 0u) << y;
        previousRed = red;
    }
    // The four pixels just outside the frame must stay white, because bands three rows wide and
    // the closing line reach past the frame and only the clip holds them back.
    EXPECT_EQ(surface.At(100, 19), kWhite);
    EXPECT_EQ(surface.At(100, 120), kWhite);
    EXPECT_EQ(surface.At(9, 70), kWhite);
    EXPECT_EQ(surface.At(210, 70), kWhite);
}

TEST_F(GradientSurface, MirroredAndMiddleVariantsPlaceTheColours) {
    // Given with a negative height, variant 1 paints blue at the top.
    PDFillAttr fill = TwoColourGradient(kFillKindGradient, 1, 1, kRedGradientFills, kBlueColour);
    ASSERT_EQ(Fill(fill, 10, 120, 200, -100), 1);
    EXPECT_GE(surface.At(100, 20) & 0xFF, 0xF0u);
    EXPECT_GE(surface.At(100, 119) >> 16, 0xF0u);
    // Variant 3: the first colour at both edges, the second along the middle.
    surface.Clear();
    // Only the variant changes; the kind, style and both colours stay. The frame is passed upright
    // this time, so the mirroring of the first fill plays no part.
    fill.slots[3] = 3;
    ASSERT_EQ(Fill(fill, 10, 20, 200, 100), 1);
    EXPECT_GE(surface.At(100, 20) >> 16, 0xF0u);
    EXPECT_GE(surface.At(100, 119) >> 16, 0xF0u);
    EXPECT_GE(surface.At(100, 70) & 0xFF, 0xF0u);
}

TEST_F(GradientSurface, EveryStyleCoversItsFrame) {
    // The points matter to style 9, which draws rings around them. The region is still the whole
    // rectangle, so the corners outside the diamond have to be painted too.
    const POINT diamond[4] = {{50, 20}, {90, 45}, {50, 70}, {10, 45}};
    for (int style : {1, 2, 3, 4, 5, 6, 7, 9}) {
        for (int variant = 1; variant <= 4; ++variant) {
            // Styles 6, 7 and 9 have two variants only; asking for a third is a refusal, which
            // another test covers.
            if ((style >= 6) && variant > 2)
                continue;
            surface.Clear();
            const PDFillAttr fill = TwoColourGradient(kFillKindGradient, style, variant, kRedGradientFills, kBlueColour);
            ASSERT_EQ(Fill(fill, 10, 20, 80, 50, diamond, 4), 1) << style << "/" << variant;
            // Every pixel of the frame is a colour of the ramp: no green, nothing left white.
            for (int y = 20; y < 70; ++y)
                for (int x = 10; x < 90; ++x)
                    ASSERT_EQ((surface.At(x, y) >> 8) & 0xFF, 0u) << style << "/" << variant << " " << x << "," << y;
        }
    }
}

TEST_F(GradientSurface, TurnedFigureIsCoveredAndKeepsItsSweep) {
    // A square turned by a quarter: the bands turn with it, so the first colour lies
    // along the figure's right side instead of its top.
    for (int style : {1, 5, 7}) {
        surface.Clear();
        const PDFillAttr fill = TwoColourGradient(kFillKindGradient, style, 1, kRedGradientFills, kBlueColour);
        POINT square[4] = {{60, 30}, {60, 110}, {140, 110}, {140, 30}};
        // FillPointList receives points that are already turned, together with the unturned frame
        // and the angle in radians. The loops stay two pixels inside the outline, so edge rounding
        // cannot fail the test.
        ASSERT_EQ(FillPointList(surface.Handle(), square, 4, 60, 30, 80, 80, &fill, 1.5707964f, nullptr, 0, 0), 1)
            << style;
        for (int y = 32; y < 108; ++y)
            for (int x = 62; x < 138; ++x)
                ASSERT_EQ((surface.At(x, y) >> 8) & 0xFF, 0u) << style << " " << x << "," << y;
        EXPECT_EQ(surface.At(58, 70), kWhite);
    }
    surface.Clear();
    const PDFillAttr across = TwoColourGradient(kFillKindGradient, 1, 1, kRedGradientFills, kBlueColour);
    POINT square[4] = {{60, 30}, {60, 110}, {140, 110}, {140, 30}};
    ASSERT_EQ(FillPointList(surface.Handle(), square, 4, 60, 30, 80, 80, &across, 1.5707964f, nullptr, 0, 0), 1);
    // The first colour, at the top of an unturned frame, must now be on the right and the second
    // on the left. The limits leave room for the bands nearest to each side.
    EXPECT_GE(surface.At(137, 70) >> 16, 0xE0u);
    EXPECT_LE(surface.At(137, 70) & 0xFF, 0x20u);
    EXPECT_GE(surface.At(62, 70) & 0xFF, 0xE0u);
    EXPECT_LE(surface.At(62, 70) >> 16, 0x20u);
}

TEST_F(GradientSurface, RefusedFillsLeaveTheTargetAlone) {
    struct Case {
        const char* what;
        int style, variant, width, height;
        bool points;
    };
    const Case cases[] = {
        {"style 8", 8, 1, 100, 50, false},
        {"unknown style", 30, 1, 100, 50, false},
        {"path without points", 9, 1, 100, 50, false},
        {"centre variant 3", 6, 3, 100, 50, false},
        {"title variant 4", 7, 4, 100, 50, false},
        {"path variant 3", 9, 3, 100, 50, true},
        {"empty frame", 1, 1, 0, 0, false},
        {"oversized frame", 1, 1, 1 << 20, 50, false},
    };
    const POINT square[4] = {{10, 10}, {110, 10}, {110, 60}, {10, 60}};
    for (const Case& c : cases) {
        surface.Clear();
        const PDFillAttr fill = TwoColourGradient(kFillKindGradient, c.style, c.variant, kRedGradientFills, kBlueColour);
        // Points are passed only where the case asks for them. Path variant 3 does get them, so
        // its refusal comes from the variant and not from a missing outline.
        EXPECT_EQ(Fill(fill, 10, 10, c.width, c.height, c.points ? square : nullptr, c.points ? 4 : 0), 0) << c.what;
        EXPECT_TRUE(Untouched()) << c.what;
    }
    EXPECT_EQ(FillGradient(surface.Handle(), nullptr, 0, 0, 10, 10, 0, 5, 5, nullptr, nullptr, 0), 0);
}

TEST(GradientTarget, NeedsABitmapBehindTheContext) {
    // The recorder accepts strokes but has no bitmap selected, unlike the memory surfaces above.
    // FillGradient must return 0 before drawing, so the stroke list stays empty.
    StrokeRecorder recorder;
    const PDFillAttr fill = TwoColourGradient(kFillKindGradient, 1, 1, kRedGradientFills, kBlueColour);
    EXPECT_EQ(FillGradient(recorder.Dc(), nullptr, 0, 0, 10, 10, 0, 5, 5, &fill, nullptr, 0), 0);
    EXPECT_TRUE(recorder.Strokes().empty());
}

TEST_F(GradientSurface, TransparentGradientIsOpaqueBelowOnePercentAndBlendedAbove) {
    PDFillAttr fill = TwoColourGradient(kFillKindShadedGradient, 1, 1, RGB(0, 0, 0), RGB(0, 0, 0));
    // Slot 12 holds the transparency. At 0.005 the fill comes out plain black, while at 0.5 black
    // over white gives 127.5, with 1.5 allowed either way for rounding.
    fill.SetFloat(12, 0.005f);
    ASSERT_EQ(Fill(fill, 10, 20, 200, 100), 1);
    EXPECT_EQ(surface.At(100, 70), 0x000000u);
    surface.Clear();
    fill.SetFloat(12, 0.5f);
    ASSERT_EQ(Fill(fill, 10, 20, 200, 100), 1);
    const DWORD half = surface.At(100, 70);
    EXPECT_NEAR(double(half & 0xFF), 127.5, 1.5);
    // Black over white must stay grey, so red equals blue; a blend that treated the channels
    // differently would show here.
    EXPECT_EQ(half >> 16, half & 0xFF);
    EXPECT_EQ(surface.At(9, 70), kWhite);
    EXPECT_EQ(surface.At(100, 19), kWhite);
    // A style that draws nothing blends nothing either.
    surface.Clear();
    // Style 6 has no variant 3, so the gradient itself fails. The blend must not go ahead then, or
    // it would mix whatever the intermediate picture holds into the target.
    fill.slots[2] = 6;
    fill.slots[3] = 3;
    EXPECT_EQ(Fill(fill, 10, 20, 200, 100), 0);
    EXPECT_TRUE(Untouched());
    // Styles that are neither gradients nor shadings.
    fill.slots[2] = 8;
    EXPECT_EQ(Fill(fill, 10, 20, 200, 100), 0);
    fill.slots[2] = 23;
    EXPECT_EQ(Fill(fill, 10, 20, 200, 100), 0);
    EXPECT_TRUE(Untouched());
}

TEST_F(GradientSurface, TransparentGradientOverAFrameLeavingTheTargetIsCut) {
    PDFillAttr fill = TwoColourGradient(kFillKindShadedGradient, 2, 1, RGB(0, 0, 0), RGB(0, 0, 0));
    fill.SetFloat(12, 0.5f);
    // The frame spans columns 150 to 350 and rows -40 to 60, but the surface ends at column 220
    // and starts at row 0. Only the overlap is blended: (200, 10) turns grey while (149, 10) stays
    // white.
    ASSERT_EQ(Fill(fill, 150, -40, 200, 100), 1);
    EXPECT_NEAR(double(surface.At(200, 10) & 0xFF), 127.5, 1.5);
    EXPECT_EQ(surface.At(149, 10), kWhite);
}

}  // namespace

namespace {

// Stored fill records of the line-drawn kinds paint as the descriptions written by hand.
TEST_F(GradientSurface, StoredRecordsPaintLikeTheirDescriptions) {
    // Pairs the non-zero bytes of a stored record, as offset and value, with the description they
    // should unpack to.
    struct Case {
        const char* what;
        std::vector<std::pair<size_t, BYTE>> bytes;
        PDFillAttr expected;
    };
    auto hatch = [] {
        PDFillAttr f;
        f.slots = {uint32_t(kFillKindHatch), 2, RGB(10, 20, 30), RGB(200, 210, 220), 1, 2, 300};
        return f;
    };
    PDFillAttr shading = TwoColourGradient(kFillKindShadedGradient, 19, 1, RGB(255, 0, 0), RGB(0, 0, 255));
    shading.slots[14] = 30;
    shading.slots[15] = 70;
    shading.slots[17] = 10;
    shading.SetFloat(12, 0.0f);
    PDFillAttr transparent = TwoColourGradient(kFillKindShadedGradient, 2, 2, RGB(255, 0, 0), RGB(0, 0, 255));
    transparent.SetFloat(12, 0.4f);
    // Values wider than a byte are stored low byte first: 0x2C and 1 at offsets 20 and 21 make 44
    // + 256 = 300, the last hatch slot. Transparency is stored in percent, so 40 at offset 14
    // stands for 0.4.
    const Case cases[] = {
        {"gradient",
         {{0, 3}, {4, 2}, {5, 3}, {6, 1}, {7, 255}, {12, 255}},
         TwoColourGradient(kFillKindGradient, 3, 1, kRedGradientFills, kBlueColour)},
        {"hatch",
         {{0, 7}, {4, 2}, {5, 10}, {6, 20}, {7, 30}, {8, 200}, {9, 210}, {10, 220}, {11, 1}, {16, 2}, {20, 0x2C},
          {21, 1}},
         hatch()},
        {"shading",
         {{0, 9}, {4, 2}, {5, 19}, {6, 1}, {8, 255}, {13, 255}, {20, 30}, {24, 70}, {32, 10}},
         shading},
        {"transparent gradient",
         {{0, 9}, {4, 2}, {5, 2}, {6, 2}, {8, 255}, {13, 255}, {14, 40}},
         transparent},
    };
    for (const Case& c : cases) {
        // The record starts as all zeros, so each case has to list only the bytes that differ, and
        // the fields it leaves out must unpack to what its description holds.
        BYTE record[kPDFillRecordSize] = {};
        for (const auto& [at, value] : c.bytes)
            record[at] = value;
        PDFillAttr stored;
        BuildFillAttrFromRecord(&stored, record, sizeof record);
        surface.Clear();
        ASSERT_EQ(Fill(c.expected, 10, 20, 200, 100), 1) << c.what;
        const std::vector<DWORD> byHand = surface.Pixels();
        surface.Clear();
        ASSERT_EQ(Fill(stored, 10, 20, 200, 100), 1) << c.what;
        EXPECT_EQ(surface.Pixels(), byHand) << c.what;
        // Two blank pictures would also be equal, so the test makes sure that something was
        // painted.
        EXPECT_FALSE(Untouched()) << c.what;
    }
}

}  // namespace

namespace {

// A 90 x 70 picture of varied pixels, fourth bytes set, as a 32-bit DIB section (reached in
// place) or a device bitmap (through copies).
class TranslucentTarget {
public:
    static constexpr int kWidth = 90, kHeight = 70;
    explicit TranslucentTarget(bool section) {
        dc_ = CreateCompatibleDC(nullptr);
        BITMAPINFO info = Info();
        // Only the DIB section sets bits_. The pointer then decides everywhere else whether pixels
        // are reached directly or through GetDIBits and SetDIBits.
        bitmap_ = section ? CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0)
                          : CreateBitmap(kWidth, kHeight, 1, 32, nullptr);
        std::vector<DWORD> start(size_t(kWidth) * kHeight);
        for (size_t i = 0; i < start.size(); ++i)
            start[i] = Initial(int(i % kWidth), int(i / kWidth));
        if (bits_)
            std::copy(start.begin(), start.end(), bits_);
        else
            SetDIBits(dc_, bitmap_, 0, kHeight, start.data(), &info, DIB_RGB_COLORS);
        // Selection comes last, because SetDIBits must not be used on a bitmap that is selected
        // into a context.
        old_ = SelectObject(dc_, bitmap_);
    }
    ~TranslucentTarget() {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    // Copying is ruled out because two objects would delete the same bitmap and context.
    TranslucentTarget(const TranslucentTarget&) = delete;
    TranslucentTarget& operator=(const TranslucentTarget&) = delete;
    // Computes the starting pixel from its place, so tests can ask for the old value without
    // keeping a copy. The fourth byte is 0x5A, which makes it visible when a blend clears it.
    // Pixel (1, 0) is 0x5A1D0711, from 29, 7 and 17.
    static DWORD Initial(int x, int y) {
        return 0x5A000000u | DWORD((x * 29 + y * 3) & 0xFF) << 16 | DWORD((x * 7 + y * 41) & 0xFF) << 8 |
               DWORD((x * y + 17) & 0xFF);
    }
    HDC Handle() const { return dc_; }
    // The pixels, fourth bytes included where the picture is reached in place.
    std::vector<DWORD> Pixels() const {
        // GDI may hold back drawing calls in a batch. Without the flush, the direct read of the
        // section's memory could miss the latest ones.
        GdiFlush();
        if (bits_)
            return std::vector<DWORD>(bits_, bits_ + size_t(kWidth) * kHeight);
        std::vector<DWORD> out(size_t(kWidth) * kHeight);
        BITMAPINFO info = Info();
        // The bitmap is taken out of the context for GetDIBits and put back afterwards, so the
        // target can go on being used.
        SelectObject(dc_, old_);
        GetDIBits(dc_, bitmap_, 0, kHeight, out.data(), &info, DIB_RGB_COLORS);
        SelectObject(dc_, bitmap_);
        return out;
    }

private:
    static BITMAPINFO Info() {
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), kWidth, -kHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        return info;
    }
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    DWORD* bits_ = nullptr;
};

// A translucent gradient blends the same colours onto a DIB section, in place, as onto a
// device bitmap through copies; in place, the fourth byte of each blended pixel is cleared
// and every other pixel is left whole.
TEST(GradientTranslucent, InPlaceBlendMatchesTheBlendThroughCopies) {
    struct Case {
        const char* what;
        int style, variant, x, y, width, height;
        float transparency;
        bool clipped;
    };
    const Case cases[] = {
        {"rows", 1, 1, 5, 6, 70, 50, 0.3f, false},
        {"columns, clipped", 2, 1, 4, 3, 80, 60, 0.75f, true},
        {"centre, leaving the picture", 7, 1, -20, 30, 80, 60, 0.5f, true},
        {"corner, fully see-through", 5, 2, 10, -10, 60, 50, 1.0f, false},
    };
    for (const Case& c : cases) {
        PDFillAttr fill = TwoColourGradient(kFillKindShadedGradient, c.style, c.variant, RGB(250, 20, 90),
                                            RGB(10, 200, 160));
        fill.SetFloat(12, c.transparency);
        // Both targets begin with the same picture and get the same fill; only the way the engine
        // reaches their pixels differs.
        TranslucentTarget inPlace(true), copied(false);
        for (TranslucentTarget* t : {&inPlace, &copied}) {
            // The plain region is cut at the picture's left and top edges but not at the right and
            // bottom, where it may run past. The frame passed to FillRegion keeps its full,
            // possibly negative position.
            HRGN region = c.clipped ? CreateEllipticRgn(2, 4, 85, 66)
                                    : CreateRectRgn(std::max(c.x, 0), std::max(c.y, 0), c.x + c.width, c.y + c.height);
            EXPECT_EQ(FillRegion(t->Handle(), region, c.x, c.y, c.width, c.height, 0, c.x + c.width / 2,
                                 c.y + c.height / 2, &fill, nullptr, 0, 0, 0),
                      1)
                << c.what;
            DeleteObject(region);
        }
        const std::vector<DWORD> got = inPlace.Pixels(), want = copied.Pixels();
        int changed = 0, wrong = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            const DWORD before = TranslucentTarget::Initial(int(i % TranslucentTarget::kWidth),
                                                            int(i / TranslucentTarget::kWidth));
            // A pixel counts as touched when its colour changed on the device bitmap, so the copy
            // route decides what the in-place route has to match.
            const bool touched = (want[i] & 0xFFFFFF) != (before & 0xFFFFFF);
            changed += touched;
            const DWORD fourth = got[i] >> 24;
            // A pixel is wrong if the colours differ, if it was touched but kept its fourth byte,
            // or if it kept its colour while its fourth byte became another non-zero value. A
            // blend that happens to give the old colour with a cleared fourth byte is allowed.
            wrong += (got[i] & 0xFFFFFF) != (want[i] & 0xFFFFFF) || (touched && fourth != 0) ||
                     (!touched && got[i] != before && fourth != 0);
            if (wrong == 1 && (got[i] & 0xFFFFFF) != (want[i] & 0xFFFFFF))
                ADD_FAILURE() << c.what << " at " << i % TranslucentTarget::kWidth << ","
                              << i / TranslucentTarget::kWidth << ": " << std::hex << got[i] << " not " << want[i];
        }
        EXPECT_EQ(wrong, 0) << c.what;
        // At full transparency the gradient must leave all colours as they were. Below that, more
        // than 1000 of the 6300 pixels must change, so a fill that did nothing cannot pass.
        if (c.transparency < 1.0f)
            EXPECT_GT(changed, 1000) << c.what;
        else
            EXPECT_EQ(changed, 0) << c.what;
    }
}

}  // namespace

namespace {

// A gradient painted straight into a DIB section gives, pixel for pixel and fourth byte
// for fourth byte, what painting a black copy of the part and copying it back gives: the
// copy route is the one taken by a device bitmap and by a context drawing with another mix.
TEST(GradientInPlace, PaintsWhatTheCopyRouteShows) {
    // Describes one fill and the region that limits it. The origin shifts the logical frame, while
    // the region is built in device units.
    struct Case {
        const char* what;
        int style, variant, x, y, width, height;
        float angle;
        int region;  // 0 none, 1 the frame, 2 the picture with two holes, 3 an ellipse past the frame
        POINT origin;
    };
    const Case cases[] = {
        {"rows", 1, 1, 5, 6, 70, 50, 0, 1, {0, 0}},
        {"rows, no region", 1, 2, 5, 6, 70, 50, 0, 0, {0, 0}},
        {"rows in a region with holes", 1, 3, 5, 6, 70, 50, 0, 2, {0, 0}},
        {"rows past the frame", 1, 4, 12, 9, 50, 40, 0, 3, {0, 0}},
        {"rows leaving the picture", 1, 1, -30, 40, 100, 50, 0, 2, {0, 0}},
        {"rows off the picture", 1, 1, 200, 10, 50, 40, 0, 2, {0, 0}},
        {"rows flipped", 1, 1, 70, 60, -50, -40, 0, 3, {0, 0}},
        {"turned rows", 1, 1, 15, 12, 50, 40, 0.6f, 2, {0, 0}},
        {"rows turned too little to widen the frame", 1, 2, 15, 12, 50, 40, 0.015f, 3, {0, 0}},
        {"columns", 2, 1, 5, 6, 70, 50, 0, 3, {0, 0}},
        {"columns from both edges", 2, 3, 5, 6, 70, 50, 0, 2, {0, 0}},
        {"slanted up", 3, 1, 8, 6, 60, 45, 0, 2, {0, 0}},
        {"slanted down", 4, 3, 8, 6, 60, 45, 0, 3, {0, 0}},
        {"corner", 5, 2, 10, -10, 60, 50, 0, 2, {0, 0}},
        {"turned corner", 5, 1, 20, 10, 40, 30, 1.2f, 3, {0, 0}},
        {"title", 6, 1, 6, 5, 70, 55, 0, 2, {0, 0}},
        {"centre", 7, 2, 6, 5, 70, 55, 0, 3, {0, 0}},
        {"path", 9, 1, 10, 10, 60, 40, 0, 3, {0, 0}},
        {"path, turned", 9, 2, 10, 10, 60, 40, 0.4f, 2, {0, 0}},
        {"mapped context", 1, 1, 25, 16, 70, 50, 0, 3, {20, 12}},
        {"mapped context leaving the picture", 2, 1, -5, 6, 70, 50, 0, 2, {-15, 9}},
        // Refused: nothing changes on any route.
        {"centre variant 3", 6, 3, 5, 6, 70, 50, 0, 2, {0, 0}},
        {"corner variant 5", 5, 5, 5, 6, 70, 50, 0, 2, {0, 0}},
        {"rows variant 0", 1, 0, 5, 6, 70, 50, 0, 2, {0, 0}},
        {"style 8", 8, 1, 5, 6, 70, 50, 0, 2, {0, 0}},
    };
    const POINT path[5] = {{12, 14}, {66, 10}, {72, 48}, {30, 52}, {14, 30}};
    for (const Case& c : cases) {
        const PDFillAttr fill = TwoColourGradient(kFillKindGradient, c.style, c.variant, RGB(250, 20, 90),
                                                  RGB(10, 200, 160));
        TranslucentTarget inPlace(true), otherMix(true), device(false);
        // Drawing with another mix rules out the in-place route on a DIB section, so this target
        // takes the copies although its pixels could be reached directly. It can therefore be
        // compared with the first one including the fourth byte.
        SetROP2(otherMix.Handle(), R2_XORPEN);
        int results[3];
        int i = 0;
        for (TranslucentTarget* t : {&inPlace, &otherMix, &device}) {
            SetWindowOrgEx(t->Handle(), c.origin.x, c.origin.y, nullptr);
            // Regions use device units, so the window origin is taken off: a frame at x = 25 with
            // origin 20 gives a region from 5. FillRegion still receives the logical position
            // below.
            const int left = std::min(c.x, c.x + c.width) - c.origin.x;
            const int top = std::min(c.y, c.y + c.height) - c.origin.y;
            HRGN region = nullptr;
            if (c.region == 1)
                region = CreateRectRgn(left, top, left + std::abs(c.width), top + std::abs(c.height));
            if (c.region == 2) {
                // The two holes, an ellipse and a rectangle, give the region gaps within single
                // rows. One region object serves for both, reshaped by SetRectRgn after the first
                // has been cut out.
                region = CreateRectRgn(0, 0, TranslucentTarget::kWidth, TranslucentTarget::kHeight);
                HRGN hole = CreateEllipticRgn(20, 15, 45, 35);
                CombineRgn(region, region, hole, RGN_DIFF);
                SetRectRgn(hole, 50, 40, 60, 62);
                CombineRgn(region, region, hole, RGN_DIFF);
                DeleteObject(hole);
            }
            if (c.region == 3)
                region = CreateEllipticRgn(left - 8, top - 6, left + std::abs(c.width) + 9,
                                           top + std::abs(c.height) + 7);
            results[i++] = FillRegion(t->Handle(), region, c.x, c.y, c.width, c.height, c.angle,
                                      c.x + c.width / 2, c.y + c.height / 2, &fill, path, 5, 0, 0);
            if (region)
                DeleteObject(region);
        }
        // The return value must agree too, refusals included: a style or variant one route rejects
        // may not be accepted by another.
        EXPECT_EQ(results[0], results[1]) << c.what;
        EXPECT_EQ(results[0], results[2]) << c.what;
        const std::vector<DWORD> got = inPlace.Pixels(), copied = otherMix.Pixels(), onDevice = device.Pixels();
        int changed = 0, wrong = 0;
        for (size_t p = 0; p < got.size(); ++p) {
            changed += got[p] != TranslucentTarget::Initial(int(p % TranslucentTarget::kWidth),
                                                            int(p / TranslucentTarget::kWidth));
            // The two DIB sections are compared in all four bytes, but the device bitmap only in
            // its three colour bytes.
            if (got[p] == copied[p] && (got[p] & 0xFFFFFF) == (onDevice[p] & 0xFFFFFF))
                continue;
            if (wrong++ == 0)
                ADD_FAILURE() << c.what << " at " << p % TranslucentTarget::kWidth << ","
                              << p / TranslucentTarget::kWidth << ": " << std::hex << got[p] << " not " << copied[p]
                              << " / " << onDevice[p];
        }
        EXPECT_EQ(wrong, 0) << c.what;
        // Something must change exactly when the fill returned 1 and the frame starts left of the
        // picture's right edge. The frame at x = 200 lies beyond the 90 columns, so no pixel may
        // change there.
        EXPECT_EQ(changed > 0, results[0] == 1 && c.x < TranslucentTarget::kWidth + c.origin.x) << c.what;
    }
}

}  // namespace
// Variants 3 and 4 sweep two halves that share their middle row (column): the first half is
// painted, then the second over it, the pixels of the two one-sweep variants drawn in that
// order.
TEST(GradientHalves, TheSecondHalfIsPaintedOverTheFirst) {
    const Ramp ramp = RedToBlue(200);
    struct Case {
        const char* what;
        GradientDriver draw;
        bool vertical;
        int variant, size;
    } const cases[] = {
        {"rows from both edges", DrawGradientHorizontal, false, 3, 41},
        {"rows to both edges", DrawGradientHorizontal, false, 4, 40},
        {"rows, few", DrawGradientHorizontal, false, 3, 7},
        {"columns from both edges", DrawGradientVertical, true, 3, 41},
        {"columns to both edges", DrawGradientVertical, true, 4, 40},
    };
    constexpr int kX = 3, kY = 2, kAcross = 60, kCount = 70;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // For 41 rows the half is 20, so each half sweep is 21 long and both include row 20. The
        // sweep painted second decides what that shared row shows.
        const int half = c.size / 2;
        // Turns a position and length along the sweep into a frame: they apply to x and width for
        // columns, to y and height for rows. The other side stays at 60.
        const auto draw = [&](HDC dc, int at, int length, int variant) {
            const int x = c.vertical ? kX + at : kX, y = c.vertical ? kY : kY + at;
            const int width = c.vertical ? length : kAcross, height = c.vertical ? kAcross : length;
            return c.draw(dc, nullptr, x, y, width, height, 0, x + width / 2, y + height / 2, variant,
                          ramp.bytes.data(), nullptr, kCount);
        };
        // One surface gets the two-sided variant in a single call, the other the two one-sided
        // sweeps in turn. Swapping the two calls would leave the first half on top around the
        // middle and could break the equality.
        DrawingSurface both(90, 90), inTurn(90, 90);
        ASSERT_EQ(draw(both.Handle(), 0, c.size, c.variant), 1);
        // Variant 1 sweeps from the first entry on, variant 2 from the last: variant 3 is the
        // first then the second, variant 4 the other way round.
        ASSERT_EQ(draw(inTurn.Handle(), 0, half + 1, c.variant == 3 ? 1 : 2), 1);
        ASSERT_EQ(draw(inTurn.Handle(), half, half + 1, c.variant == 3 ? 2 : 1), 1);
        EXPECT_EQ(both.Pixels(), inTurn.Pixels());
    }
}
