// The drawing facade, the autoshape dispatcher and the drawing of each shape kind.
#include "shape_drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "auto_shape_dispatcher.h"
#include "composite_settings.h"
#include "drawing_surface.h"
#include "effect_formats.h"
#include "record_fields.h"
#include "simple_objects.h"

namespace {

DWORD PackShapeDrawing(int low, int high) { return DWORD(WORD(SHORT(low))) | (DWORD(WORD(SHORT(high))) << 16); }

class DrawOnPage : public ::testing::Test, public ShapePage {
protected:
    // Draws an autoshape in plain pixels (MM_TEXT) with a solid blue fill and no line.
    int DrawBlue(DrawingSurface& surface, BYTE type, int x, int width, BYTE flipH, BYTE count = 0,
                 const LONG* adjust = nullptr, CPDLineFormat* line = nullptr) {
        return DrawAutoShapeEntry(surface.Dc(), type, count, adjust, 0, PackShapeDrawing(x + width / 2, 30), PackShapeDrawing(x, 10),
                                  PackShapeDrawing(width, 40), flipH, 0, Fill(), line, nullptr, nullptr, &m_doc, nullptr);
    }
    CPDFillFormat* Fill() {
        if (!m_fill) {
            m_fill = static_cast<CPDFillFormat*>(m_page->GetObjectByKey(int(AddSolidFill(0, 0, 255))));
        }
        return m_fill;
    }
    CPDLineFormat* Line(BYTE variant) {
        return static_cast<CPDLineFormat*>(m_page->GetObjectByKey(int(AddLine(15, variant))));
    }
    // A black line of the width in plain pixels, of the dash and compound style, with the
    // arrowheads given (begin style, length and width class; the end's the same).
    CPDLineFormat* LineOf(WORD width, BYTE dash, BYTE style, const BYTE* arrows = nullptr) {
        auto* format = new CPDLineFormat();
        BYTE record[kPDLineRecordSize] = {1, dash, style};
        PDSetU16(record, kPDLineWidth, width);
        record[kPDLineItemsPresent] = arrows ? 1 : 0;
        format->SetRecord(record);
        if (arrows)
            format->SetArrowRecord(arrows);
        return static_cast<CPDLineFormat*>(m_page->GetObjectByKey(int(Add(format))));
    }

    // A pattern line of the width in plain pixels and the compound style: pattern 7 in two
    // dark colours, so every pixel it paints is dark.
    CPDLineFormat* PatternLineOf(WORD width, BYTE style, const BYTE* arrows = nullptr) {
        auto* format = new CPDLineFormat();
        BYTE record[kPDLineRecordSize] = {2, 1, style};
        PDSetU16(record, kPDLineWidth, width);
        record[kPDLineItemsPresent] = arrows ? 1 : 0;
        record[6] = 7;
        record[7] = record[8] = record[9] = 0;                  // black
        record[10] = 0x60, record[11] = 0, record[12] = 0x20;  // dark red
        format->SetRecord(record);
        if (arrows)
            format->SetArrowRecord(arrows);
        return static_cast<CPDLineFormat*>(m_page->GetObjectByKey(int(Add(format))));
    }

    CPDFillFormat* m_fill = nullptr;
};

}  // namespace

TEST_F(DrawOnPage, NegativeWidthDrawsFlippedFromTheLeftEdge) {
    // A right triangle shows its flip; width -200 at x 500 is the same as 200 at 300, flipped.
    DrawingSurface negative(520, 60);
    DrawingSurface flipped(520, 60);
    DrawingSurface unflipped(520, 60);
    EXPECT_EQ(DrawBlue(negative, 8, 500, -200, 0), 1);
    EXPECT_EQ(DrawBlue(flipped, 8, 300, 200, 1), 1);
    EXPECT_EQ(DrawBlue(unflipped, 8, 300, 200, 0), 1);
    EXPECT_EQ(negative.Pixels(), flipped.Pixels());
    EXPECT_NE(negative.Pixels(), unflipped.Pixels());
    EXPECT_EQ(negative.At(400, 45), kBlue);
    // The right angle sits at the bottom right once flipped.
    EXPECT_EQ(negative.At(495, 45), kBlue);
    EXPECT_EQ(negative.At(305, 45), kWhite);
    EXPECT_EQ(negative.At(290, 30), kWhite);
    EXPECT_EQ(negative.At(505, 30), kWhite);
}

TEST_F(DrawOnPage, ShapesThatDrawNothingLeaveTheContextAsFound) {
    struct Case {
        const char* name;
        BYTE type;
        int width;
        BYTE variant;  // 0: no line
    } cases[] = {
        {"type 150", 150, 200, 0},
        {"type 0", 0, 200, 0},
        {"type 229", 229, 200, 0},
        {"size 0 x 40", 1, 0, 0},
        {"can with a variant-6 line", 13, 200, 6},
        {"heart with a variant-6 line", 21, 200, 6},
        {"action button with a variant-6 line", 129, 200, 6},
        {"ribbon with a variant-6 line", 97, 200, 6},
        {"scroll with a variant-6 line", 101, 200, 6},
        {"wave with a variant-6 line", 103, 200, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawingSurface surface(320, 60);
        surface.MapTwips();
        const std::vector<DWORD> before = surface.Pixels();
        const int depth = surface.SaveDepth();
        CPDLineFormat* line = c.variant ? Line(c.variant) : nullptr;
        EXPECT_EQ(DrawBlue(surface, c.type, 20, c.width, 0, 0, nullptr, line), 1);
        EXPECT_EQ(surface.Pixels(), before);
        EXPECT_EQ(surface.SaveDepth(), depth);
        EXPECT_EQ(GetMapMode(surface.Handle()), MM_ANISOTROPIC);
    }
}

TEST_F(DrawOnPage, ButtonsBannersAndWavesDrawUnderAPlainLine) {
    std::vector<int> types;
    for (int type = 125; type <= 136; ++type)
        types.push_back(type);
    for (int type = 97; type <= 104; ++type)
        types.push_back(type);
    for (int type : types) {
        SCOPED_TRACE(type);
        DrawingSurface surface(240, 60);
        const std::vector<DWORD> before = surface.Pixels();
        EXPECT_EQ(DrawBlue(surface, BYTE(type), 20, 200, 0, 0, nullptr, Line(1)), 1);
        const std::vector<DWORD> after = surface.Pixels();
        EXPECT_NE(after, before);
        EXPECT_NE(surface.At(120, 30), kWhite);
    }
}

TEST_F(DrawOnPage, ScrollRollsFollowTheSavedSize) {
    // The rolls are measured on the saved size and stretched with the shape: a saved size
    // equal to the shape's changes nothing, half of it gives rolls of R(2.5) x 2 = 6, not 5.
    auto draw = [&](DrawingSurface& surface, const DWORD* saved) {
        return DrawAutoShapeEntry(surface.Dc(), 101, 0, nullptr, 0, PackShapeDrawing(120, 30), PackShapeDrawing(20, 10), PackShapeDrawing(200, 40), 0, 0,
                                  Fill(), Line(1), nullptr, nullptr, &m_doc, saved);
    };
    const DWORD same = PackShapeDrawing(200, 40), half = PackShapeDrawing(100, 20);
    DrawingSurface none(240, 60), equal(240, 60), halved(240, 60);
    EXPECT_EQ(draw(none, nullptr), 1);
    EXPECT_EQ(draw(equal, &same), 1);
    EXPECT_EQ(draw(halved, &half), 1);
    EXPECT_EQ(equal.Pixels(), none.Pixels());
    EXPECT_NE(halved.Pixels(), none.Pixels());
    EXPECT_EQ(halved.At(120, 30), kBlue);
}

// Shapes whose fill is one region (the donut's ring, the striped arrow's three parts) are
// painted by the fill engine over that region.
TEST_F(DrawOnPage, RegionFilledShapesArePaintedByTheFillEngine) {
    DrawingSurface donut(240, 60);
    EXPECT_EQ(DrawBlue(donut, 18, 20, 200, 0), 1);
    EXPECT_EQ(donut.At(120, 30), kWhite);  // the hole: inner box 70..170 by 20..40
    EXPECT_EQ(donut.At(40, 30), kBlue);
    EXPECT_EQ(donut.At(120, 14), kBlue);
    EXPECT_EQ(donut.At(22, 12), kWhite);  // outside the outer ellipse
    DrawingSurface striped(240, 60);
    EXPECT_EQ(DrawBlue(striped, 49, 20, 200, 0), 1);
    EXPECT_EQ(striped.At(22, 30), kBlue);   // first stripe, 20..26
    EXPECT_EQ(striped.At(29, 30), kWhite);  // between the stripes
    EXPECT_EQ(striped.At(40, 30), kBlue);   // second stripe, 33..45
    EXPECT_EQ(striped.At(210, 30), kBlue);  // the head
    EXPECT_EQ(striped.At(60, 14), kWhite);  // above the shaft
}

// A freeform of the figure format (documents of level 100 and above): a figure of two
// nested squares is filled by the fill engine as one region with a hole.
TEST_F(DrawOnPage, FreeformFiguresArePaintedByTheFillEngine) {
    struct NewerDocument : CPDDocument {
        using CPDDocument::CPDDocument;
        BYTE GetLevel() override { return 100; }
    } newer(&m_app);
    const POINTS points[] = {{0, 0},   {0, 0},   {0, 0},   {0, 0},   {10, 10}, {10, 50}, {70, 50}, {70, 10},
                             {10, 10}, {30, 20}, {30, 40}, {50, 40}, {50, 20}, {30, 20}, {0, 0}};
    const BYTE types[] = {7, 1, 0, 1, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 8};
    DrawingSurface surface(80, 60);
    EXPECT_EQ(DrawFreeform(surface.Dc(), DWORD(std::size(points)), points, types, 0, PackShapeDrawing(40, 30),
                           PackShapeDrawing(10, 10), PackShapeDrawing(60, 40), 0, 0, Fill(), nullptr, nullptr, nullptr,
                           &newer, nullptr, true),
              1);
    EXPECT_EQ(surface.At(20, 30), kBlue);
    EXPECT_EQ(surface.At(60, 15), kBlue);
    EXPECT_EQ(surface.At(40, 30), kWhite);  // the inner square is a hole
    EXPECT_EQ(surface.At(75, 30), kWhite);
}

TEST_F(DrawOnPage, PlaqueWithATinyCornerIsARectangle) {
    DrawingSurface surface(240, 60);
    const LONG tiny[] = {50000};  // 0.005
    EXPECT_EQ(DrawBlue(surface, 28, 20, 200, 0, 1, tiny), 1);
    EXPECT_EQ(surface.At(22, 12), kBlue);
    EXPECT_EQ(surface.At(218, 48), kBlue);
}

TEST_F(DrawOnPage, StoredAdjustmentsAreReadNoFurtherThanTheirCount) {
    // A count with no values behind it draws with the type's defaults.
    DrawingSurface withDefaults(240, 60);
    DrawingSurface noCount(240, 60);
    EXPECT_EQ(DrawBlue(withDefaults, 4, 20, 200, 0, 3, nullptr), 1);
    EXPECT_EQ(DrawBlue(noCount, 4, 20, 200, 0, 0, nullptr), 1);
    EXPECT_EQ(withDefaults.Pixels(), noCount.Pixels());
    EXPECT_EQ(withDefaults.At(120, 30), kBlue);
}

TEST_F(DrawOnPage, EveryTypeOfTheCatalogueReturnsWithTheContextRestored) {
    DrawingSurface surface(120, 60);
    surface.MapTwips();
    const int depth = surface.SaveDepth();
    for (int type = 0; type <= 255; ++type) {
        for (BYTE variant : {BYTE(1), BYTE(6)}) {
            DrawAutoShapeEntry(surface.Dc(), BYTE(type), 0, nullptr, 450, PackShapeDrawing(600, 400), PackShapeDrawing(100, 100),
                               PackShapeDrawing(1000, 600), 1, 0, Fill(), Line(variant), nullptr, nullptr, &m_doc, nullptr);
            ASSERT_EQ(surface.SaveDepth(), depth) << type;
        }
    }
}

TEST_F(DrawOnPage, GradientFollowsTheShapeUnderAPlainLineOnly) {
    // Kind 3, style 7.
    auto* gradient = new CPDFillFormat();
    BYTE record[kPDFillRecordSize] = {3, 0, 0, 0, 1, 7, 0, 0, 0, 255};
    gradient->SetRecord(record);
    Add(gradient);
    static std::vector<uint32_t> styles;
    styles.clear();
    ShapePassPainters recorder;
    recorder.fillPath = [](HDC, POINT*, int, int, int, int, int, const ShapeFillAttributes* fill, float, const POINT*,
                           int, int) {
        styles.push_back(PDFillViewSlot(fill, 2));
        return 1;
    };
    PDInstallShapePainters();
    const ShapePassPainters installed = GetShapePassPainters();
    SetShapePassPainters(recorder);
    DrawingSurface surface(240, 60);
    for (BYTE type : {BYTE(2), BYTE(52)}) {
        DrawAutoShapeEntry(surface.Dc(), type, 0, nullptr, 0, PackShapeDrawing(100, 30), PackShapeDrawing(10, 10), PackShapeDrawing(200, 40), 0, 0,
                           gradient, Line(1), nullptr, nullptr, &m_doc, nullptr);
    }
    SetShapePassPainters(installed);
    EXPECT_EQ(styles, (std::vector<uint32_t>{9, 7}));
}

TEST_F(DrawOnPage, OvalDrawsItsShadowUnderItsFill) {
    // A red shadow of the plain offset type, 20 right and 10 down, under a blue oval.
    auto* shadow = new CPDShadowFormat();
    BYTE record[kPDShadowRecordSize] = {1, 0, 0, 255, 0, 0};
    PDSetU16(record, kPDShadowOffsetX, 20);
    PDSetU16(record, kPDShadowOffsetY, 10);
    shadow->SetRecord(record);
    Add(shadow);
    constexpr DWORD kRed = 0xFF0000;
    for (BYTE type : {BYTE(9), BYTE(73)}) {
        SCOPED_TRACE(int(type));
        DrawingSurface surface(160, 80);
        EXPECT_EQ(DrawAutoShapeEntry(surface.Dc(), type, 0, nullptr, 0, PackShapeDrawing(70, 30), PackShapeDrawing(20, 10), PackShapeDrawing(100, 40), 0,
                                     0, Fill(), nullptr, shadow, nullptr, &m_doc, nullptr),
                  1);
        EXPECT_EQ(surface.At(70, 30), kBlue);   // both cover it: the fill is on top
        EXPECT_EQ(surface.At(30, 30), kBlue);   // the oval alone
        EXPECT_EQ(surface.At(130, 40), kRed);   // the shadow alone, right of the oval
        EXPECT_EQ(surface.At(90, 57), kRed);    // the shadow alone, below the oval
        EXPECT_EQ(surface.At(22, 12), kWhite);  // outside the ellipse, in its frame
        EXPECT_EQ(surface.At(138, 22), kWhite); // outside the shadow's ellipse
    }
}

TEST_F(DrawOnPage, DrawingScopeSavesOnlyAMappedContext) {
    DrawingSurface surface(20, 20);
    {
        PDDrawScope scope(surface.Handle(), &m_doc, nullptr);
        scope.EnterDeviceUnits();
        EXPECT_FALSE(scope.Saved());
    }
    surface.MapTwips();
    {
        PDDrawScope scope(surface.Handle(), &m_doc, nullptr);
        scope.EnterDeviceUnits();
        EXPECT_TRUE(scope.Saved());
        EXPECT_EQ(GetMapMode(surface.Handle()), MM_TEXT);
    }
    EXPECT_EQ(GetMapMode(surface.Handle()), MM_ANISOTROPIC);
    EXPECT_EQ(surface.SaveDepth(), 0);
}

// A picture shape whose bitmap is gone from the document still shows its fill and outline
// on the page, as the composite draws it.
TEST_F(DrawOnPage, APictureShapeWhoseBitmapIsMissingStillShowsItsFillAndOutline) {
    // A plain line, and the line of variant 6 with its own painter.
    for (BYTE variant : {BYTE(1), BYTE(6)}) {
        SCOPED_TRACE(int(variant));
        CPDCompositeObject composite;
        composite.SetDocument(&m_doc);
        auto* picture = new CPDPictureShape();
        picture->SetSize(PackShapeDrawing(60, 40));
        BYTE record[kPDPictureRecordSize] = {};
        record[kPDPictureFlags] = 1;
        record[kPDPictureFirstLevel] = 50;
        record[kPDPictureSecondLevel] = 50;
        PDSetU32(record, kPDPictureKey, 0x4444);  // names no object
        picture->SetPictureRecord(record);
        picture->SetFillKey(AddSolidFill(0, 0, 255));
        picture->SetLineKey(AddLine(3, variant, 255, 0, 0));
        Add(picture);
        picture->GetFill(m_page);
        picture->GetLine(m_page);
        CPDCompositeChild entry{10, 10, picture, picture->GetKey()};
        composite.AddChild(&entry);
        DrawingSurface surface(100, 80);
        composite.Draw(surface.Dc(), 0);
        // The frame runs from (10, 10) to (70, 50).
        EXPECT_EQ(surface.At(40, 30), kBlue);
        EXPECT_EQ(surface.At(10, 30), 0xFF0000u);
        EXPECT_EQ(surface.At(40, 10), 0xFF0000u);
        EXPECT_EQ(surface.At(5, 5), kWhite);
        EXPECT_EQ(surface.At(80, 60), kWhite);
        EXPECT_EQ(surface.SaveDepth(), 0);
        composite.RemoveAllChildren();
    }
}

TEST_F(DrawOnPage, ZeroSizeBecomesOneDeviceUnit) {
    DrawingSurface surface(20, 20);
    surface.MapTwips();
    const PDDeviceFrame frame = PDFrameToDevice(surface.Handle(), PackShapeDrawing(150, 300), PackShapeDrawing(0, 75), PackShapeDrawing(0, 0));
    EXPECT_EQ(frame.size.cx, 1);
    EXPECT_EQ(frame.size.cy, 5);
    EXPECT_EQ(frame.position.x, 10);
    EXPECT_EQ(frame.position.y, 20);
}

TEST_F(DrawOnPage, MediaShapesNeverPaint) {
    for (auto [kind, result] : {std::pair{1, 1}, {2, 1}, {4, 1}, {3, 0}, {0, 0}}) {
        DrawingSurface surface(40, 40);
        const std::vector<DWORD> before = surface.Pixels();
        CPDMediaShape media;
        BYTE record[kPDMediaRecordSize] = {BYTE(kind)};
        media.SetRecord(record);
        EXPECT_EQ(DrawMediaShape(surface.Dc(), &media, PackShapeDrawing(2, 2), PackShapeDrawing(30, 30), Fill(), Line(1), nullptr, &m_doc),
                  result)
            << kind;
        EXPECT_EQ(surface.Pixels(), before);
    }
}

TEST_F(DrawOnPage, PolylineStrokesItsPoints) {
    DrawingSurface surface(60, 60);
    const POINTS points[] = {{5, 30}, {55, 30}};
    CPDLineFormat* line = static_cast<CPDLineFormat*>(m_page->GetObjectByKey(int(AddLine(3))));
    EXPECT_EQ(DrawPolyline(surface.Dc(), 2, points, 0, PackShapeDrawing(30, 30), PackShapeDrawing(5, 30), PackShapeDrawing(50, 0), 0, 0, line, nullptr,
                           nullptr, &m_doc, nullptr),
              1);
    EXPECT_EQ(surface.At(30, 30), kBlack);
    EXPECT_EQ(surface.At(30, 40), kWhite);
}

// A dashed line of 36 twips is 2.4 pixels wide at 15 twips a pixel: its dashes are 4 and its
// gaps 3 of that width, a dash every 16.8 pixels, not every 14 pixels of a width taken whole.
TEST_F(DrawOnPage, DashesAreMeasuredInTheLinesOwnWidth) {
    DrawingSurface surface(1040, 120);
    surface.MapTwips();
    auto* format = new CPDLineFormat();
    BYTE record[kPDLineRecordSize] = {1, 4, 1};  // a line, dashed, single
    PDSetU16(record, kPDLineWidth, 36);
    format->SetRecord(record);
    CPDLineFormat* line = static_cast<CPDLineFormat*>(m_page->GetObjectByKey(int(Add(format))));
    const POINTS points[] = {{150, 1500}, {15150, 1500}};
    EXPECT_EQ(DrawPolyline(surface.Dc(), 2, points, 0, PackShapeDrawing(7650, 1500), PackShapeDrawing(150, 1485),
                           PackShapeDrawing(15000, 30), 0, 0, line, nullptr, nullptr, &m_doc, nullptr),
              1);
    SetMapMode(surface.Handle(), MM_TEXT);
    auto dark = [&](double x) {
        const int px = int(std::floor(x));
        return (surface.At(px, 99) & 0xFF) < 0x60 && (surface.At(px, 100) & 0xFF) < 0x60;
    };
    auto clear = [&](double x) {
        const int px = int(std::floor(x));
        return surface.At(px, 99) == kWhite && surface.At(px, 100) == kWhite;
    };
    const double start = 10, width = 2.4, period = 7 * width;
    for (int k = 0; k < 40; ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(dark(start + k * period + 2 * width)) << "the dash's middle";
        EXPECT_TRUE(clear(start + k * period + 5.5 * width)) << "the gap's middle";
    }
}

bool DarkShapeDrawing(DWORD rgb) { return (rgb >> 16) < 0x80 && (rgb >> 8 & 0xFF) < 0x80 && (rgb & 0xFF) < 0x80; }

// A line one pixel wide ends in a triangle of length and width class 2 (2.6667 pen widths):
// its head follows the line's own width, not the 8 x 8 pixels of a 3-pixel line's head, the
// smallest plain GDI draws. The GDI+ library here sizes caps of pens under 2 pixels as for 2,
// so the head may be as large as a 2-pixel line's.
TEST_F(DrawOnPage, AThinLinesArrowheadFollowsItsOwnWidth) {
    DrawingSurface surface(100, 40);
    const BYTE arrows[kPDArrowheadBytes] = {1, 2, 2, 2, 2, 2};
    const POINTS points[] = {{10, 20}, {80, 20}};
    EXPECT_EQ(DrawPolyline(surface.Dc(), 2, points, 0, PackShapeDrawing(45, 20), PackShapeDrawing(10, 20),
                           PackShapeDrawing(70, 0), 0, 0, LineOf(1, 1, 1, arrows), nullptr, nullptr, &m_doc, nullptr),
              1);
    const double head = 2.6667 * 2;  // the class's factor times the pen, at most 2 pixels
    int beside = 0;
    for (int y = 0; y < surface.Height(); ++y) {
        for (int x = 0; x < surface.Width(); ++x) {
            if (!DarkShapeDrawing(surface.At(x, y)) || y == 20)
                continue;
            // Off the line's own row only the head, give or take the pixel an edge touches.
            EXPECT_LE(std::abs(y - 20), head / 2 + 1) << x << ", " << y;
            EXPECT_GE(x, 80 - head - 1) << x << ", " << y;
            EXPECT_LE(x, 80) << x << ", " << y;
            ++beside;
        }
    }
    EXPECT_GT(beside, 0) << "the head is drawn";
}

// A line shorter than a triangle head's pull-back (one pen width for length class 1, three
// for class 3): each head still points out of its own end, and the line, all under its
// heads, is not stroked out past them. A 12-pixel line from (100, 50) to (110, 50): heads
// of class 1 are 24 long and 24 wide, the begin head's body on 100..124 and the end head's
// on 86..110; a lone class-3 begin head is 60 long and 24 wide (half its breadth at d
// pixels from its tip is d / 5). Plain GDI on the NT family, hand-walked strokes on the
// older one.
TEST_F(DrawOnPage, AShortLinesTriangleHeadsPointOutOfTheirEnds) {
    enum Route { kPlainGdi, kOlderWindows, kOlderWindowsPattern };
    struct Case {
        const char* name;
        Route route;
        BYTE begin, lengthClass, end;
        std::vector<POINT> dark, light;
        std::vector<POINTS> given = {{100, 50}, {110, 50}};
    } cases[] = {
        {"two heads", kPlainGdi, 2, 1, 2, {{90, 50}, {90, 43}, {120, 43}, {120, 57}}, {{130, 50}, {84, 50}, {126, 50}}},
        {"two heads, older Windows", kOlderWindows, 2, 1, 2, {{90, 50}, {90, 43}, {120, 43}, {120, 57}},
         {{130, 50}, {84, 50}, {126, 50}}},
        // Pulled back 36 pixels, the start passes the end: a stroke from there would show
        // beside the head's narrow front.
        {"a head that pulls past the end", kPlainGdi, 2, 3, 1, {{115, 50}, {140, 50}, {140, 43}}, {{115, 45}, {115, 55}, {98, 50}}},
        {"a head that pulls past the end, older Windows", kOlderWindows, 2, 3, 1, {{115, 50}, {140, 50}, {140, 43}},
         {{115, 45}, {115, 55}, {98, 50}}},
        {"a head that pulls past the end, a pattern line on older Windows", kOlderWindowsPattern, 2, 3, 1,
         {{115, 50}, {140, 50}, {140, 43}}, {{115, 45}, {115, 55}, {98, 50}}},
        // The same straight line given with a point in its middle is still one stretch.
        {"a head that pulls past the end of a line with a middle point", kPlainGdi, 2, 3, 1,
         {{115, 50}, {140, 50}, {140, 43}}, {{115, 45}, {115, 55}, {98, 50}}, {{100, 50}, {105, 50}, {110, 50}}},
        {"a head that pulls past the end of a line with a middle point, older Windows", kOlderWindows, 2, 3, 1,
         {{115, 50}, {140, 50}, {140, 43}}, {{115, 45}, {115, 55}, {98, 50}}, {{100, 50}, {105, 50}, {110, 50}}},
        // A 36-pixel line pulled back 36: the start lands on the end, and the line given with
        // a middle point would be stroked from there back to it beside the head's front.
        {"a head that pulls exactly to the end", kPlainGdi, 2, 3, 1, {{115, 50}, {140, 50}, {140, 43}},
         {{119, 45}, {119, 55}, {122, 45}}, {{100, 50}, {118, 50}, {136, 50}}},
        // A bend: each head pulls back along its own stretch, and the Z keeps its stroke
        // although its pulled ends have crossed along the line from its first point to its last.
        {"a Z-shaped polyline", kPlainGdi, 2, 3, 1, {{140, 30}, {145, 30}}, {{140, 40}}, {{50, 30}, {150, 30}, {50, 35}, {60, 35}}},
        {"a Z-shaped polyline, older Windows", kOlderWindows, 2, 3, 1, {{140, 30}, {145, 30}}, {{140, 40}},
         {{50, 30}, {150, 30}, {50, 35}, {60, 35}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BYTE arrows[kPDArrowheadBytes] = {c.begin, c.lengthClass, 1, c.end, c.lengthClass, 1};
        CPDLineFormat* line = c.route == kOlderWindowsPattern ? PatternLineOf(12, 1, arrows) : LineOf(12, 1, 1, arrows);
        auto draw = [&](std::vector<POINTS> points) {
            SHORT left = points[0].x, top = points[0].y, right = left, bottom = top;
            for (POINTS p : points) {
                left = std::min(left, p.x), right = std::max(right, p.x);
                top = std::min(top, p.y), bottom = std::max(bottom, p.y);
            }
            DrawingSurface surface(200, 100);
            if (c.route != kPlainGdi)
                setenv("PD_WINDOWS_VERSION", "9x:4.10.2222 A", 1);
            EXPECT_EQ(DrawPolyline(surface.Dc(), WORD(points.size()), points.data(), 0,
                                   PackShapeDrawing((left + right) / 2, (top + bottom) / 2), PackShapeDrawing(left, top),
                                   PackShapeDrawing(right - left, bottom - top), 0, 0, line, nullptr, nullptr, &m_doc,
                                   nullptr),
                      1);
            unsetenv("PD_WINDOWS_VERSION");
            return surface.Pixels();
        };
        const std::vector<DWORD> pixels = draw(c.given);
        for (POINT p : c.dark)
            EXPECT_TRUE(DarkShapeDrawing(pixels[size_t(p.y * 200 + p.x)])) << p.x << ", " << p.y;
        for (POINT p : c.light)
            EXPECT_EQ(pixels[size_t(p.y * 200 + p.x)], kWhite) << p.x << ", " << p.y;
        if (c.begin == c.end) {
            // Two equal heads: drawn from the other end, the line looks the same.
            EXPECT_EQ(draw(std::vector<POINTS>(c.given.rbegin(), c.given.rend())), pixels);
        }
    }
}

// On the older Windows family dashes are walked by hand. A closed outline's last dash runs on
// into the first one round the start corner, which is mitred like every other corner: a 6-px
// rectangle line of dashes 4 and gaps 3 widths (24 and 18 px) round a 100 x 50 box (300 px)
// ends 6 px into a dash at the top-left corner, where the outline starts.
TEST_F(DrawOnPage, AClosedDashedOutlineJoinsItsStartCornerOnOlderWindows) {
    setenv("PD_WINDOWS_VERSION", "9x:4.10.2222 A", 1);
    DrawingSurface surface(140, 90);
    const int result = DrawAutoShapeEntry(surface.Dc(), 1, 0, nullptr, 0, PackShapeDrawing(70, 45), PackShapeDrawing(20, 20),
                                          PackShapeDrawing(100, 50), 0, 0, nullptr, LineOf(6, 4, 1), nullptr, nullptr,
                                          &m_doc, nullptr);
    unsetenv("PD_WINDOWS_VERSION");
    EXPECT_EQ(result, 1);
    const int period = 24 + 18, perimeter = 2 * (100 + 50);
    ASSERT_LT(perimeter % period, 24) << "the outline ends inside a dash";
    // The corner's outer square, beyond both edges' strokes, lies inside the mitre only.
    for (POINT p : {POINT{18, 18}, POINT{17, 19}, POINT{19, 17}})
        EXPECT_TRUE(DarkShapeDrawing(surface.At(p.x, p.y))) << p.x << ", " << p.y;
    // The first dash runs 24 px down the left edge, then a gap of 18.
    EXPECT_TRUE(DarkShapeDrawing(surface.At(20, 20 + 20)));
    EXPECT_EQ(surface.At(20, 20 + 24 + 9), kWhite);
    // The last dash: the top edge's last 6 px before the corner, then a gap of 18 before it.
    EXPECT_TRUE(DarkShapeDrawing(surface.At(20 + 4, 20)));
    EXPECT_EQ(surface.At(20 + 6 + 9, 20), kWhite);
}

// On the older Windows family a pattern line is painted as bands offset from the outline,
// which is first rid of the points on its neighbours' chords. A closed double line of 24 px
// has its outer band 12 to 20 px outside the outline and its inner one across it, whatever
// the many points of a flattened curve thin down to. The outline's place on the middle row
// is where a single line of that width is centred.
TEST_F(DrawOnPage, APatternDoubleLinesOuterBandLiesOutsideACurvedOutlineOnOlderWindows) {
    constexpr int kRow = 100;
    const struct {
        const char* name;
        BYTE type;
    } cases[] = {{"oval", 9}, {"rounded rectangle", 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto draw = [&](BYTE compound) {
            DrawingSurface surface(280, 200);
            setenv("PD_WINDOWS_VERSION", "9x:4.10.2222 A", 1);
            EXPECT_EQ(DrawAutoShapeEntry(surface.Dc(), c.type, 0, nullptr, 0, PackShapeDrawing(140, 100),
                                         PackShapeDrawing(40, 40), PackShapeDrawing(200, 120), 0, 0, nullptr,
                                         PatternLineOf(24, compound), nullptr, nullptr, &m_doc, nullptr),
                      1);
            unsetenv("PD_WINDOWS_VERSION");
            std::vector<bool> dark(280);
            for (int x = 0; x < 280; ++x)
                dark[size_t(x)] = DarkShapeDrawing(surface.At(x, kRow));
            return dark;
        };
        const std::vector<bool> single = draw(1), twofold = draw(2);
        // The middle of the single line's first and last runs.
        const auto first = std::find(single.begin(), single.end(), true);
        ASSERT_NE(first, single.end());
        const auto firstEnd = std::find(first, single.end(), false);
        const auto last = std::find(single.rbegin(), single.rend(), true);
        const auto lastEnd = std::find(last, single.rend(), false);
        const int left = int((first - single.begin()) + (firstEnd - single.begin()) - 1) / 2;
        const int right = 279 - int((last - single.rbegin()) + (lastEnd - single.rbegin()) - 1) / 2;
        ASSERT_LT(left + 60, right);
        const int sides[][2] = {{left, -1}, {right, 1}};  // the outline's place; outwards
        for (const auto& side : sides) {
            const int edge = side[0], out = side[1];
            SCOPED_TRACE(edge);
            auto at = [&](int distance) { return bool(twofold[size_t(edge + out * distance)]); };
            EXPECT_TRUE(at(0)) << "the inner band, across the outline";
            EXPECT_FALSE(at(8)) << "the gap";
            EXPECT_TRUE(at(16)) << "the outer band";
            EXPECT_FALSE(at(26)) << "beyond the line";
            EXPECT_FALSE(at(-16)) << "inside the outline";
        }
    }
}

TEST(PlacementTransform, MovesAndScalesAboutItsCentre) {
    POINT points[] = {{0, 0}, {10, 20}};
    PDPlacementTransform move;
    move.offset = {10, 5};
    TransformPoints(points, 2, move);
    EXPECT_EQ(points[0].x, 10);
    EXPECT_EQ(points[0].y, 5);
    EXPECT_EQ(points[1].x, 20);
    EXPECT_EQ(points[1].y, 25);
    PDPlacementTransform scale;
    scale.scaleX = 2.0f;
    scale.centre = {10, 0};
    TransformPoints(points, 2, scale);
    EXPECT_EQ(points[0].x, 10);
    EXPECT_EQ(points[1].x, 30);
    EXPECT_EQ(points[1].y, 25);
}

// Per-kind drawing with the facade's entries recorded.
namespace {

struct Calls {
    std::vector<std::string> log;
    bool closed = false;
    BYTE type = 0;
};
Calls g_calls;

int RecordAutoShape(HDC*, BYTE type, BYTE, const LONG*, DWORD, DWORD, DWORD, DWORD, BYTE, BYTE, CPDFillFormat*,
                    CPDLineFormat*, CPDShadowFormat*, CPDThreeDFormat*, IPDRecordDocument*, const DWORD*) {
    g_calls.log.push_back("auto");
    g_calls.type = type;
    return 1;
}
int RecordFreeform(HDC*, DWORD, const POINTS*, const BYTE*, DWORD, DWORD, DWORD, DWORD, BYTE, BYTE, CPDFillFormat*,
                   CPDLineFormat*, CPDShadowFormat*, CPDThreeDFormat*, IPDRecordDocument*, PDPlacementTransform*,
                   bool closed) {
    g_calls.log.push_back("freeform");
    g_calls.closed = closed;
    return 1;
}
int RecordText(CPDTextBody*, HDC*, IPDObjectPage*) {
    g_calls.log.push_back("text");
    return 5;
}
int RecordPicture(HDC*, CPDPictureShape*, DWORD, DWORD, CPDFillFormat*, CPDLineFormat*, CPDShadowFormat*,
                  IPDRecordDocument*, float, DWORD, DWORD, BYTE, BYTE) {
    g_calls.log.push_back("picture");
    return 1;
}

class KindsOnPage : public DrawOnPage {
protected:
    void SetUp() override {
        g_calls = {};
        m_saved = PDShapeFacadeEntries();
        PDShapeFacadeEntries().autoShape = RecordAutoShape;
        PDShapeFacadeEntries().freeform = RecordFreeform;
        PDShapeFacadeEntries().textBody = RecordText;
        PDShapeFacadeEntries().picture = RecordPicture;
        m_composite.SetDocument(&m_doc);
    }
    void TearDown() override {
        PDShapeFacadeEntries() = m_saved;
        m_composite.RemoveAllChildren();
    }
    template <typename T>
    T* Hold(T* shape) {
        shape->SetSize(PackShapeDrawing(100, 100));
        Add(shape);
        CPDCompositeChild entry{10, 10, shape, shape->GetKey()};
        m_composite.AddChild(&entry);
        return shape;
    }

    PDShapeFacade m_saved;
    CPDCompositeObject m_composite;
    DrawingSurface m_surface{20, 20};
};

}  // namespace

TEST_F(KindsOnPage, FreeformSubtypeDecidesTheClosedFlag) {
    for (auto [subtype, closed] : {std::pair{202, false}, {203, true}}) {
        auto* freeform = Hold(new CPDFreeformShape());
        BYTE record[4] = {BYTE(subtype), 0, 2, 0};
        freeform->SetLineRecord(record);
        freeform->SetGeometry({{0, 0}, {50, 50}}, {1, 1});
        g_calls.log.clear();
        m_composite.Draw(m_surface.Dc(), 0);
        ASSERT_FALSE(g_calls.log.empty());
        EXPECT_EQ(g_calls.log.back(), "freeform");
        EXPECT_EQ(g_calls.closed, closed) << subtype;
        m_composite.RemoveAllChildren();
    }
}

TEST_F(KindsOnPage, BuildModeChoosesShapeAndText) {
    auto* shape = Hold(new CPDPlainAutoShape());
    shape->SetTextKey(Add(new CPDTextBody()));
    struct Case {
        int mode;
        std::vector<std::string> log;
    } cases[] = {{1, {"auto"}}, {2, {"text"}}, {3, {"auto", "text"}}, {0, {}}};
    for (const Case& c : cases) {
        g_calls.log.clear();
        m_composite.SetBuildMode(c.mode);
        shape->GetTextBody(m_page);
        EXPECT_EQ(PDShapeDrawAt(*shape, m_surface.Dc(), PackShapeDrawing(10, 10), m_page), c.mode & 2 ? 5 : c.mode);
        EXPECT_EQ(g_calls.log, c.log) << c.mode;
    }
}

TEST_F(KindsOnPage, HiddenAndInvisibleShapesAreNotDrawn) {
    auto* shape = Hold(new CPDPlainAutoShape());
    shape->SetVisible(false);
    EXPECT_EQ(PDShapeDrawAt(*shape, m_surface.Dc(), PackShapeDrawing(10, 10), m_page), 0);
    shape->SetVisible(true);
    CPDPlainAutoShape orphan;
    EXPECT_EQ(PDShapeDrawAt(orphan, m_surface.Dc(), PackShapeDrawing(10, 10), m_page), 0);
    EXPECT_TRUE(g_calls.log.empty());
}

TEST_F(KindsOnPage, DimmedPictureIsDrawnAsARectangle) {
    PDBuildRecord build;
    build.afterEffect = kPDAfterDim;
    CPDCompositePlacement placement;
    LinkCompositeSettings(placement, m_doc, *m_page, &build, nullptr);
    m_composite.SetPlacement(placement);
    auto* picture = Hold(new CPDPictureShape());
    picture->SetFillKey(AddSolidFill(0, 0, 255));
    picture->SetLineKey(AddLine(15));
    picture->GetFill(m_page);
    picture->GetLine(m_page);
    m_composite.ApplyDimAfterEffect();
    ASSERT_TRUE(m_composite.AreChildrenDimmed());
    PDShapeDrawAt(*picture, m_surface.Dc(), PackShapeDrawing(10, 10), m_page);
    m_composite.ClearDimAfterEffect(m_page);
    ASSERT_FALSE(m_composite.AreChildrenDimmed());
    PDShapeDrawAt(*picture, m_surface.Dc(), PackShapeDrawing(10, 10), m_page);
    EXPECT_EQ(g_calls.log, (std::vector<std::string>{"auto", "picture"}));
    EXPECT_EQ(g_calls.type, 1);
}

TEST_F(KindsOnPage, RotationCentreIsStoredOrUsedOnce) {
    auto* shape = Hold(new CPDPlainAutoShape());
    PDShapeDrawAt(*shape, m_surface.Dc(), PackShapeDrawing(10, 20), m_page);
    EXPECT_EQ(shape->GetRotationCenter()->x, 60);
    EXPECT_EQ(shape->GetRotationCenter()->y, 70);
    shape->SetRotationCenter(PackShapeDrawing(1, 2));
    shape->SetRotationCenterPending(true);
    PDShapeDrawAt(*shape, m_surface.Dc(), PackShapeDrawing(10, 20), m_page);
    EXPECT_FALSE(shape->IsRotationCenterPending());
    EXPECT_EQ(shape->GetRotationCenter()->x, 1);
}

namespace {

// A table shape of two colour blocks: red over its whole 40 x 20 and a blue 10 x 10 corner,
// held by a composite so that its saved placement is kept.
class TableOnPage : public DrawOnPage {
protected:
    void SetUp() override {
        m_composite.SetDocument(&m_doc);
        m_table = new CPDTableShape();
        m_table->SetSize(PackShapeDrawing(40, 20));
        m_table->SetPosition(PackShapeDrawing(30, 45));
        Add(m_table);
        CPDCompositeChild entry{30, 45, m_table, m_table->GetKey()};
        m_composite.AddChild(&entry);
        AddBlock(0, 0, 40, 20, RGB(255, 0, 0));
        AddBlock(0, 0, 10, 10, RGB(0, 0, 255));
        m_table->SaveOriginalPlacement();
        // Drawn half as large again: 60 x 30 about the same centre.
        m_table->SetSize(PackShapeDrawing(60, 30));
        m_table->SetPosition(PackShapeDrawing(30, 45));
    }
    void TearDown() override { m_composite.RemoveAllChildren(); }
    void AddBlock(SHORT left, SHORT top, SHORT width, SHORT height, COLORREF colour) {
        auto* block = new CPDPatBltObject();
        PDPatBltRecord record;
        record.left = left;
        record.top = top;
        record.width = width;
        record.height = height;
        record.rop = 0xF0;  // pattern copy
        record.brushKey = 0xFE000000u | colour;
        block->SetRecord(record);
        block->SetDocument(&m_doc);
        ASSERT_NE(m_table->AddObject(block), 0u);
    }
    static void OneToOne(DrawingSurface& surface) {
        SetMapMode(surface.Handle(), MM_ANISOTROPIC);
        SetWindowExtEx(surface.Handle(), 1000, 1000, nullptr);
        SetViewportExtEx(surface.Handle(), 1000, 1000, nullptr);
    }

    CPDCompositeObject m_composite;
    CPDTableShape* m_table = nullptr;
};

}  // namespace

TEST_F(TableOnPage, RotatedThroughTheKeyBitmapMatchesTheTurnedDrawing) {
    DrawingSurface plain(120, 120);
    OneToOne(plain);
    ASSERT_GT(PDShapeDrawAt(*m_table, plain.Dc(), PackShapeDrawing(30, 45), m_page), 0);
    EXPECT_EQ(plain.At(35, 50), kBlue);
    EXPECT_EQ(plain.At(85, 70), 0xFF0000u);
    EXPECT_EQ(plain.At(60, 80), kWhite);

    for (int rotation : {900, 300}) {
        SCOPED_TRACE(rotation);
        DrawingSurface turned(120, 120);
        OneToOne(turned);
        const int depth = turned.SaveDepth();
        EXPECT_EQ(PDTableShapeDrawRotated(*m_table, turned.Dc(), rotation, m_page, m_page), 1);
        EXPECT_EQ(turned.SaveDepth(), depth);
        // Each turned pixel is the plain drawing's pixel at the point turned back about the
        // centre (60, 60), give or take one pixel for rounding along the edges.
        const double a = rotation * M_PI / 1800.0;
        int mismatched = 0;
        for (int y = 0; y < 120; ++y) {
            for (int x = 0; x < 120; ++x) {
                const double dx = x + 0.5 - 60;
                const double dy = y + 0.5 - 60;
                const int sx = int(std::floor(60 + dx * std::cos(a) + dy * std::sin(a)));
                const int sy = int(std::floor(60 - dx * std::sin(a) + dy * std::cos(a)));
                bool near = false;
                for (int oy = -1; oy <= 1 && !near; ++oy) {
                    for (int ox = -1; ox <= 1 && !near; ++ox) {
                        const int px = std::clamp(sx + ox, 0, 119);
                        const int py = std::clamp(sy + oy, 0, 119);
                        near = plain.At(px, py) == turned.At(x, y);
                    }
                }
                mismatched += near ? 0 : 1;
            }
        }
        EXPECT_EQ(mismatched, 0);
    }
    // At 90 degrees the blue corner moves from the top left to the top right.
    DrawingSurface quarter(120, 120);
    OneToOne(quarter);
    PDTableShapeDrawRotated(*m_table, quarter.Dc(), 900, m_page, m_page);
    EXPECT_EQ(quarter.At(72, 33), kBlue);
    EXPECT_EQ(quarter.At(48, 33), 0xFF0000u);
}
