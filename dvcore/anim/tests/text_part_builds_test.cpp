// A build of a shape's text by paragraphs, played by key in a slide show, animates only the
// paragraph of the running step: the effect's frames stay inside that paragraph's bounds.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../../document/page.h"
#include "../../document/view_base.h"
#include "../../objects/anim_clock.h"
#include "../../objects/composite_object.h"
#include "../../objects/fill_format.h"
#include "../../objects/line_format.h"
#include "../../objects/shape_kinds.h"
#include "../../objects/tests/composite_settings.h"
#include "../../objects/tests/drawing_surface.h"
#include "../../objects/tests/text_test_support.h"

namespace {

constexpr int kWidthTextParts = 400;
constexpr int kHeightTextParts = 300;
constexpr UINT kSpaceTextParts = 0x20;
constexpr WORD kBlindsAcrossTextParts = 0x0301;

std::vector<RECT>& RenderedTextParts() {
    static std::vector<RECT> rects;
    return rects;
}

void RecordTextParts(CPDPage*, int operation, const RECT& rect, int) {
    if (operation == kPDFrameRender) {
        RenderedTextParts().push_back(rect);
    }
}

// One paragraph of one run: its text at (x, y).
struct Paragraph {
    std::u16string text;
    SHORT y;
    SHORT x = 20;
};

class TextPartBuilds : public TextPage {
protected:
    void SetUp() override {
        TextPage::SetUp();
        RenderedTextParts().clear();
        PDSetPageFrameObserver(RecordTextParts);
        m_page->SetSize(kWidthTextParts, kHeightTextParts);
        ASSERT_TRUE(m_page->CreateRenderDCs(m_screen.Dc()));
        HBITMAP background = CreateCompatibleBitmap(m_screen.Handle(), kWidthTextParts, kHeightTextParts);
        HDC dc = CreateCompatibleDC(m_screen.Handle());
        HGDIOBJ old = SelectObject(dc, background);
        PatBlt(dc, 0, 0, kWidthTextParts, kHeightTextParts, WHITENESS);
        SelectObject(dc, old);
        DeleteDC(dc);
        m_page->SetBackgroundBitmap(background);
        m_page->SelectDrawBitmap();
        m_page->SetTargetDC(m_screen.Handle());
        m_format = AddFormat(40);
    }
    void TearDown() override {
        PDSetPageFrameObserver(nullptr);
        m_page->DeleteRenderDCs();
        m_composite = nullptr;
        m_frames.clear();
        TextPage::TearDown();
    }

    DWORD AddObject(CPDObject* object) {
        object->SetDocument(&m_doc);
        return static_cast<DWORD>(m_page->AddObject(object, kTestPageKind, false));
    }

    // A 400 x 300 composite at the page's origin holding one shape with a paragraph of the
    // text at each y, built paragraph by paragraph with the effect.
    void PlaceParagraphs(const std::vector<Paragraph>& paragraphs, BYTE level = 1, BYTE unit = 0,
                         bool background = false) {
        auto* shape = new CPDPlainAutoShape();
        BYTE type = 1;
        shape->SetShapeType(&type);
        shape->SetSize(static_cast<DWORD>(MAKELONG(kWidthTextParts, kHeightTextParts)));
        if (background || m_filled) {
            // A filled shape (a line object of no style beside it); with the background flag it
            // builds as a step of its own.
            auto* fill = new CPDFillFormat();
            BYTE record[kPDFillRecordSize] = {kPDFillSolid, 0, 0, 0, 0, 0, 255, 0};
            fill->SetRecord(record);
            shape->SetFillKey(AddObject(fill));
            shape->SetLineKey(AddObject(new CPDLineFormat()));
        }
        AddObject(shape);
        shape->GetFill(m_page);
        shape->GetLine(m_page);
        // The stored body counts its paragraphs.
        auto* stored = new CPDTextBody();
        BYTE record[kPDTextBodyRecordSize] = {};
        PDSetU16(record, kPDTextBodyCount, static_cast<WORD>(paragraphs.size()));
        stored->SetRecord(record);
        shape->SetTextKey(AddObject(stored));
        CPDTextBody* body = shape->GetTextBody(m_page);
        for (const Paragraph& paragraph : paragraphs) {
            auto object = MakeText(m_format, paragraph.text, paragraph.x, paragraph.y, m_alignment);
            const DWORD key = AddObject(object.release());
            m_frames.push_back(OneRunFrame(&m_doc, body, m_page, key, paragraph.text));
        }
        m_composite = new CPDCompositeObject();
        m_composite->SetDocument(&m_doc);
        CPDCompositePlacement p;
        p.width = kWidthTextParts;
        p.height = kHeightTextParts;
        p.storedChildCount = 1;
        PDBuildRecord build;
        build.order = 1;
        build.entryEffect = m_effect;
        build.advanceMode = m_advance;
        build.textBuild[0] = level;  // 1: paragraphs of level 1 and above, one a step; 16: the whole text
        build.textBuild[1] = unit;   // 0 paragraphs, 1 words, 2 letters
        build.textBuild[3] = background ? 1 : 0;
        LinkCompositeSettings(p, m_doc, *m_page, &build, nullptr);
        m_composite->SetPlacement(p);
        CPDCompositeChild child{0, 0, shape, shape->GetKey()};
        m_composite->AddChild(&child);
        ASSERT_NE(m_page->AddObject(m_composite, 4, false), 0);
        m_page->RebuildObjectLists();
    }

    // The smallest rectangle holding every frame rendered since the last call.
    RECT TakeRenderedBounds() {
        RECT all = {kWidthTextParts, kHeightTextParts, 0, 0};
        for (const RECT& r : RenderedTextParts()) {
            all = {std::min(all.left, r.left), std::min(all.top, r.top), std::max(all.right, r.right),
                   std::max(all.bottom, r.bottom)};
        }
        RenderedTextParts().clear();
        return all;
    }

    // Set before PlaceParagraphs: the runs' alignment, the build's effect and how it advances.
    BYTE m_alignment = 0x11;
    WORD m_effect = kBlindsAcrossTextParts;
    BYTE m_advance = 0;
    // A filled shape without the background flag: its text builds after it, apart.
    bool m_filled = false;
    DrawingSurface m_screen{kWidthTextParts, kHeightTextParts};
    CDvViewBase m_view;
    CPDTextFormatObject* m_format = nullptr;
    CPDCompositeObject* m_composite = nullptr;
    std::vector<std::unique_ptr<CPDTextFrame>> m_frames;
};

}  // namespace

TEST_F(TextPartBuilds, EachParagraphStepAnimatesWithinThatParagraph) {
    PlaceParagraphs({{u"HHHH", 20}, {u"HH", 200}});
    ASSERT_EQ(m_composite->GetTotalBuildSteps(), 2);

    ASSERT_TRUE(m_page->OnKeyDown(&m_view, kSpaceTextParts, false, 0));
    ASSERT_EQ(m_composite->GetBuildStep(), 1);
    const RECT first = TakeRenderedBounds();
    ASSERT_LT(first.left, first.right) << "the first paragraph's step renders frames";
    EXPECT_GE(first.top, 15);
    EXPECT_LE(first.bottom, 80) << "nothing below the first paragraph";

    ASSERT_TRUE(m_page->OnKeyDown(&m_view, kSpaceTextParts, false, 0));
    ASSERT_EQ(m_composite->GetBuildStep(), 2);
    const RECT second = TakeRenderedBounds();
    ASSERT_LT(second.left, second.right);
    EXPECT_GE(second.top, 195) << "nothing above the second paragraph";
    EXPECT_LE(second.bottom, 260);
    EXPECT_LT(second.right - second.left, first.right - first.left) << "two letters against four";
}

TEST_F(TextPartBuilds, AWordBuildAnimatesOneWordAtATime) {
    // The whole text by words: one step of three sub-steps, each animating only its word, so
    // no frame is wider than a word (the blinds' slats span what is animated).
    PlaceParagraphs({{u"HH II HH", 20}}, 16, 1);
    ASSERT_EQ(m_composite->GetTotalBuildSteps(), 1);
    ASSERT_TRUE(m_page->OnKeyDown(&m_view, kSpaceTextParts, false, 0));
    ASSERT_FALSE(RenderedTextParts().empty());
    int widest = 0;
    for (const RECT& r : RenderedTextParts()) {
        widest = std::max(widest, int(r.right - r.left));
    }
    EXPECT_LE(widest, 60) << "a word of two letters, 20 units each";
    const RECT all = TakeRenderedBounds();
    EXPECT_GT(all.right - all.left, 120) << "the three words together";
}

TEST_F(TextPartBuilds, TheShapesOwnStepAnimatesTheShapeThenTheParagraphsFollow) {
    // With the background flag a filled shape builds first on its own, over its whole bounds;
    // its paragraphs then build one a step as before.
    PlaceParagraphs({{u"HHHH", 20}, {u"HH", 200}}, 1, 0, true);
    ASSERT_EQ(m_composite->GetTotalBuildSteps(), 3);
    ASSERT_TRUE(m_page->OnKeyDown(&m_view, kSpaceTextParts, false, 0));
    const RECT own = TakeRenderedBounds();
    EXPECT_LE(own.top, 0);
    EXPECT_GE(own.bottom, kHeightTextParts) << "the shape's own step covers the shape";
    ASSERT_TRUE(m_page->OnKeyDown(&m_view, kSpaceTextParts, false, 0));
    const RECT first = TakeRenderedBounds();
    ASSERT_LT(first.left, first.right);
    EXPECT_GE(first.top, 15);
    EXPECT_LE(first.bottom, 80) << "then the first paragraph alone";
}

namespace {

// The first and last ink column of each band of rows, in every frame a build renders.
struct RowBand {
    int top;
    int bottom;
};
std::vector<RowBand>& InkBands() {
    static std::vector<RowBand> bands;
    return bands;
}
std::vector<std::vector<std::pair<int, int>>>& FrameInk() {
    static std::vector<std::vector<std::pair<int, int>>> ink;
    return ink;
}

// Black text over white or a blue fill: ink is what has little blue.
std::vector<std::pair<int, int>> InkColumns(HDC dc) {
    GdiFlush();
    std::vector<std::pair<int, int>> columns;
    for (const RowBand& band : InkBands()) {
        int left = kWidthTextParts;
        int right = -1;
        for (int y = band.top; y < band.bottom; ++y) {
            for (int x = 0; x < kWidthTextParts; ++x) {
                if (GetBValue(GetPixel(dc, x, y)) < 128) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        columns.emplace_back(left, right);
    }
    return columns;
}

void RecordFrameInk(CPDPage* page, int operation, const RECT&, int) {
    if (operation == kPDFrameRender) {
        FrameInk().push_back(InkColumns(*page->GetRenderDC()));
    }
}

}  // namespace

// A vertical run starts at its right edge: while a build stretches the whole text about the
// centre of its bounds, each run's right edge R is drawn at (R - ax) x s + ax, its characters
// scaled by s about that point. The format's escapement of 270 degrees cancels the quarter
// turn of vertical runs, so that the runs stand where their bounds say.
TEST_F(TextPartBuilds, AStretchedVerticalWholeTextScalesEachRunFromItsRightEdge) {
    m_alignment = 0x19;
    m_effect = 0x0D17;  // stretch across, about the centre
    m_advance = kPDAdvanceTimed;
    m_filled = true;
    m_format->Record().escapement = 2700;
    // Vertical runs 40 high: "HHH" spans x 100-150 (its right edge at its x), y 30-90; "HH"
    // x 250-300, y 180-220.
    struct Run {
        LONG right;
        RowBand rows;
    };
    const Run runs[] = {{150, {30, 90}}, {300, {180, 220}}};
    PlaceParagraphs({{u"HHH", 30, 150}, {u"HH", 180, 300}}, 16, 0);
    InkBands() = {runs[0].rows, runs[1].rows};
    FrameInk().clear();
    PDSetPageFrameObserver(RecordFrameInk);
    // Shown at tick 5000 as the page view stamps it; the build timer fires a tick later.
    PDSetTickSource([] { return DWORD(5000); });
    m_page->StampTime();
    PDSetTickSource([] { return DWORD(5001); });
    const bool handled = m_page->OnBuildTimer(&m_view, 1, 0);
    PDSetTickSource(nullptr);
    ASSERT_TRUE(handled);
    ASSERT_TRUE(m_composite->IsBuildFinished());
    // The page as shown once built: each run's last ink column stands e from its right edge, and
    // a frame at scale s, whose characters scale about their drawing point, e x s from it.
    m_page->Paint(m_screen.Dc());
    const std::vector<std::pair<int, int>> built = InkColumns(m_screen.Handle());
    // Each paragraph's bounds widen by 1/32 of their 50 x 60 and 50 x 40: the anchor box is
    // (99, 29)-(301, 221), its centre x 200.
    constexpr double kAnchorX = 200;
    constexpr int kFrames = 12;
    ASSERT_EQ(FrameInk().size(), size_t(kFrames));
    for (int i = 0; i < kFrames; ++i) {
        const double s = 1.0 - double(kFrames - 1 - i) / kFrames;
        for (size_t r = 0; r < 2; ++r) {
            const int e = built[r].second - runs[r].right;
            const LONG placed = static_cast<LONG>((runs[r].right - kAnchorX) * float(s) + kAnchorX);
            EXPECT_NEAR(FrameInk()[size_t(i)][r].second, placed + e * s, 2) << "frame " << i << " run " << r;
        }
    }
}
