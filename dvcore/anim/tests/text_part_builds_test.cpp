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
    void PlaceParagraphs(const std::vector<std::pair<std::u16string, SHORT>>& paragraphs, BYTE level = 1,
                         BYTE unit = 0, bool background = false) {
        auto* shape = new CPDPlainAutoShape();
        BYTE type = 1;
        shape->SetShapeType(&type);
        shape->SetSize(static_cast<DWORD>(MAKELONG(kWidthTextParts, kHeightTextParts)));
        if (background) {
            // A filled shape (a line object of no style beside it) builds as a step of its own.
            auto* fill = new CPDFillFormat();
            BYTE record[kPDFillRecordSize] = {kPDFillSolid, 0, 0, 0, 0, 0, 255, 0};
            fill->SetRecord(record);
            shape->SetFillKey(AddObject(fill));
            shape->SetLineKey(AddObject(new CPDLineFormat()));
        }
        AddObject(shape);
        shape->GetFill(m_page);
        shape->GetLine(m_page);
        shape->SetTextKey(AddObject(new CPDTextBody()));
        CPDTextBody* body = shape->GetTextBody(m_page);
        for (const auto& [text, y] : paragraphs) {
            auto object = MakeText(m_format, text, 20, y);
            const DWORD key = AddObject(object.release());
            m_frames.push_back(OneRunFrame(&m_doc, body, m_page, key, text));
        }
        m_composite = new CPDCompositeObject();
        m_composite->SetDocument(&m_doc);
        CPDCompositePlacement p;
        p.width = kWidthTextParts;
        p.height = kHeightTextParts;
        p.storedChildCount = 1;
        PDBuildRecord build;
        build.order = 1;
        build.entryEffect = kBlindsAcrossTextParts;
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
