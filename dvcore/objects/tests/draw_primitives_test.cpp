// Drawing primitives by their pixels (each picture is also written as a PNG): the rectangle
// figure, pattern fills with a red brush, region fills, clips, alpha-blended pictures of
// fewer bits, and the small helpers.
#include "draw_primitives.h"

#include <gtest/gtest.h>

#include <surface_dc.h>

#include <functional>
#include <string>
#include <thread>

#include "../../document/tests/document_fixture.h"
#include "memory.h"
#include "simple_objects.h"

namespace {

constexpr int kWidth = 200;
constexpr int kHeight = 120;
constexpr COLORREF kWhiteDrawPrimitives = RGB(255, 255, 255);
constexpr COLORREF kRedDrawPrimitives = RGB(255, 0, 0);
constexpr COLORREF kBlackDrawPrimitives = RGB(0, 0, 0);
// A brush key that carries its colour instead of naming an object on the page. The low three bytes
// are the COLORREF, here 0x0000FF for red, so no brush has to be added first.
constexpr DWORD kDirectRed = 0xFE0000FF;
// The raster operation index of PATCOPY (0x00F00021), which is bits 16 to 23 of the full code.
// Records store just this byte.
constexpr BYTE kPatCopyIndex = 0xF0;

class Canvas {
public:
    Canvas() {
        m_dc = CreateCompatibleDC(nullptr);
        m_bitmap = CreateBitmap(kWidth, kHeight, 1, 32, nullptr);
        // The context's original bitmap is kept because the destructor must select it back before
        // deleting ours.
        m_old = SelectObject(m_dc, m_bitmap);
        PatBlt(m_dc, 0, 0, kWidth, kHeight, WHITENESS);
    }
    ~Canvas() {
        // A bitmap cannot be deleted while it is selected into a context, so the order here is
        // deselect, delete the bitmap, delete the context.
        SelectObject(m_dc, m_old);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }
    // A copy would delete the same bitmap and context a second time.
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HDC* Dc() { return &m_dc; }
    // Logical units of `scale` per device pixel.
    void Scale(int scale) {
        // The mode must come first, since the extent calls have no effect under MM_TEXT. With a
        // scale of 4, logical 40 then lands on device pixel 10.
        SetMapMode(m_dc, MM_ANISOTROPIC);
        SetWindowExtEx(m_dc, scale, scale, nullptr);
        SetViewportExtEx(m_dc, 1, 1, nullptr);
    }
    void Save(const std::string& name) {
        std::string path = ::testing::TempDir() + "/dvcore_objects_" + name + ".png";
        EXPECT_TRUE(PdSaveDcPng(m_dc, path.c_str())) << path;
    }
    // Every pixel against the colour the expectation gives it.
    void Expect(const std::function<COLORREF(int, int)>& expected) {
        // Pixels are read in device units.
        SetMapMode(m_dc, MM_TEXT);
        // The mode is left at MM_TEXT afterwards, so anything drawn on a scaled canvas has to be
        // drawn before this check.
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                COLORREF want = expected(x, y);
                COLORREF got = GetPixel(m_dc, x, y) & 0xFFFFFF;
                // Each mismatch is counted but just the first five are reported, so a wholly wrong
                // picture does not flood the log with 24000 failures.
                if (got != want && ++wrong <= 5) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << got << ", expected " << want;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }

private:
    HDC m_dc;
    HBITMAP m_bitmap;
    HGDIOBJ m_old;
};

// Half-open like a GDI RECT: the left and top edges belong to the rectangle, the right and bottom
// ones do not.
bool Inside(int x, int y, int left, int top, int right, int bottom) {
    return x >= left && x < right && y >= top && y < bottom;
}

class DrawingTest : public ::testing::Test {
protected:
    void SetUp() override { m_page = m_doc.NewPage(); }

    // Returns the key under which records refer to the object. The object must come from new and
    // is not deleted here after it has been handed to the page.
    DWORD Add(CPDObject* object) {
        object->SetDocument(&m_doc);
        return static_cast<DWORD>(m_page->AddObject(object, kPDKindResource, true));
    }
    DWORD AddSolidBrush(COLORREF color) {
        auto* brush = new CPDBrushObject();
        PDBrushRecord r;
        r.style = kPDBrushSolid;
        PDColorFromDword(r.color, color);
        brush->SetRecord(r);
        return Add(brush);
    }
    DWORD AddPen(COLORREF color, SHORT width) {
        auto* pen = new CPDPenObject();
        PDPenRecord r;
        r.style = PS_SOLID;
        r.width = width;
        PDColorFromDword(r.color, color);
        pen->SetRecord(r);
        return Add(pen);
    }
    // The rectangles are copied into a PDAlloc block that passes to the region object and is not
    // freed here. The length in bytes and the count are set separately and must agree.
    DWORD AddRegion(std::initializer_list<RECT> rects) {
        auto* region = new CPDRegionDataObject();
        auto* block = static_cast<RECT*>(PDAlloc(static_cast<unsigned>(rects.size() * sizeof(RECT))));
        std::copy(rects.begin(), rects.end(), block);
        region->SetRects(block, static_cast<DWORD>(rects.size() * sizeof(RECT)));
        region->SetCount(static_cast<WORD>(rects.size()));
        return Add(region);
    }

    TestApp m_app;
    // Declared after m_app, whose address it takes, so the application is built first and
    // destroyed last.
    CPDDocument m_doc{&m_app};
    CPDPage* m_page = nullptr;
};

}  // namespace

TEST_F(DrawingTest, RectangleFigureExtendsItsFarEdgesBy18) {
    for (int scale : {1, 2}) {
        Canvas canvas;
        if (scale > 1) {
            canvas.Scale(scale);
        }
        CPDPathObject path;
        path.SetDocument(&m_doc);
        PDPathRecord r;
        r.operation = 5;
        // The draw mode sits in bits 4 and up, so 0x30 is mode 3, as PackPenBrushStyle lays it
        // out.
        r.modes = 0x30;  // stroke and fill
        r.mix = R2_COPYPEN;
        r.penKey = AddPen(kBlackDrawPrimitives, 1);
        r.brushKey = kDirectRed;
        r.pointCount = 2;
        path.SetRecord(r);
        const POINT corners[] = {{100, 50}, {0, 0}};  // reversed: ordered before drawing
        const BYTE types[] = {kPDPointMoveTo, kPDPointLineTo};
        path.SetPoints(types, corners, false);
        ASSERT_TRUE(path.DrawOnPage(canvas.Dc(), m_page));
        canvas.Save("rectangle_figure_" + std::to_string(scale));
        // Rectangle(0, 0, 118, 68): its right and bottom edges lie one pixel inside.
        int right = 118 / scale;
        // The far corner is (100 + 18, 50 + 18) in logical units. At scale 2 that is 59 by 34
        // pixels, so the 18 is added before the mapping and not in pixels.
        int bottom = 68 / scale;
        canvas.Expect([&](int x, int y) {
            if (!Inside(x, y, 0, 0, right, bottom)) {
                return kWhiteDrawPrimitives;
            }
            // The pen of width 1 still covers one pixel at scale 2, where the last column is 58
            // and the last row 33.
            bool edge = x == 0 || y == 0 || x == right - 1 || y == bottom - 1;
            return edge ? kBlackDrawPrimitives : kRedDrawPrimitives;
        });
    }
}

TEST_F(DrawingTest, PatternFillWithARedBrushPaintsItsRectangleExactly) {
    DWORD red = AddSolidBrush(kRedDrawPrimitives);
    // The first four numbers are logical units as stored in the record; pixels is the device
    // rectangle expected after scaling.
    struct Case {
        const char* name;
        int scale;
        SHORT left, top, width, height;
        RECT pixels;
    } cases[] = {
        {"plain", 1, 10, 20, 30, 15, {10, 20, 40, 35}},
        {"zero-width column", 1, 50, 10, 0, 20, {50, 10, 51, 30}},
        {"zero-height row", 1, 60, 70, 25, 0, {60, 70, 85, 71}},
        {"column at a quarter scale", 4, 8, 8, 0, 40, {2, 2, 3, 12}},
        {"scaled", 4, 40, 100, 200, 60, {10, 25, 60, 40}},
    };
    // Each case gets its own white canvas, because Expect checks all pixels and would see the fill
    // of an earlier case. A zero width or height must still paint one device pixel: the
    // quarter-scale column starts at 8 / 4 = 2 and is one pixel wide, while its height of 40
    // becomes 10 rows.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas;
        if (c.scale > 1) {
            canvas.Scale(c.scale);
        }
        CPDPatBltObject fill;
        fill.SetDocument(&m_doc);
        PDPatBltRecord r;
        r.left = c.left;
        r.top = c.top;
        r.width = c.width;
        r.height = c.height;
        r.rop = kPatCopyIndex;
        r.brushKey = red;
        fill.SetRecord(r);
        ASSERT_TRUE(fill.DrawOnPage(canvas.Dc(), m_page));
        // The index in the file name is found from the element's address, so c has to stay a
        // reference into the array.
        canvas.Save(std::string("patblt_") + std::to_string(&c - cases));
        canvas.Expect([&](int x, int y) {
            return Inside(x, y, c.pixels.left, c.pixels.top, c.pixels.right, c.pixels.bottom) ? kRedDrawPrimitives : kWhiteDrawPrimitives;
        });
    }
}

TEST_F(DrawingTest, RegionFillPaintsItsRectangles) {
    // The last rectangle ends at (200, 120), the far corner of the canvas, so a fill that stops a
    // pixel short would show there too.
    DWORD region = AddRegion({RECT{5, 5, 15, 10}, RECT{20, 30, 25, 40}, RECT{150, 100, 200, 120}});
    // Operations 0 and 3 must give the same picture with a brush alone, and both read the one
    // stored region.
    for (BYTE operation : {BYTE{0}, BYTE{3}}) {
        Canvas canvas;
        CPDRegionFillObject fill;
        fill.SetDocument(&m_doc);
        PDRegionFillRecord r;
        r.operation = operation;
        r.mix = R2_COPYPEN;
        r.brushKey = kDirectRed;
        r.regionKey = region;
        fill.SetRecord(r);
        ASSERT_TRUE(fill.DrawOnPage(canvas.Dc(), m_page));
        canvas.Save("region_fill_" + std::to_string(operation));
        canvas.Expect([&](int x, int y) {
            bool in = Inside(x, y, 5, 5, 15, 10) || Inside(x, y, 20, 30, 25, 40) || Inside(x, y, 150, 100, 200, 120);
            return in ? kRedDrawPrimitives : kWhiteDrawPrimitives;
        });
    }
    Canvas canvas;
    std::vector<BYTE> data = NewRegionData(nullptr);
    // An operation code of 9 is turned down with 0.
    EXPECT_EQ(GdiDrawRegion(canvas.Dc(), 9, 0, 0, 0, 0, R2_COPYPEN, nullptr, reinterpret_cast<RGNDATA*>(data.data())), 0);
}

// Each case starts from a 100 by 100 clip, applies the clip object, then blackens the whole
// canvas, so the black pixels are exactly what the clip lets through.
TEST_F(DrawingTest, ClipsByRegionNoneOrNothing) {
    DWORD one = AddRegion({RECT{10, 10, 20, 20}});
    DWORD two = AddRegion({RECT{10, 10, 20, 20}, RECT{30, 10, 40, 20}});
    struct Case {
        const char* name;
        BYTE mode;
        DWORD key;
        std::function<bool(int, int)> visible;
    } cases[] = {
        {"one rectangle grows a pixel", 0, one, [](int x, int y) { return Inside(x, y, 10, 10, 21, 21); }},
        {"two rectangles as they are", 0, two,
         [](int x, int y) { return Inside(x, y, 10, 10, 20, 20) || Inside(x, y, 30, 10, 40, 20); }},
        {"no region object clears the clip", 0, kPDNoKey, [](int, int) { return true; }},
        {"a missing region leaves nothing visible", 0, 0, [](int, int) { return false; }},
        {"a missing region intersected", 3, 0, [](int, int) { return false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas;
        // This earlier clip tells the cases apart: kPDNoKey must remove it, so that black reaches
        // the canvas edges, while key 0 finds no region and must leave nothing visible instead of
        // falling back to this clip.
        IntersectClipRect(*canvas.Dc(), 0, 0, 100, 100);
        CPDClipObject clip;
        clip.SetDocument(&m_doc);
        clip.SetRecord(c.mode, c.key);
        clip.DrawOnPage(canvas.Dc(), m_page);
        PatBlt(*canvas.Dc(), 0, 0, kWidth, kHeight, BLACKNESS);
        canvas.Expect([&](int x, int y) { return c.visible(x, y) ? kBlackDrawPrimitives : kWhiteDrawPrimitives; });
    }
}

TEST_F(DrawingTest, AlphaBlendConvertsPicturesOfFewerBits) {
    auto* dib = new CPDDibObject();
    PDDibHeader h;
    h.width = 3;
    h.height = 2;
    h.bitCount = 24;
    // Three 24-bit pixels take 9 bytes, and DIB rows are padded to a multiple of four, so each of
    // the two rows takes 12.
    h.dataSize = 2 * 12;
    dib->SetHeader(h);
    auto* bits = static_cast<BYTE*>(PDAlloc(h.dataSize));
    // Stepping by three stays in phase across rows, because a padded row of 12 bytes is exactly
    // four triples. The last step starts at 21 and ends within the 24 bytes.
    for (DWORD i = 0; i < h.dataSize; i += 3) {
        bits[i] = 0;  // blue, green, red
        bits[i + 1] = 0;
        bits[i + 2] = 255;
    }
    dib->SetData(nullptr, 0, bits, h.dataSize);
    DWORD key = Add(dib);
    // The second pass asks for a source 40 pixels wide from a picture of 3. The draw must still
    // succeed, but its pixels are not pinned down.
    for (int sourceWidth : {3, 40}) {
        SCOPED_TRACE(sourceWidth);
        Canvas canvas;
        CPDAlphaBitmapObject alpha;
        alpha.SetDocument(&m_doc);
        PDAlphaBitmapRecord r;
        // Destination position and size come first, then the source position and size.
        r.coords = {10, 10, 3, 2, 0, 0, static_cast<SHORT>(sourceWidth), 2};
        // Laid out like a BLENDFUNCTION: the operation in the low byte and the constant alpha in
        // bits 16 to 23. At 255 the picture is fully opaque, and the zero top byte means no alpha
        // per pixel, so the result is plain red.
        r.blend = AC_SRC_OVER | (255u << 16);
        r.dibKey = key;
        alpha.SetRecord(r);
        ASSERT_TRUE(alpha.DrawOnPage(canvas.Dc(), m_page));
        canvas.Save("alpha_" + std::to_string(sourceWidth));
        if (sourceWidth == 3) {
            canvas.Expect([](int x, int y) { return Inside(x, y, 10, 10, 13, 12) ? kRedDrawPrimitives : kWhiteDrawPrimitives; });
        }
    }
}

TEST_F(DrawingTest, BitmapWithoutBitsPaintsWithItsBrush) {
    Canvas canvas;
    CPDBitmapObject bitmap;
    bitmap.SetDocument(&m_doc);
    PDBitmapRecord r;
    r.coords = {5, 6, 7, 8, 0, 0, 7, 8};
    r.rop = 0xCC;  // SRCCOPY: the pattern takes its place
    r.dibKey = kPDNoKey;
    bitmap.SetRecord(r);
    // SRCCOPY uses no pattern, so a brush key is not stored; give the record one directly.
    EXPECT_EQ(DrawBitmapRecord(canvas.Dc(), 5, 6, 0, 0, 7, 8, 7, 8, 0, 0, 0xCC, nullptr, kDirectRed, nullptr, m_page), 1);
    // The fill covers the destination rectangle: 5 + 7 = 12 and 6 + 8 = 14 are its open ends.
    canvas.Expect([](int x, int y) { return Inside(x, y, 5, 6, 12, 14) ? kRedDrawPrimitives : kWhiteDrawPrimitives; });
}

TEST_F(DrawingTest, LineOnOnePixelSetsThatPixelInThePenColour) {
    Canvas canvas;
    canvas.Scale(10);
    CPDPathObject path;
    path.SetDocument(&m_doc);
    PDPathRecord r;
    r.operation = 8;
    r.mix = R2_COPYPEN;
    r.penKey = AddPen(RGB(0, 0, 255), 1);
    r.pointCount = 2;
    path.SetRecord(r);
    // At ten units a pixel both ends fall on device pixel (5, 5). GDI leaves out the last point of
    // a line, so a plain LineTo would paint nothing here; the pixel has to be set explicitly.
    const POINT ends[] = {{51, 52}, {53, 54}};
    const BYTE types[] = {kPDPointMoveTo, kPDPointLineTo};
    path.SetPoints(types, ends, false);
    ASSERT_TRUE(path.DrawOnPage(canvas.Dc(), m_page));
    canvas.Expect([](int x, int y) { return x == 5 && y == 5 ? RGB(0, 0, 255) : kWhiteDrawPrimitives; });
}

TEST(DrawPrimitives, ContinuationRunsStartWhereTheLastEnded) {
    // The positions outlive a single test on this thread, so they are cleared before the first
    // run.
    PDThreadTextPositions() = {};
    POINT origin{100, 200};
    // The first run keeps its own origin. The 0x80 bit brings in TA_UPDATECP, which makes text
    // output advance the current position that the next run continues from.
    UINT first = ResolveTextRunAlign(0x80 | 0x10 | 0x02, false, &origin);
    EXPECT_EQ(first, static_cast<UINT>(TA_LEFT | TA_BASELINE | TA_UPDATECP));
    EXPECT_EQ(origin.x, 100);
    PDThreadTextPositions().currentPosition = {160, 200};  // where the renderer ended the run
    POINT second{100, 200};
    // With the continuation argument true, the origin passed in is replaced by the stored
    // position, so x moves from 100 to 160.
    EXPECT_EQ(ResolveTextRunAlign(0x80 | 0x20 | 0x01, true, &second), static_cast<UINT>(TA_BASELINE | TA_UPDATECP));
    EXPECT_EQ(second.x, 160);
    POINT plain{1, 2};
    // Without the 0x80 bit there is no TA_UPDATECP, even for a run marked as a continuation.
    EXPECT_EQ(ResolveTextRunAlign(0x40 | 0x04, true, &plain), static_cast<UINT>(TA_RTLREADING | TA_CENTER | TA_BOTTOM));

    // A print thread keeps its own positions.
    std::thread printer([] {
        POINT at{100, 200};
        ResolveTextRunAlign(0x80, false, &at);
        EXPECT_EQ(at.x, 100);
        // Written on the other thread, this must not reach the 160 stored on the test's own
        // thread.
        PDThreadTextPositions().currentPosition = {999, 999};
    });
    // Joining before the last check makes sure the other thread's write has already happened when
    // the value is compared.
    printer.join();
    EXPECT_EQ(PDThreadTextPositions().currentPosition.x, 160);
}

TEST(DrawPrimitives, Helpers) {
    POINT out[3] = {};
    // In a 30 by 30 box the mark starts two thirds of the way down, turns at the middle of the
    // bottom edge and ends at the right edge.
    CheckMarkPoints({0, 0}, {30, 30}, 0, out);
    EXPECT_EQ(out[0].y, 20);
    EXPECT_EQ(out[1].x, 15);
    EXPECT_EQ(out[1].y, 30);
    EXPECT_EQ(out[2].x, 30);
    POINT untouched[3] = {{7, 7}, {7, 7}, {7, 7}};
    // A value of 45, larger than the box, leaves the output array as the caller filled it, so
    // callers must initialise it.
    CheckMarkPoints({0, 0}, {30, 30}, 45, untouched);
    EXPECT_EQ(untouched[0].x, 7);

    BYTE modes = 0;
    // WINDING and OPAQUE are both 2 in GDI but are stored as 1 in two-bit fields, with the draw
    // mode above them: 1 + 4 + 3 * 16 = 0x35. Unpacking gives back the stored 1s, not the GDI
    // constants.
    PackPenBrushStyle(&modes, WINDING, OPAQUE, 3);
    EXPECT_EQ(modes, 0x35);
    BYTE fill = 0, background = 0, draw = 0;
    UnpackPathModes(modes, &fill, &background, &draw);
    EXPECT_EQ(fill, 1);
    EXPECT_EQ(background, 1);
    EXPECT_EQ(draw, 3);
    // The low half is the first argument and the high half the second.
    EXPECT_EQ(MakeInt64(1, 2), 0x200000001ull);
    // Halves round away from zero on both sides: 2.5 becomes 3 and -2.5 becomes -3.
    EXPECT_EQ(DividePointRounded({250, -250}, 100).x, 3);
    EXPECT_EQ(DividePointRounded({250, -250}, 100).y, -3);
    // This is the family reported when PD_WINDOWS_VERSION is not set, so the test expects the
    // variable to be absent from the environment.
    EXPECT_EQ(GetWindowsFamily(), 5);

    HDC dc = CreateCompatibleDC(nullptr);
    SetMapMode(dc, MM_ANISOTROPIC);
    // 200 units make one pixel, so 100 is exactly half a pixel, 99 falls just below it and rounds
    // to 0, and 300 is 1.5 and rounds to 2.
    SetWindowExtEx(dc, 200, 200, nullptr);
    SetViewportExtEx(dc, 1, 1, nullptr);
    POINT p[2] = {{100, -100}, {99, 300}};
    MapPointsRounded(dc, p, 2);
    EXPECT_EQ(p[0].x, 1);  // 0.5 rounds away from zero
    EXPECT_EQ(p[0].y, -1);
    EXPECT_EQ(p[1].x, 0);
    EXPECT_EQ(p[1].y, 2);
    DeleteDC(dc);
}

TEST(DrawPrimitives, PenRecordsByStyleCapAndJoin) {
    CPDPenObject pen;
    PDPenRecord r;
    r.style = PS_DASH;
    r.width = 3;
    pen.SetRecord(r);
    PDGdiPen record;
    ASSERT_TRUE(MakePenRecord(&pen, &record));
    // A dashed pen with no cap or join set stays cosmetic, even at width 3.
    EXPECT_EQ(record.kind, kPDPenCosmetic);
    // Shifted up eight bits, 0x12 is 0x1200, which is PS_JOIN_BEVEL plus PS_ENDCAP_FLAT: the high
    // digit is the join and the low digit the cap. Having either makes the pen geometric.
    r.capJoin = 0x12;  // flat end, bevel join
    pen.SetRecord(r);
    ASSERT_TRUE(MakePenRecord(&pen, &record));
    EXPECT_EQ(record.kind, kPDPenGeometric);
    EXPECT_EQ(record.style, static_cast<DWORD>(PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_JOIN_BEVEL | PS_DASH));
    // GDI's caps are 0 to 2 (round, square, flat), so a low digit of 3 names none of them and no
    // pen record is made.
    r.capJoin = 0x03;
    pen.SetRecord(r);
    EXPECT_FALSE(MakePenRecord(&pen, &record));
    EXPECT_FALSE(MakePenRecord(nullptr, &record));
    // The record still held earlier contents, so a null pen must actively reset the kind to none.
    EXPECT_EQ(record.kind, kPDPenNone);
}

namespace {

// Sets the reported Windows version for one scope.
class WindowsVersionScope {
public:
    // Takes effect for the whole process, and only because the version is looked up again at each
    // call.
    explicit WindowsVersionScope(const char* version) { setenv("PD_WINDOWS_VERSION", version, 1); }
    // Removes the variable instead of restoring an earlier value, so these scopes must not be
    // nested.
    ~WindowsVersionScope() { unsetenv("PD_WINDOWS_VERSION"); }
    WindowsVersionScope(const WindowsVersionScope&) = delete;
    WindowsVersionScope& operator=(const WindowsVersionScope&) = delete;
};

}  // namespace

TEST(DrawPrimitives, WindowsFamilies) {
    struct Case {
        const char* version;
        BYTE family;
    } cases[] = {{"9x:4.10.1998", 3}, {"9x:4.90.3000", 3}, {"9x:4.0.950", 2}, {"nt:4.0.1381", 4},
                 {"nt:5.0.2195", 5}, {"nt:6.1.7601", 5}, {"32s:3.10", 1}};
    for (const Case& c : cases) {
        WindowsVersionScope scope(c.version);
        EXPECT_EQ(GetWindowsFamily(), c.family) << c.version;
    }
}

TEST(DrawPrimitives, PathsPlayTheSameWithAndWithoutPolyDraw) {
    // A move, a line, then a Bezier triple whose last point closes the figure.
    const POINT points[] = {{10, 10}, {60, 10}, {90, 30}, {90, 70}, {10, 70}};
    const BYTE types[] = {PT_MOVETO, PT_LINETO, PT_BEZIERTO, PT_BEZIERTO, PT_BEZIERTO | PT_CLOSEFIGURE};
    // One row for each reported version and one column for each probed pixel; the first row is the
    // reference for the second.
    COLORREF seen[2][3];
    int k = 0;
    for (const char* version : {"nt:5.1.2600", "nt:4.0.1381"}) {
        WindowsVersionScope scope(version);
        Canvas canvas;
        HDC dc = *canvas.Dc();
        HBRUSH red = CreateSolidBrush(kRedDrawPrimitives);
        HGDIOBJ old = SelectObject(dc, red);
        // Between BeginPath and EndPath the played points are recorded and not drawn. FillPath
        // then paints the outline with the red brush, which must still be selected at that moment.
        BeginPath(dc);
        PlayPathRecord(dc, points, types, 5);
        EndPath(dc);
        FillPath(dc);
        SelectObject(dc, old);
        DeleteObject(red);
        seen[k][0] = GetPixel(dc, 30, 40);
        // This probe needs a real curve. A straight edge from (60, 10) to (10, 70) would pass x =
        // 35 at this height and leave the pixel white, whereas the Bezier bulges out beyond x =
        // 70.
        seen[k][1] = GetPixel(dc, 70, 40);
        seen[k][2] = GetPixel(dc, 5, 5);
        ++k;
    }
    EXPECT_EQ(seen[0][0], kRedDrawPrimitives);
    EXPECT_EQ(seen[0][1], kRedDrawPrimitives);
    EXPECT_EQ(seen[0][2], kWhiteDrawPrimitives);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(seen[1][i], seen[0][i]) << i;
    }
}

TEST(DrawPrimitives, AlphaBlendIsRefusedOnWindows9x) {
    WindowsVersionScope scope("9x:4.10.1998");
    Canvas canvas;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 1;
    info.bmiHeader.biHeight = 1;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    // An opaque blue pixel, so if the blend went ahead the white corner would visibly change.
    DWORD pixel = 0xFF0000FF;
    // The refusal must show both in the result of 0 and in the untouched canvas.
    EXPECT_EQ(GdiAlphaBlendDib(canvas.Dc(), 0, 0, 1, 1, 1, 1, 0, 0, 0x00FF0000, nullptr, &info, &pixel, 4), 0);
    EXPECT_EQ(GetPixel(*canvas.Dc(), 0, 0) & 0xFFFFFF, kWhiteDrawPrimitives);
}

TEST_F(DrawingTest, PicturesArePrescaledBeforeWindows2000) {
    auto* dib = new CPDDibObject();
    PDDibHeader h;
    h.width = 8;
    h.height = 8;
    h.bitCount = 24;
    // Eight 24-bit pixels take 24 bytes, already a multiple of four, so the rows have no padding
    // and every third byte is red.
    h.dataSize = 8 * 24;
    dib->SetHeader(h);
    auto* bits = static_cast<BYTE*>(PDAlloc(h.dataSize));
    for (DWORD i = 0; i < h.dataSize; ++i) {
        bits[i] = i % 3 == 2 ? 255 : 0;
    }
    dib->SetData(nullptr, 0, bits, h.dataSize);
    const CPDDibObject* picture = dib;
    Add(dib);
    // One picture serves both versions, so drawing it the first time must leave its bits usable
    // for the second. As it is uniformly red, the 8 by 8 to 4 by 4 reduction gives the same pixels
    // whichever way the scaling samples it.
    for (const char* version : {"nt:4.0.1381", "nt:5.1.2600"}) {
        WindowsVersionScope scope(version);
        Canvas canvas;
        ASSERT_EQ(DrawBitmapRecord(canvas.Dc(), 20, 30, 0, 0, 4, 4, 8, 8, 0, 0, 0xCC, nullptr, kPDNoKey, picture, m_page), 1);
        // The character after the nt: prefix is the major version, 4 or 5, which keeps the two
        // file names apart.
        canvas.Save(std::string("prescaled_") + version[3]);
        canvas.Expect([](int x, int y) { return Inside(x, y, 20, 30, 24, 34) ? kRedDrawPrimitives : kWhiteDrawPrimitives; });
    }
}
