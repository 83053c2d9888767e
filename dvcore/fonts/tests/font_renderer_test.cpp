// The embedded-font renderer over the font-engine kit: loading packages, selecting and
// evicting instances, measuring, and drawing runs on 24-bit surfaces.
#include "font_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "coverage_blend.h"
#include "fontkit.h"
#include "package_builder.h"
#include "text_surface.h"

namespace {

class RendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_package = pdtest::BuildPackage(pdtest::AsciiRecipe());
        m_handle = m_renderer.LoadFontFromPackage(kPDFontSourceMemory, m_package.data(),
                                                  static_cast<long>(m_package.size()), 0);
        ASSERT_EQ(m_handle, 1);
    }

    PDRunDescription Run(int size = -20) {
        PDRunDescription run;
        run.SetFaceName("Test Sans");
        run.weight = 400;
        run.xSize = 0;
        run.ySize = static_cast<SHORT>(size);
        return run;
    }

    CPDFontRenderer m_renderer;
    pdtest::PackageBytes m_package;
    int m_handle = 0;
};

const WORD kHello[] = {'H', 'e', 'l', 'l', 'o'};

}  // namespace

TEST_F(RendererTest, SelectsByNameWeightAndSize) {
    PDRunDescription run = Run();
    EXPECT_EQ(m_renderer.SelectFontInstance(run), kPDRendererOk);
    EXPECT_NE(m_renderer.GetCurrentInstance(), kPDNoInstance);
    // Ascent in pixels: 1800 of 2048 at 20 pixels; the stored ascent holds the internal
    // leading already, so nothing is added for a negative size.
    EXPECT_EQ(m_renderer.GetLineMetrics()[0], 18);

    struct Case {
        const char* face;
        int weight;
        int size;
        int result;
    } cases[] = {{"test sans", 400, -20, kPDRendererNoFont},
                 {"Test Sans", 700, -20, kPDRendererNoFont},
                 {"Test Sans", 400, 0, kPDRendererNoFont},
                 {"Other", 400, -20, kPDRendererNoFont},
                 {"Test Sans", 400, 30, kPDRendererOk}};
    for (const Case& c : cases) {
        PDRunDescription other = Run(c.size);
        other.SetFaceName(c.face);
        other.weight = c.weight;
        EXPECT_EQ(m_renderer.SelectFontInstance(other), c.result) << c.face << " " << c.weight;
    }
}

TEST_F(RendererTest, AnglesReduceKeepingTheirSign) {
    for (auto [in, out] : {std::pair{3605, 5}, std::pair{-5, -5}, std::pair{7200, 0}, std::pair{900, 900}}) {
        PDRunDescription run = Run();
        run.angle = static_cast<SHORT>(in);
        m_renderer.SelectFontInstance(run);
        EXPECT_EQ(run.angle, out);
    }
}

TEST_F(RendererTest, SameDescriptionTwiceDoesNoKitWork) {
    PDRunDescription run = Run();
    ASSERT_EQ(m_renderer.SelectFontInstance(run), kPDRendererOk);
    long work = FK_WorkCount(m_renderer.GetFontManager());
    PDRunDescription again = Run();
    ASSERT_EQ(m_renderer.SelectFontInstance(again), kPDRendererOk);
    EXPECT_EQ(FK_WorkCount(m_renderer.GetFontManager()), work);
}

TEST_F(RendererTest, SixtyFifthInstanceEvictsTheLeastUsed) {
    PDRunDescription busy = Run(10);
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(m_renderer.SelectFontInstance(busy), kPDRendererOk);
    }
    for (int size = 11; size < 11 + 63; ++size) {
        PDRunDescription run = Run(size);
        ASSERT_EQ(m_renderer.SelectFontInstance(run), kPDRendererOk);
    }
    ASSERT_EQ(m_renderer.GetInstanceCount(), 64);
    PDRunDescription next = Run(200);
    ASSERT_EQ(m_renderer.SelectFontInstance(next), kPDRendererOk);
    EXPECT_EQ(m_renderer.GetInstanceCount(), 64);
    // The busy instance is still there: selecting it again makes nothing new.
    long work = FK_WorkCount(m_renderer.GetFontManager());
    ASSERT_EQ(m_renderer.SelectFontInstance(busy), kPDRendererOk);
    EXPECT_EQ(FK_WorkCount(m_renderer.GetFontManager()), work + 0) << "only the scaler is kept";
    EXPECT_EQ(m_renderer.GetInstanceCount(), 64);
}

TEST_F(RendererTest, MeasuresWithAndWithoutAdvances) {
    PDRunDescription run = Run(-20);
    ASSERT_EQ(m_renderer.SelectFontInstance(run), kPDRendererOk);
    // Advances are hundredths of a pixel.
    const int advances[] = {1049, 1000, 1000};
    EXPECT_EQ(m_renderer.MeasureText(kHello, 3, advances), 30);
    // Every box glyph advances half an em: 10 pixels at 20.
    EXPECT_EQ(m_renderer.MeasureText(kHello, 5, nullptr), 50);
    const WORD spaced[] = {'H', ' ', ' '};
    EXPECT_EQ(m_renderer.MeasureGlyphs(spaced, 3, nullptr), 10);
}

TEST_F(RendererTest, HelloDrawsInkInsideItsRunBox) {
    TextSurface surface(120, 50);
    m_renderer.SetDC(surface.Dc());
    PDRunDescription run = Run(-20);
    ASSERT_EQ(m_renderer.SelectFontInstance(run), kPDRendererOk);
    PDTextRun text{10, 30, kHello, 5, nullptr, {0, 0}};
    ASSERT_TRUE(m_renderer.DrawGlyphRun(text, run, POINT{10, 30}, true));
    RECT ink = surface.Ink();
    ASSERT_LT(ink.left, ink.right) << "no ink";
    // Boxes from 1/16 em right of the pen to 7/16 em, and from the baseline to 1400/2048 em up.
    EXPECT_GE(ink.left, 10);
    EXPECT_LE(ink.right, 10 + 50);
    EXPECT_GE(ink.top, 30 - 15);
    EXPECT_LE(ink.bottom, 30 + 1);
    // Solid interiors stay solid: the middle of the first box is text colour.
    EXPECT_EQ(GetPixel(surface.Dc(), 15, 24), RGB(0, 0, 0));
}

TEST_F(RendererTest, UnderlineAddsARowAcrossTheRun) {
    for (bool underline : {false, true}) {
        SCOPED_TRACE(underline);
        TextSurface surface(120, 50);
        m_renderer.SetDC(surface.Dc());
        PDRunDescription run = Run(-20);
        run.styleFlags = underline ? kPDRunUnderline : 0;
        ASSERT_EQ(m_renderer.SelectFontInstance(run), kPDRendererOk);
        PDTextRun text{10, 30, kHello, 5, nullptr, {0, 0}};
        ASSERT_TRUE(m_renderer.DrawGlyphRun(text, run, POINT{10, 30}, true));
        // Two pixels below the baseline, between the glyph boxes too.
        int below = surface.DarkInRow(30 + 2, 10, 60);
        if (underline) {
            EXPECT_GE(below, 45);
        } else {
            EXPECT_EQ(below, 0);
        }
    }
}

TEST_F(RendererTest, AngleNinetyTurnsTheRunAndItsUnderline) {
    TextSurface surface(80, 120);
    m_renderer.SetDC(surface.Dc());
    // The upright path: the instance is made upright and the run turned afterwards.
    PDRunDescription upright = Run(-20);
    upright.styleFlags = kPDRunUnderline;
    ASSERT_EQ(m_renderer.SelectFontInstance(upright), kPDRendererOk);
    PDRunDescription turned = upright;
    turned.angle = 900;
    PDTextRun text{40, 100, kHello, 5, nullptr, {0, 0}};
    ASSERT_TRUE(m_renderer.DrawGlyphRun(text, turned, POINT{40, 100}, false));
    RECT ink = surface.Ink();
    ASSERT_LT(ink.left, ink.right);
    EXPECT_GT(ink.bottom - ink.top, 45);
    EXPECT_LT(ink.right - ink.left, 25);
    // The run goes up from the reference point; the underline is a column to its right.
    EXPECT_LE(ink.bottom, 101);
    int column = 0;
    for (int y = 100 - 48; y < 100; ++y) column += surface.Dark(40 + 2, y) ? 1 : 0;
    EXPECT_GE(column, 40);
}

// A run turned a quarter either way is drawn whole: its letters stand as tall as the run was
// wide, not cut to the box the run had upright.
TEST_F(RendererTest, AQuarterTurnedRunIsDrawnWhole) {
    for (const SHORT angle : {SHORT(900), SHORT(2700)}) {
        SCOPED_TRACE(angle);
        TextSurface flatSurface(120, 120);
        m_renderer.SetDC(flatSurface.Dc());
        PDRunDescription upright = Run(-20);
        ASSERT_EQ(m_renderer.SelectFontInstance(upright), kPDRendererOk);
        PDTextRun flat{20, 60, kHello, 5, nullptr, {0, 0}};
        ASSERT_TRUE(m_renderer.DrawGlyphRun(flat, upright, POINT{60, 60}, false));
        const RECT wide = flatSurface.Ink();
        ASSERT_LT(wide.left, wide.right);
        TextSurface surface(120, 120);
        m_renderer.SetDC(surface.Dc());
        PDRunDescription turned = upright;
        turned.angle = angle;
        PDTextRun text{60, 60, kHello, 5, nullptr, {0, 0}};
        ASSERT_TRUE(m_renderer.DrawGlyphRun(text, turned, POINT{60, 60}, false));
        const RECT ink = surface.Ink();
        ASSERT_LT(ink.left, ink.right);
        EXPECT_NEAR(ink.bottom - ink.top, wide.right - wide.left, 2);
        EXPECT_NEAR(ink.right - ink.left, wide.bottom - wide.top, 2);
    }
}

TEST_F(RendererTest, OpaqueBackgroundFillsTheBoxWithoutInk) {
    TextSurface surface(60, 40);
    SetBkMode(surface.Dc(), OPAQUE);
    SetBkColor(surface.Dc(), RGB(0, 0, 255));
    m_renderer.SetDC(surface.Dc());
    PDRunDescription run = Run(-20);
    ASSERT_EQ(m_renderer.SelectFontInstance(run), kPDRendererOk);
    const WORD space[] = {' ', ' '};
    PDTextRun text{5, 25, space, 2, nullptr, {0, 0}};
    ASSERT_TRUE(m_renderer.DrawGlyphRun(text, run, POINT{5, 25}, true));
    EXPECT_EQ(GetPixel(surface.Dc(), 10, 20), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(surface.Dc(), 50, 20), RGB(255, 255, 255));
}

TEST_F(RendererTest, PrinterRunIsFilledRowByRowInTheTextColour) {
    TextSurface surface(120, 50);
    m_renderer.SetDC(surface.Dc());
    m_renderer.SetGreyLevel(kPDGreyPrinter);
    PDRunDescription run = Run(-20);
    ASSERT_EQ(m_renderer.SelectFontInstance(run), kPDRendererOk);
    SetTextColor(surface.Dc(), RGB(200, 0, 0));
    PDTextRun text{10, 30, kHello, 5, nullptr, {0, 0}};
    ASSERT_TRUE(m_renderer.DrawTextRun(text, run, POINT{10, 30}));
    EXPECT_EQ(GetPixel(surface.Dc(), 15, 24), RGB(200, 0, 0));
    EXPECT_EQ(GetPixel(surface.Dc(), 100, 24), RGB(255, 255, 255));
}

TEST(RendererBlend, KeyColoursAndCoverageWeights) {
    EXPECT_EQ(PDPrinterKeyColour(RGB(0, 0, 0)), RGB(255, 255, 255));
    EXPECT_EQ(PDPrinterKeyColour(RGB(255, 255, 255)), RGB(0, 0, 0));
    EXPECT_EQ(PDPrinterKeyColour(RGB(128, 128, 128)), RGB(0, 0, 0));
    EXPECT_EQ(PDPrinterKeyColour(RGB(0, 0, 255)), RGB(255, 255, 255));
    // Full coverage is solid and no weight wraps back down.
    EXPECT_EQ(PDCoverageWeight(255), 255);
    EXPECT_EQ(PDCoverageWeight(0), 0);
    for (int k = 1; k < 256; ++k) {
        EXPECT_GE(PDCoverageWeight(static_cast<BYTE>(k)), PDCoverageWeight(static_cast<BYTE>(k - 1))) << k;
    }
    BYTE pixel[3] = {255, 255, 255};
    PDBlendPixel(pixel, RGB(0, 0, 0), PDCoverageWeight(255));
    EXPECT_EQ(pixel[0], 0);
}

TEST(RendererFallback, SystemTextDrawsWhenNoEmbeddedFontFits) {
    CPDFontRenderer renderer;
    PDRunDescription run;
    run.SetFaceName("A face name far longer than the thirty-one characters a run holds");
    EXPECT_EQ(std::string(run.faceName).size(), 31u);
    run.ySize = -20;
    EXPECT_EQ(renderer.SelectFontInstance(run), kPDRendererNoFont);
    TextSurface surface(120, 40);
    const WCHAR text[] = u"Hello";
    ASSERT_TRUE(CPDFontRenderer::DrawTextFallback(surface.Dc(), 5, 30, text, 5, nullptr, false));
    RECT ink = surface.Ink();
    EXPECT_LT(ink.left, ink.right);
}

// Runs hold their codes in the order they are seen: the system output draws them so, as the
// renderer's own glyph output does, and does not turn right-to-left text round again.
TEST(RendererFallback, SystemTextDrawsTheCodesInTheirStoredOrder) {
    const WCHAR seen[] = u"\u05dd\u05d5\u05dc\u05e9";     // a Hebrew word as it is seen
    const WCHAR logical[] = u"\u05e9\u05dc\u05d5\u05dd";  // the same word as it is typed
    TextSurface stored(160, 50), typed(160, 50);
    LOGFONTA lf{};
    lf.lfHeight = -32;
    std::strcpy(lf.lfFaceName, "DejaVu Sans");
    HFONT font = CreateFontIndirectA(&lf);
    HGDIOBJ old1 = SelectObject(stored.Dc(), font), old2 = SelectObject(typed.Dc(), font);
    ASSERT_TRUE(CPDFontRenderer::DrawTextFallback(stored.Dc(), 10, 40, seen, 4, nullptr, false));
    // The system's own reading of the typed word gives the order it is seen in.
    ASSERT_TRUE(ExtTextOutW(typed.Dc(), 10, 40, ETO_RTLREADING, nullptr, logical, 4, nullptr));
    int differ = 0, inked = 0;
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 160; ++x) {
            differ += stored.Dark(x, y) != typed.Dark(x, y) ? 1 : 0;
            inked += stored.Dark(x, y) ? 1 : 0;
        }
    }
    EXPECT_GT(inked, 100);
    EXPECT_EQ(differ, 0);
    SelectObject(stored.Dc(), old1);
    SelectObject(typed.Dc(), old2);
    DeleteObject(font);
}

TEST(RendererBounds, RotatedBoxBounds) {
    RECT box{0, 0, 10, 4};
    RECT turned = CPDFontRenderer::RotatedRunBounds(box, POINT{0, 0}, 90.0);
    EXPECT_NEAR(turned.right - turned.left, 4, 1);
    EXPECT_NEAR(turned.bottom - turned.top, 10, 1);
}

TEST_F(RendererTest, AdvancesAreRefittedOnlyWhenCloseOrInOldDocuments) {
    struct Case {
        BYTE version;
        std::vector<int> given;
        std::vector<int> drawn;
    } cases[] = {
        // Twice the font's own advance for a letter: kept as given from version 10 on.
        {14, {2000, 1000, 1000}, {2000, 1000, 1000}},
        // Older documents refit: whole pixels first, then equal fractions.
        {9, {2000, 1000, 1000}, {1333, 1333, 1333}},
        // Close to the font's own: one pixel spread in equal fractions.
        {14, {1100, 1000, 1000}, {1033, 1033, 1033}},
    };
    const WORD codes[] = {'a', 'b', 'c'};
    for (const Case& c : cases) {
        TextSurface surface(80, 40);
        m_renderer.SetDC(surface.Dc());
        PDRendererDocument doc;
        doc.formatVersion = c.version;
        m_renderer.SetDocument(doc);
        PDRunDescription run = Run(-20);
        ASSERT_EQ(m_renderer.SelectFontInstance(run), kPDRendererOk);
        std::vector<int> advances = c.given;
        PDTextRun text{5, 30, codes, 3, advances.data(), {0, 0}};
        ASSERT_TRUE(m_renderer.DrawGlyphRun(text, run, POINT{5, 30}, true));
        EXPECT_EQ(advances, c.drawn) << int(c.version);
    }
}

TEST_F(RendererTest, PresentationsHalveTheLineThickness) {
    PDRunDescription run = Run(-200);
    ASSERT_EQ(m_renderer.SelectFontInstance(run), kPDRendererOk);
    EXPECT_EQ(m_renderer.GetLineMetrics()[6], 10);
    PDRendererDocument show;
    std::strcpy(show.fileTag, "PPT");
    m_renderer.SetDocument(show);
    PDRunDescription other = Run(-201);
    ASSERT_EQ(m_renderer.SelectFontInstance(other), kPDRendererOk);
    EXPECT_EQ(m_renderer.GetLineMetrics()[6], 5);
}

TEST_F(RendererTest, TabsWithAdvancesOnlyMoveThePenInNewerDocuments) {
    pdtest::PackageRecipe recipe;
    recipe.faceName = "Tab Sans";
    recipe.chars = pdtest::Boxes(u"\tab");
    pdtest::PackageBytes package = pdtest::BuildPackage(recipe);
    ASSERT_EQ(m_renderer.LoadFontFromPackage(kPDFontSourceMemory, package.data(), static_cast<long>(package.size()), 0),
              2);
    for (int kind : {0, 100}) {
        SCOPED_TRACE(kind);
        TextSurface surface(100, 40);
        m_renderer.SetDC(surface.Dc());
        PDRendererDocument doc;
        doc.kind = kind;
        m_renderer.SetDocument(doc);
        PDRunDescription run = Run(-20);
        run.SetFaceName("Tab Sans");
        ASSERT_EQ(m_renderer.SelectFontInstance(run), kPDRendererOk);
        // A code the font lacks draws nothing either way.
        const WORD codes[] = {'a', 9, 0x2603, 'b'};
        int advances[] = {1000, 1000, 1000, 1000};
        PDTextRun text{5, 30, codes, 4, advances, {0, 0}};
        ASSERT_TRUE(m_renderer.DrawGlyphRun(text, run, POINT{5, 30}, true));
        EXPECT_GT(surface.DarkInRow(25, 5, 15), 0);
        EXPECT_EQ(surface.DarkInRow(25, 15, 25) > 0, kind < 100);
        EXPECT_EQ(surface.DarkInRow(25, 25, 35), 0);
        EXPECT_GT(surface.DarkInRow(25, 35, 45), 0);
    }
}

// A face a document uses in two character sets comes as two packages of one name: a run takes
// the one recorded for its own set (the other lacks its characters); a run of a set neither
// was recorded for takes the first, as ever.
TEST(RendererCharSets, ARunTakesThePackageOfItsOwnCharacterSet) {
    constexpr BYTE kHebrewSet = 177;
    pdtest::PackageRecipe hebrew;
    hebrew.chars = pdtest::Boxes(u"\u05D5\u05E9");
    pdtest::PackageBytes latinBytes = pdtest::BuildPackage(pdtest::AsciiRecipe());
    pdtest::PackageBytes hebrewBytes = pdtest::BuildPackage(hebrew);
    CPDFontRenderer renderer;
    const int latin = renderer.LoadFontFromPackage(kPDFontSourceMemory, latinBytes.data(),
                                                   static_cast<long>(latinBytes.size()), 0);
    const int other = renderer.LoadFontFromPackage(kPDFontSourceMemory, hebrewBytes.data(),
                                                   static_cast<long>(hebrewBytes.size()), 0);
    ASSERT_EQ(latin, 1);
    ASSERT_EQ(other, 2);
    renderer.SetFontCharSet(latin, ANSI_CHARSET);
    renderer.SetFontCharSet(other, kHebrewSet);
    const WORD kShin[] = {0x05E9};
    const struct {
        BYTE style;
        const WORD* codes;
        bool ink;
    } cases[] = {
        {kHebrewSet, kShin, true},
        {ANSI_CHARSET, kHello, true},
        {ANSI_CHARSET, kShin, false},      // the first package has no such character
        {DEFAULT_CHARSET, kHello, true},   // no package of its set: the first
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.style) << " " << c.codes[0]);
        TextSurface surface(120, 50);
        renderer.SetDC(surface.Dc());
        PDRunDescription run;
        run.SetFaceName("Test Sans");
        run.weight = 400;
        run.ySize = -20;
        run.style = c.style;
        ASSERT_EQ(renderer.SelectFontInstance(run), kPDRendererOk);
        PDTextRun text{10, 30, c.codes, 1, nullptr, {0, 0}};
        ASSERT_TRUE(renderer.DrawGlyphRun(text, run, POINT{10, 30}, true));
        const RECT ink = surface.Ink();
        EXPECT_EQ(ink.left < ink.right, c.ink);
    }
}
