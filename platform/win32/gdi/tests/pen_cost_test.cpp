// Pens far wider than the target: they draw what a pen just wide enough to cover the
// target draws, in a time that does not grow with the width.
#include "gdi_fixture.h"

#include <chrono>

namespace {

constexpr int kPenCanvasSize = 48;
constexpr int kHugeWidth = 16777219;
// Wide enough to cost cairo much, narrow enough for its fixed-point coordinates.
constexpr int kWideWidths[] = {kHugeWidth, 1 << 20, 300000};
// Wider than the canvas's diagonal twice over: covers all the canvas that any pen can.
constexpr int kCoveringWidth = 4 * kPenCanvasSize;

using Clock = std::chrono::steady_clock;

struct PenCase {
    const char* name;
    DWORD style;  // 0: a cosmetic CreatePen pen; else the style of a geometric pen
    bool paints;  // whether the wide pen leaves any ink on the canvas
    void (*draw)(HDC dc);
};

HPEN MakePen(DWORD style, int width) {
    if (style == 0)
        return CreatePen(PS_SOLID, width, RGB(200, 0, 0));
    LOGBRUSH brush{BS_SOLID, RGB(200, 0, 0), 0};
    return ExtCreatePen(PS_GEOMETRIC | style, static_cast<DWORD>(width), &brush, 0, nullptr);
}

double DrawSeconds(DibCanvas& canvas, const PenCase& c, int width) {
    canvas.Fill(0xFFFFFF);
    HPEN pen = MakePen(c.style, width);
    HGDIOBJ old = SelectObject(canvas.dc, pen);
    SelectObject(canvas.dc, GetStockObject(NULL_BRUSH));
    const auto start = Clock::now();
    c.draw(canvas.dc);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    SelectObject(canvas.dc, old);
    DeleteObject(pen);
    return seconds;
}

const PenCase kCases[] = {
    {"arc", 0, true, [](HDC dc) { Arc(dc, 10, 10, 30, 30, 30, 20, 10, 20); }},
    // The pen's reach covers the middle of the ellipse too.
    {"ellipse", 0, true, [](HDC dc) { Ellipse(dc, 5, 5, 40, 25); }},
    {"flat line", PS_ENDCAP_FLAT | PS_JOIN_MITER, true,
     [](HDC dc) {
         MoveToEx(dc, 20, 4, nullptr);
         LineTo(dc, 20, 30);
     }},
    {"square polyline", PS_ENDCAP_SQUARE | PS_JOIN_BEVEL, true,
     [](HDC dc) {
         const POINT points[] = {{8, 8}, {30, 12}, {16, 36}};
         Polyline(dc, points, 3);
     }},
    {"dashed arc", PS_DASH | PS_ENDCAP_ROUND, true,
     [](HDC dc) { Arc(dc, 12, 12, 36, 36, 36, 24, 12, 24); }},
};

TEST(PenCost, AHugePenDrawsLikeAPenThatCoversTheTarget) {
    for (const PenCase& c : kCases) {
        for (int width : kWideWidths) {
            DibCanvas huge(kPenCanvasSize, kPenCanvasSize), covering(kPenCanvasSize, kPenCanvasSize);
            const double seconds = DrawSeconds(huge, c, width);
            const double coveringSeconds = DrawSeconds(covering, c, kCoveringWidth);
            // Of the covering pen's order, measured in the same run: a cost that grew with the
            // width would be thousands of times more.
            EXPECT_LT(seconds, 0.5 + 20 * coveringSeconds) << c.name << " " << width;
            int differences = 0;
            int painted = 0;
            for (int y = 0; y < kPenCanvasSize; ++y)
                for (int x = 0; x < kPenCanvasSize; ++x) {
                    differences += huge.Rgb(x, y) != covering.Rgb(x, y);
                    painted += huge.Rgb(x, y) == 0xC80000;
                }
            EXPECT_EQ(differences, 0) << c.name << " " << width;
            EXPECT_EQ(painted > 0, c.paints) << c.name << " " << width;
        }
    }
}

// Recorded without a description, as most callers do.
TEST(PenCost, AMetafileWithAHugePenPlaysQuickly) {
    HDC ref = CreateCompatibleDC(nullptr);
    RECT frame{0, 0, 1000, 1000};
    HDC rec = CreateEnhMetaFileA(ref, nullptr, &frame, nullptr);
    DeleteDC(ref);
    ASSERT_NE(rec, nullptr);
    HPEN pen = CreatePen(PS_SOLID, kHugeWidth, RGB(0, 0, 255));
    SelectObject(rec, pen);
    Arc(rec, 10, 10, 30, 30, 30, 20, 10, 20);
    Arc(rec, -4000, -4000, 4000, 4000, 4000, 0, -4000, 0);
    HENHMETAFILE emf = CloseEnhMetaFile(rec);
    DeleteObject(pen);
    ASSERT_NE(emf, nullptr);

    DibCanvas canvas(32, 32);
    canvas.Fill(0xFFFFFF);
    RECT rect{0, 0, 32, 32};
    const auto start = Clock::now();
    EXPECT_TRUE(PlayEnhMetaFile(canvas.dc, emf, &rect));
    // Generous: only the unbounded cost fails it, not a loaded machine.
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 5.0);
    EXPECT_EQ(canvas.Rgb(16, 16), 0x0000FFu);
    DeleteEnhMetaFile(emf);
}

}  // namespace
