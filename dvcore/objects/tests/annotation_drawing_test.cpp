// The stroke annotations draw themselves: a polyline of the record's width and colour over
// the page, a highlighter that masks what it covers unless it is opaque.
#include <gtest/gtest.h>

#include <vector>

#include "annotation_objects.h"
#include "drawing_surface.h"
#include "resource_module.h"

namespace {

constexpr DWORD kRed = 0xC80000;     // 0xRRGGBB as the surface reads it
constexpr DWORD kYellow = 0xFFFF00;

template <typename Stroke>
Stroke MakeStroke(BYTE mode, SHORT width, BYTE r, BYTE g, BYTE b, const std::vector<POINT>& points, DWORD count) {
    Stroke stroke;
    PDStrokeRecord record;
    record.mode = mode;
    record.penWidth = width;
    record.color[0] = r;
    record.color[1] = g;
    record.color[2] = b;
    record.count = count;
    stroke.SetRecord(record);
    stroke.SetPoints(points);
    return stroke;
}

int CountOf(const DrawingSurface& surface, DWORD colour) {
    int n = 0;
    for (DWORD p : surface.Pixels()) {
        n += p == colour;
    }
    return n;
}

}  // namespace

TEST(AnnotationDrawing, FreehandStrokeIsAPolylineOfItsWidthAndColour) {
    DrawingSurface surface(120, 80);
    const int depth = surface.SaveDepth();
    // An L: across at y 20, then down at x 100.
    CPDAnnoFreehand stroke = MakeStroke<CPDAnnoFreehand>(0, 6, 200, 0, 0, {{10, 20}, {100, 20}, {100, 70}}, 3);
    stroke.Draw(surface.Dc(), 0);
    EXPECT_EQ(surface.At(50, 20), kRed);
    EXPECT_EQ(surface.At(50, 18), kRed);   // the pen's width across the line
    EXPECT_EQ(surface.At(50, 26), kWhite);
    EXPECT_EQ(surface.At(100, 50), kRed);  // the second segment
    EXPECT_EQ(surface.At(50, 50), kWhite);
    // About 90 + 50 pixels of line, six wide.
    EXPECT_GT(CountOf(surface, kRed), 140 * 5);
    EXPECT_LT(CountOf(surface, kRed), 140 * 8);
    EXPECT_EQ(surface.SaveDepth(), depth);
}

TEST(AnnotationDrawing, StrokeDrawsNoMorePointsThanItsCountOrItHolds) {
    struct Case {
        const char* name;
        DWORD count;
        bool secondSegment;
        bool anything;
    } cases[] = {
        {"count 2 of 3 points", 2, false, true},
        {"count 9 of 3 points", 9, true, true},
        {"count 1", 1, false, false},
        {"count 0", 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawingSurface surface(120, 80);
        CPDAnnoFreehand stroke =
            MakeStroke<CPDAnnoFreehand>(0, 4, 200, 0, 0, {{10, 20}, {100, 20}, {100, 70}}, c.count);
        stroke.Draw(surface.Dc(), 0);
        EXPECT_EQ(surface.At(50, 20) == kRed, c.anything);
        EXPECT_EQ(surface.At(100, 50) == kRed, c.secondSegment);
    }
}

TEST(AnnotationDrawing, HighlighterMasksThePageUnlessOpaque) {
    // Yellow over a blue band: masked, blue and yellow leave black; opaque, yellow.
    for (BYTE mode : {BYTE(0), BYTE(1)}) {
        SCOPED_TRACE(int(mode));
        DrawingSurface surface(120, 80);
        HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
        RECT band{60, 0, 120, 80};
        FillRect(surface.Handle(), &band, blue);
        DeleteObject(blue);
        CPDAnnoHighlighter stroke = MakeStroke<CPDAnnoHighlighter>(mode, 10, 255, 255, 0, {{10, 40}, {110, 40}}, 2);
        stroke.Draw(surface.Dc(), 0);
        EXPECT_EQ(surface.At(30, 40), kYellow);
        EXPECT_EQ(surface.At(90, 40), mode == 0 ? kBlack : kYellow);
        EXPECT_EQ(GetROP2(surface.Handle()), R2_COPYPEN);
    }
}

TEST(AnnotationDrawing, PointerCursorPictureIsTheResourceImageWithItsMaskInThePointersColour) {
    // The resource module beside the program holds the pointer image and its mask.
    ASSERT_NE(PDResource::LoadResourceDll(GetModuleHandleA(nullptr), false), GetModuleHandleA(nullptr));
    CPDAnnoPointer pointer;
    pointer.SetColor(RGB(0x20, 0x80, 0x40));
    HBITMAP picture = pointer.MakeCursorBitmap();
    ASSERT_NE(picture, nullptr);
    BITMAP info = {};
    ASSERT_NE(GetObjectA(picture, sizeof info, &info), 0);
    EXPECT_EQ(info.bmWidth, 48);
    EXPECT_EQ(info.bmHeight, 48);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, picture);
    auto at = [&](int x, int y) { return GetPixel(dc, x, y) & 0xFFFFFF; };
    // The image's white frame, its black surround and, where the mask is set, the colour.
    EXPECT_EQ(at(10, 10), RGB(255, 255, 255));
    EXPECT_EQ(at(38, 38), RGB(255, 255, 255));
    EXPECT_EQ(at(2, 2), RGB(0, 0, 0));
    EXPECT_EQ(at(45, 24), RGB(0, 0, 0));
    EXPECT_EQ(at(16, 16), RGB(0x20, 0x80, 0x40));
    EXPECT_EQ(at(31, 31), RGB(0x20, 0x80, 0x40));
    EXPECT_EQ(at(24, 15), RGB(255, 255, 255));
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(picture);
    PDResource::FreeResourceDll();
}
