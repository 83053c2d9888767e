// Turned text (escapement, orientation) and world transforms, drawn and recorded.
#include "gdi_fixture.h"

#include <cmath>
#include <cstring>
#include <functional>

namespace {

HFONT TurnedFont(const char* face, int height, int escapement, int orientation) {
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirectA(&lf);
}

// A picture whose frame is a square of `size` screen pixels.
HENHMETAFILE RecordSquare(int size, const std::function<void(HDC)>& draw) {
    HDC ref = CreateCompatibleDC(nullptr);
    RECT frame{0, 0, size * GetDeviceCaps(ref, HORZSIZE) * 100 / GetDeviceCaps(ref, HORZRES),
               size * GetDeviceCaps(ref, VERTSIZE) * 100 / GetDeviceCaps(ref, VERTRES)};
    HDC rec = CreateEnhMetaFileA(ref, nullptr, &frame, nullptr);
    DeleteDC(ref);
    draw(rec);
    return CloseEnhMetaFile(rec);
}

// The box of pixels that differ from white (empty when none).
RECT InkBox(DibCanvas& c) {
    RECT r{c.width, c.height, -1, -1};
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            if (c.Rgb(x, y) != 0xFFFFFF)
                r = RECT{std::min<LONG>(r.left, x), std::min<LONG>(r.top, y), std::max<LONG>(r.right, x),
                         std::max<LONG>(r.bottom, y)};
    return r;
}

TEST(TurnedText, EscapementNinetyDrawsUpwardsAndKeepsTheExtent) {
    DibCanvas upright(200, 200), turned(200, 200);
    upright.Fill(0xFFFFFF);
    turned.Fill(0xFFFFFF);
    HFONT flat = TurnedFont("Arial", -20, 0, 0), up = TurnedFont("Arial", -20, 900, 900);
    HGDIOBJ old_flat = SelectObject(upright.dc, flat), old_up = SelectObject(turned.dc, up);
    SetBkMode(upright.dc, TRANSPARENT);
    SetBkMode(turned.dc, TRANSPARENT);
    const wchar_t text[] = L"Turned text";
    const int n = static_cast<int>(wcslen(text));
    std::u16string wide(text, text + n);
    SIZE flat_size{}, up_size{};
    ASSERT_TRUE(GetTextExtentPoint32W(upright.dc, reinterpret_cast<LPCWSTR>(wide.c_str()), n, &flat_size));
    ASSERT_TRUE(GetTextExtentPoint32W(turned.dc, reinterpret_cast<LPCWSTR>(wide.c_str()), n, &up_size));
    EXPECT_EQ(flat_size.cx, up_size.cx);
    EXPECT_EQ(flat_size.cy, up_size.cy);
    ASSERT_TRUE(TextOutW(upright.dc, 20, 20, reinterpret_cast<LPCWSTR>(wide.c_str()), n));
    ASSERT_TRUE(TextOutW(turned.dc, 20, 180, reinterpret_cast<LPCWSTR>(wide.c_str()), n));
    turned.Save("text_escapement_900");
    RECT a = InkBox(upright), b = InkBox(turned);
    ASSERT_GE(b.right, b.left);
    EXPECT_GT(a.right - a.left, a.bottom - a.top);
    EXPECT_GT(b.bottom - b.top, b.right - b.left);  // taller than wide
    // The turned line runs up from its reference point, its top to the left of it.
    EXPECT_LE(b.bottom, 180);
    EXPECT_GE(b.top, 180 - flat_size.cx - 2);
    EXPECT_LT(b.right, 20 + flat_size.cy + 2);
    EXPECT_GE(b.left, 20 - 2);
    // Same ink turned a quarter: the turned box has the flat box's sides swapped.
    EXPECT_NEAR(b.bottom - b.top, a.right - a.left, 2);
    EXPECT_NEAR(b.right - b.left, a.bottom - a.top, 2);
    SelectObject(upright.dc, old_flat);
    SelectObject(turned.dc, old_up);
    DeleteObject(flat);
    DeleteObject(up);
}

TEST(TurnedText, AdvancedModeTurnsGlyphsByOrientation) {
    // Baseline horizontal, glyphs lying on their side: each letter is taller than its advance.
    DibCanvas c(200, 100);
    c.Fill(0xFFFFFF);
    SetGraphicsMode(c.dc, GM_ADVANCED);
    HFONT font = TurnedFont("Arial", -30, 0, 900);
    HGDIOBJ old = SelectObject(c.dc, font);
    SetBkMode(c.dc, TRANSPARENT);
    ASSERT_TRUE(TextOutA(c.dc, 10, 60, "-", 1));
    RECT r = InkBox(c);
    ASSERT_GE(r.right, r.left);
    EXPECT_GT(r.bottom - r.top, 2 * (r.right - r.left));  // a hyphen standing up
    SelectObject(c.dc, old);
    DeleteObject(font);
}

TEST(TurnedText, RecordedBoundsFollowTheBaseline) {
    HDC rec = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    HFONT up = TurnedFont("Arial", -20, 900, 900);
    SelectObject(rec, up);
    ASSERT_TRUE(TextOutA(rec, 50, 300, "A long line of text", 19));
    HENHMETAFILE emf = CloseEnhMetaFile(rec);
    DeleteObject(up);
    ENHMETAHEADER h{};
    GetEnhMetaFileHeader(emf, sizeof h, &h);
    EXPECT_GT(h.rclBounds.bottom - h.rclBounds.top, h.rclBounds.right - h.rclBounds.left);
    EXPECT_LE(h.rclBounds.bottom, 300);
    EXPECT_GE(h.rclBounds.left, 50);
    // Played back, the text stands up as drawn directly.
    DibCanvas direct(400, 400), played(400, 400);
    direct.Fill(0xFFFFFF);
    played.Fill(0xFFFFFF);
    HFONT again = TurnedFont("Arial", -20, 900, 900);
    SelectObject(direct.dc, again);
    SetBkMode(direct.dc, TRANSPARENT);
    TextOutA(direct.dc, 50, 300, "A long line of text", 19);
    // The picture placed at its own bounds, one to one.
    RECT place{h.rclBounds.left, h.rclBounds.top, h.rclBounds.right + 1, h.rclBounds.bottom + 1};
    (void)place;
    EXPECT_TRUE(PlayEnhMetaFile(played.dc, emf, nullptr));
    RECT a = InkBox(direct), b = InkBox(played);
    EXPECT_NEAR(a.left, b.left, 1);
    EXPECT_NEAR(a.top, b.top, 1);
    EXPECT_NEAR(a.right, b.right, 1);
    EXPECT_NEAR(a.bottom, b.bottom, 1);
    DeleteObject(again);
    DeleteEnhMetaFile(emf);
}

TEST(WorldTransform, SetModifyGetAndModeRules) {
    DibCanvas c(10, 10);
    XFORM turn{0, 1, -1, 0, 5, 7};
    EXPECT_FALSE(SetWorldTransform(c.dc, &turn));  // compatible mode refuses
    EXPECT_EQ(SetGraphicsMode(c.dc, GM_ADVANCED), GM_COMPATIBLE);
    ASSERT_TRUE(SetWorldTransform(c.dc, &turn));
    XFORM got{};
    ASSERT_TRUE(GetWorldTransform(c.dc, &got));
    EXPECT_EQ(std::memcmp(&got, &turn, sizeof got), 0);
    EXPECT_EQ(SetGraphicsMode(c.dc, GM_COMPATIBLE), 0);  // not while turned
    // Left multiply applies the new transform first: scale by 2, then turn and move.
    XFORM twice{2, 0, 0, 2, 0, 0};
    ASSERT_TRUE(ModifyWorldTransform(c.dc, &twice, MWT_LEFTMULTIPLY));
    POINT p{3, 4};
    LPtoDP(c.dc, &p, 1);
    EXPECT_EQ(p.x, -8 + 5);
    EXPECT_EQ(p.y, 6 + 7);
    // Right multiply applies it last.
    ASSERT_TRUE(ModifyWorldTransform(c.dc, &twice, MWT_RIGHTMULTIPLY));
    p = POINT{3, 4};
    LPtoDP(c.dc, &p, 1);
    EXPECT_EQ(p.x, 2 * (-8 + 5));
    EXPECT_EQ(p.y, 2 * (6 + 7));
    DPtoLP(c.dc, &p, 1);
    EXPECT_EQ(p.x, 3);
    EXPECT_EQ(p.y, 4);
    XFORM flat{0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(SetWorldTransform(c.dc, &flat));  // cannot be inverted
    ASSERT_TRUE(ModifyWorldTransform(c.dc, nullptr, MWT_IDENTITY));
    EXPECT_EQ(SetGraphicsMode(c.dc, GM_COMPATIBLE), GM_ADVANCED);
}

void TurnedScene(HDC dc) {
    SetGraphicsMode(dc, GM_ADVANCED);
    // A quarter turn about (50, 50), then everything drawn as if upright.
    XFORM turn{0, 1, -1, 0, 100, 0};
    SetWorldTransform(dc, &turn);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ old_brush = SelectObject(dc, red);
    HGDIOBJ old_pen = SelectObject(dc, GetStockObject(NULL_PEN));
    Rectangle(dc, 10, 10, 60, 30);  // wide: turned it stands tall
    SelectObject(dc, GetStockObject(BLACK_PEN));
    MoveToEx(dc, 10, 80, nullptr);
    LineTo(dc, 90, 80);
    RECT r{70, 10, 90, 20};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    Ellipse(dc, 20, 40, 50, 60);
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    DeleteObject(red);
    ModifyWorldTransform(dc, nullptr, MWT_IDENTITY);
    SetGraphicsMode(dc, GM_COMPATIBLE);
}

TEST(WorldTransform, AppliesToShapesAndPlaysBackEqual) {
    DibCanvas direct(100, 100), played(100, 100);
    direct.Fill(0xFFFFFF);
    played.Fill(0xFFFFFF);
    TurnedScene(direct.dc);
    direct.Save("world_turned");
    // (x, y) goes to (100 - y, x): the wide rectangle stands tall at the right.
    EXPECT_EQ(direct.Rgb(80, 20), 0xFF0000u);
    EXPECT_EQ(direct.Rgb(80, 50), 0xFF0000u);
    EXPECT_EQ(direct.Rgb(60, 20), 0xFFFFFFu);
    EXPECT_EQ(direct.Rgb(20, 50), 0u);           // the line, now vertical at x = 20
    EXPECT_EQ(direct.Rgb(85, 80), 0u);           // the filled rectangle
    EXPECT_EQ(direct.Rgb(95, 80), 0xFFFFFFu);

    HENHMETAFILE emf = RecordSquare(100, TurnedScene);
    ASSERT_NE(emf, nullptr);
    // The transform is in the picture as its own records.
    EXPECT_EQ(CountRecords(emf, EMR_SETWORLDTRANSFORM), 1);
    EXPECT_EQ(CountRecords(emf, EMR_MODIFYWORLDTRANSFORM), 1);
    RECT whole{0, 0, 100, 100};
    ASSERT_TRUE(PlayEnhMetaFile(played.dc, emf, &whole));
    played.Save("world_turned_played");
    int differ = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            differ += direct.Rgb(x, y) != played.Rgb(x, y);
    EXPECT_LT(differ, 100 * 100 / 100);
    EXPECT_EQ(played.Rgb(80, 50), 0xFF0000u);
    EXPECT_EQ(played.Rgb(20, 50), 0u);
    XFORM after{};
    GetWorldTransform(played.dc, &after);
    EXPECT_EQ(after.eM11, 1.0f);  // the player's DC comes back as it was
    DeleteEnhMetaFile(emf);
}

TEST(WorldTransform, TurnsText) {
    DibCanvas c(200, 200);
    c.Fill(0xFFFFFF);
    SetGraphicsMode(c.dc, GM_ADVANCED);
    XFORM up{0, -1, 1, 0, 0, 0};  // a quarter turn counter-clockwise on the screen
    SetWorldTransform(c.dc, &up);
    HFONT font = TurnedFont("Arial", -20, 0, 0);
    HGDIOBJ old = SelectObject(c.dc, font);
    SetBkMode(c.dc, TRANSPARENT);
    // Logical (-180, 20) lands at device (20, 180).
    ASSERT_TRUE(TextOutA(c.dc, -180, 20, "Turned text", 11));
    RECT r = InkBox(c);
    ASSERT_GE(r.right, r.left);
    EXPECT_GT(r.bottom - r.top, r.right - r.left);
    EXPECT_LE(r.bottom, 182);
    SelectObject(c.dc, old);
    DeleteObject(font);
}

}  // namespace

namespace {

// A 4 x 2 source: left half red, right half blue.
struct Source {
    DibCanvas c{4, 2};
    Source() {
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x)
                c.At(x, y) = x < 2 ? 0xFF0000 : 0x0000FF;
    }
};

TEST(PlgBlt, MapsTheSourceOntoAParallelogram) {
    Source src;
    DibCanvas c(40, 40);
    c.Fill(0xFFFFFF);
    // The source's x edge goes down, its y edge goes left: a quarter turn, scaled by 5.
    const POINT pts[3] = {{30, 5}, {30, 25}, {20, 5}};
    ASSERT_TRUE(PlgBlt(c.dc, pts, src.c.dc, 0, 0, 4, 2, nullptr, 0, 0));
    EXPECT_EQ(c.Rgb(25, 8), 0xFF0000u);   // first half of the source: the upper half
    EXPECT_EQ(c.Rgb(25, 22), 0x0000FFu);  // second half: the lower half
    EXPECT_EQ(c.Rgb(32, 10), 0xFFFFFFu);
    EXPECT_EQ(c.Rgb(18, 10), 0xFFFFFFu);
    EXPECT_EQ(c.Rgb(25, 27), 0xFFFFFFu);
    // With a mask only its set bits copy.
    HBITMAP mask = CreateBitmap(4, 2, 1, 1, nullptr);
    HDC mdc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mdc, mask);
    PatBlt(mdc, 0, 0, 4, 2, BLACKNESS);
    PatBlt(mdc, 0, 0, 1, 2, WHITENESS);  // only the first column
    SelectObject(mdc, old);
    DeleteDC(mdc);
    DibCanvas m(40, 40);
    m.Fill(0xFFFFFF);
    ASSERT_TRUE(PlgBlt(m.dc, pts, src.c.dc, 0, 0, 4, 2, mask, 0, 0));
    EXPECT_EQ(m.Rgb(25, 7), 0xFF0000u);
    EXPECT_EQ(m.Rgb(25, 13), 0xFFFFFFu);
    EXPECT_FALSE(PlgBlt(m.dc, pts, src.c.dc, 0, 0, 4, 2, mask, 1, 0));  // mask too small there
    DeleteObject(mask);
}

// A source given with a negative width or height is read from its far edge: the
// parallelogram's first column takes the rectangle's last one.
TEST(PlgBlt, MirroredSourceIsReadFromItsFarEdge) {
    DibCanvas src(4, 2);
    auto colour = [](int x, int y) { return static_cast<uint32_t>(0x300000 * (x + 1) + 0x40 * (y + 1)); };
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            src.At(x, y) = colour(x, y);
    struct Case {
        int x, y, width, height;
        bool mirrorX, mirrorY;
    } cases[] = {
        {0, 0, 4, 2, false, false},
        {4, 0, -4, 2, true, false},
        {0, 2, 4, -2, false, true},
        {4, 2, -4, -2, true, true},
        // Three columns from the middle, mirrored: columns 3, 2, 1 of the source.
        {4, 0, -3, 2, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.width << "x" << c.height);
        const int columns = std::abs(c.width);
        DibCanvas d(10 * columns + 10, 30);
        d.Fill(0xFFFFFF);
        const POINT pts[3] = {{0, 0}, {10 * columns, 0}, {0, 20}};
        ASSERT_TRUE(PlgBlt(d.dc, pts, src.dc, c.x, c.y, c.width, c.height, nullptr, 0, 0));
        for (int j = 0; j < 2; ++j) {
            for (int k = 0; k < columns; ++k) {
                const int sx = c.mirrorX ? c.x - 1 - k : c.x + k;
                const int sy = c.mirrorY ? c.y - 1 - j : c.y + j;
                for (int px : {10 * k, 10 * k + 5, 10 * k + 9})
                    for (int py : {10 * j, 10 * j + 9})
                        ASSERT_EQ(d.Rgb(px, py), colour(sx, sy)) << px << "," << py;
            }
        }
        EXPECT_EQ(d.Rgb(10 * columns, 5), 0xFFFFFFu);
        EXPECT_EQ(d.Rgb(5, 20), 0xFFFFFFu);
    }
}

TEST(PlgBlt, MaskBltPlgBltAndAngleArcAreRecordedAndPlayBack) {
    Source src;
    HBITMAP mask = CreateBitmap(4, 2, 1, 1, nullptr);
    HDC mdc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mdc, mask);
    PatBlt(mdc, 0, 0, 4, 2, BLACKNESS);
    PatBlt(mdc, 2, 0, 2, 2, WHITENESS);  // the blue half
    SelectObject(mdc, old);
    DeleteDC(mdc);
    auto scene = [&](HDC dc) {
        const POINT pts[3] = {{30, 5}, {30, 25}, {20, 5}};
        PlgBlt(dc, pts, src.c.dc, 0, 0, 4, 2, nullptr, 0, 0);
        MaskBlt(dc, 2, 30, 4, 2, src.c.dc, 0, 0, mask, 0, 0, MAKEROP4(SRCCOPY, 0x00AA0029));
        MoveToEx(dc, 2, 20, nullptr);
        AngleArc(dc, 10, 20, 6, 0, 180);
        LineTo(dc, 8, 38);
    };
    DibCanvas direct(40, 40), played(40, 40);
    direct.Fill(0xFFFFFF);
    played.Fill(0xFFFFFF);
    scene(direct.dc);
    HENHMETAFILE emf = RecordSquare(40, scene);
    ASSERT_NE(emf, nullptr);
    EXPECT_EQ(CountRecords(emf, EMR_PLGBLT), 1);
    EXPECT_EQ(CountRecords(emf, EMR_MASKBLT), 1);
    EXPECT_EQ(CountRecords(emf, EMR_ANGLEARC), 1);
    RECT whole{0, 0, 40, 40};
    ASSERT_TRUE(PlayEnhMetaFile(played.dc, emf, &whole));
    direct.Save("plg_direct");
    played.Save("plg_played");
    int differ = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            differ += direct.Rgb(x, y) != played.Rgb(x, y);
    EXPECT_LE(differ, 16);
    for (int x = 2; x < 6; ++x)
        EXPECT_EQ(direct.Rgb(x, 31), played.Rgb(x, 31)) << x;
    EXPECT_EQ(played.Rgb(3, 31), 0xFFFFFFu);  // masked out: the destination stays
    EXPECT_EQ(played.Rgb(4, 31), 0x0000FFu);
    EXPECT_EQ(played.Rgb(25, 22), 0x0000FFu);
    DeleteEnhMetaFile(emf);
    DeleteObject(mask);
}

}  // namespace
