#include "gdiplus_stroking.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "../../../platform/win32/gdi/tests/memory_canvas.h"
#include "emf_trace.h"
#include "gdiplus_binding.h"
#include "arrowheads.h"
#include "gdiplus_loader.h"
#include "legacy_stroking.h"

namespace {

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnvGdiplusStroking {
public:
    ScopedEnvGdiplusStroking(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        setenv(name, value, 1);
    }
    ~ScopedEnvGdiplusStroking() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEnvGdiplusStroking(const ScopedEnvGdiplusStroking&) = delete;
    ScopedEnvGdiplusStroking& operator=(const ScopedEnvGdiplusStroking&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// A white 64 x 64 surface read as 0xRRGGBB.
class Surface {
public:
    Surface() { canvas.Clear(); }
    DWORD At(int x, int y) const {
        GdiFlush();
        return reinterpret_cast<const DWORD*>(canvas.Bits())[y * kSize + x] & 0xFFFFFF;
    }
    static constexpr int kSize = 64;
    MemoryCanvas canvas{kSize, kSize};
    HDC dc = canvas.Dc();
};

ShapeLineAttributes Line(int dash, int compound, float width, COLORREF colour) {
    ShapeLineAttributes line{};
    line.dashStyle = dash;
    line.compoundStyle = compound;
    line.lineColor = colour;
    line.patternType = kLineNone;
    line.lineWidth = width;
    line.beginArrowStyle = 1;
    line.endArrowStyle = 1;
    return line;
}

const POINT kAcross[] = {{4, 32}, {60, 32}};

TEST(GdiPlusStroking, HatchStylesOfThePatternTypes) {
    const std::pair<int, GpHatchStyle> cases[] = {{1, 6},   {12, 17}, {13, 29}, {17, 49}, {34, 4},  {36, 50},
                                                  {38, 36}, {39, 52}, {40, 38}, {41, 51}, {48, 37}, {0, 52},
                                                  {49, 52}, {-2, 52}};
    for (const auto& [pattern, hatch] : cases)
        EXPECT_EQ(PatternToHatchStyle(pattern), hatch) << pattern;
}

TEST(GdiPlusStroking, ArgbAndPenArrays) {
    EXPECT_EQ(ColorRefToArgb(RGB(0x11, 0x22, 0x33), 0x80), 0x80112233u);
    EXPECT_EQ(ColorRefToArgb(RGB(0xFF, 0, 0), 0), 0x00FF0000u);

    REAL array[6];
    ASSERT_EQ(GdipDashArray(6, array), 6);
    EXPECT_EQ(std::vector<REAL>(array, array + 6), (std::vector<REAL>{9, 3, 1, 3, 1, 3}));  // 9, not 8
    ASSERT_EQ(GdipDashArray(3, array), 2);
    EXPECT_EQ(std::vector<REAL>(array, array + 2), (std::vector<REAL>{1, 1}));
    EXPECT_EQ(GdipDashArray(1, array), 0);
    EXPECT_EQ(GdipDashArray(12, array), 0);

    ASSERT_EQ(GdipCompoundArray(4, array), 4);
    EXPECT_EQ(std::vector<REAL>(array, array + 4), (std::vector<REAL>{0, 0.6f, 0.8f, 1}));
    EXPECT_EQ(GdipCompoundArray(5, array), 6);
    EXPECT_EQ(GdipCompoundArray(1, array), 0);
    EXPECT_EQ(GdipCompoundArray(6, array), 0);
}

TEST(GdiPlusStroking, CapsOfEveryStyleCanBeMade) {
    if (!LoadGdiPlus())
        GTEST_SKIP() << "no GDI+ library";
    for (int style = 3; style <= 6; ++style) {
        GpCustomLineCap* cap = CreateGdipArrowCap(style, 2, 2);
        EXPECT_NE(cap, nullptr) << style;
        if (cap)
            GdipDeleteCustomLineCap(cap);
    }
    EXPECT_EQ(CreateGdipArrowCap(2, 2, 2), nullptr);
    EXPECT_EQ(CreateGdipArrowCap(4, 2, 0), nullptr);  // no width to fit the notch to
}

// The path StrokeOutline takes shows in the pixels: only GDI+ honours transparency.
TEST(GdiPlusStroking, TransparencyOnlyOnTheGdiPlusPath) {
    if (!LoadGdiPlus())
        GTEST_SKIP() << "no GDI+ library";
    auto line = Line(1, 1, 6, RGB(0, 0, 0));
    line.lineTransparency = 0.5f;
    {
        Surface s;
        EXPECT_EQ(StrokeOutline(s.dc, kAcross, 2, &line, FALSE), 1);
        const DWORD mid = s.At(32, 32);
        EXPECT_GT(mid & 0xFF, 0x60u);
        EXPECT_LT(mid & 0xFF, 0xA0u);
        EXPECT_EQ(s.At(32, 20), 0xFFFFFFu);
    }
    {
        const ScopedEnvGdiplusStroking windows95("PD_WINDOWS_VERSION", "9x:4.0");
        Surface s;
        EXPECT_EQ(StrokeOutline(s.dc, kAcross, 2, &line, FALSE), 1);
        EXPECT_EQ(s.At(32, 32), 0u);  // the legacy path draws opaque
    }
    {
        // A metafile cannot host the library's graphics: the line is recorded with GDI pens.
        EmfTrace trace;
        EXPECT_EQ(StrokeOutline(trace.dc, kAcross, 2, &line, FALSE), 1);
        const auto calls = trace.Finish();
        ASSERT_EQ(EmfTrace::Figures(calls).size(), 1u);
        EXPECT_EQ(EmfTrace::Figures(calls)[0].type, DWORD(EMR_POLYLINE));
    }
}

TEST(GdiPlusStroking, PatternLineIsOpaqueAndDashesLeaveGaps) {
    if (!LoadGdiPlus())
        GTEST_SKIP() << "no GDI+ library";
    Surface s;
    auto pattern = Line(kLineNone, 1, 8, RGB(0, 0, 0));
    pattern.patternType = 7;
    pattern.patternBackColor = RGB(255, 0, 0);
    pattern.lineTransparency = 0.9f;
    EXPECT_EQ(StrokeOutlineGdiPlus(s.dc, kAcross, 2, 0, 25, &pattern, FALSE), 1);
    int black = 0, red = 0;
    for (int x = 16; x < 48; ++x) {
        const DWORD c = s.At(x, 32);
        black += c == 0;
        red += c == 0xFF0000;
    }
    EXPECT_EQ(black + red, 32);  // no pixel mixed with the white below
    EXPECT_GT(black, 4);
    EXPECT_GT(red, 4);

    Surface dashed;
    const POINT along[] = {{0, 10}, {64, 10}};
    auto line = Line(7, 1, 2, RGB(0, 0, 0));  // 8, 3 pen widths: 16 on, 6 off
    EXPECT_EQ(StrokeOutlineGdiPlus(dashed.dc, along, 2, line.lineColor, 255, &line, FALSE), 1);
    EXPECT_EQ(dashed.At(8, 10), 0u);
    EXPECT_EQ(dashed.At(19, 10), 0xFFFFFFu);
    EXPECT_EQ(dashed.At(28, 10), 0u);
}

// Caps are sized in pen widths: a 2-px line with class-3 heads spreads well beyond it.
// (The filled custom caps of styles 4 to 6 are made, but the library on this platform
// does not paint custom fill paths.)
TEST(GdiPlusStroking, ArrowheadCapsAtBothEnds) {
    if (!LoadGdiPlus())
        GTEST_SKIP() << "no GDI+ library";
    for (int style : {2, 3}) {
        Surface s;
        auto line = Line(1, 1, 2, RGB(0, 0, 0));
        line.beginArrowStyle = line.endArrowStyle = style;
        line.beginArrowLengthClass = line.endArrowLengthClass = 3;
        line.beginArrowWidthClass = line.endArrowWidthClass = 3;
        EXPECT_EQ(StrokeOutlineGdiPlus(s.dc, kAcross, 2, line.lineColor, 255, &line, FALSE), 1);
        EXPECT_EQ(s.At(32, 32), 0u) << style;
        int spread = 0;
        for (int y = 20; y < 44; ++y)
            for (int x = 44; x < 64; ++x)
                spread += s.At(x, y) != 0xFFFFFF && (y < 30 || y > 34);
        EXPECT_GT(spread, 10) << style;  // beyond the 2-px line near the end
    }
}

TEST(GdiPlusStroking, PenKeepsItsDefaultCapWhereNoCustomCapIsMade) {
    if (!LoadGdiPlus())
        GTEST_SKIP() << "no GDI+ library";
    GpPen* pen = nullptr;
    ASSERT_EQ(GdipCreatePen1(0xFF000000, 4, GpUnit(0), &pen), Gdiplus::Ok);
    auto line = Line(1, 1, 4, RGB(0, 0, 0));
    line.beginArrowStyle = kArrowStealth;  // no width to fit its notch to: cannot be made
    line.beginArrowLengthClass = 2;
    line.beginArrowWidthClass = 0;
    line.endArrowStyle = kArrowStealth;
    line.endArrowLengthClass = line.endArrowWidthClass = 2;
    SetGdipPenCaps(pen, &line);
    GpLineCap start = GpLineCap(-1), end = GpLineCap(-1);
    ASSERT_EQ(GdipGetPenStartCap(pen, &start), Gdiplus::Ok);
    ASSERT_EQ(GdipGetPenEndCap(pen, &end), Gdiplus::Ok);
    EXPECT_EQ(int(start), 0);   // flat, as the pen was made
    EXPECT_EQ(int(end), 0xFF);   // custom
    GdipDeletePen(pen);
}

TEST(GdiPlusStroking, NoGraphicsOnTheDeviceContextDrawsNothing) {
    auto line = Line(1, 1, 2, 0);
    EmfTrace trace;
    EXPECT_EQ(StrokeOutlineGdiPlus(trace.dc, kAcross, 2, 0, 255, &line, FALSE), 0);
    EXPECT_EQ(StrokeOutlineGdiPlus(nullptr, nullptr, 2, 0, 255, &line, FALSE), 0);
    EXPECT_TRUE(EmfTrace::Figures(trace.Finish()).empty());
}

// Pattern lines on the legacy path are bands between two offsets of the outline.
TEST(LegacyPatternBands, ClosedThickThinFillsItsTwoBands) {
    Surface s;
    auto line = Line(kLineNone, 4, 10, RGB(0, 0, 0));
    line.patternType = 7;
    line.patternBackColor = RGB(255, 0, 0);
    const POINT square[] = {{20, 20}, {20, 44}, {44, 44}, {44, 20}};
    EXPECT_EQ(StrokeOutlineSpecial(s.dc, square, 4, &line, TRUE), 1);
    // Left edge at x = 20: bands [+5, +7] outside and [-3, +3] across the edge.
    const auto painted = [&](int x) { return s.At(x, 32) != 0xFFFFFF; };
    EXPECT_FALSE(painted(11));
    EXPECT_TRUE(painted(14));
    EXPECT_FALSE(painted(16));
    EXPECT_TRUE(painted(18));
    EXPECT_TRUE(painted(21));
    EXPECT_FALSE(painted(25));
    EXPECT_FALSE(painted(32));  // the inside stays empty
    EXPECT_TRUE(painted(50));   // the right edge mirrors the left
    EXPECT_FALSE(painted(48));
}

TEST(LegacyPatternBands, OpenDoubleLineAndRefusals) {
    Surface s;
    auto line = Line(kLineNone, 2, 12, RGB(0, 0, 0));
    line.patternType = 30;  // full and empty rows alternate
    line.patternBackColor = RGB(0, 0, 255);
    EXPECT_EQ(StrokeOutlineSpecial(s.dc, kAcross, 2, &line, FALSE), 1);
    // Bands [+2, +6] and [-6, -2] about y = 32; the middle stays white.
    for (int y : {27, 28, 29, 35, 36, 37})
        EXPECT_NE(s.At(32, y), 0xFFFFFFu) << y;
    for (int y : {24, 31, 32, 33, 40})
        EXPECT_EQ(s.At(32, y), 0xFFFFFFu) << y;

    line.compoundStyle = 7;
    EXPECT_EQ(StrokePatternedOutline(s.dc, kAcross, 2, &line, FALSE), 0);
    line.compoundStyle = 1;
    line.patternType = 60;  // no such pattern
    EXPECT_EQ(StrokePatternedOutline(s.dc, kAcross, 2, &line, FALSE), 0);
    EXPECT_EQ(StrokePatternedOutline(s.dc, nullptr, 2, &line, FALSE), 0);
}

}  // namespace
