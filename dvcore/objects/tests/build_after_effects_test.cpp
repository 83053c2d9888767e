// After-effects of builds in a slide show reach the text: a dimmed text box shows its text in
// the dim colour, a shape whose text was built as a whole keeps its fill while the text hides,
// and the page drawn afterwards shows it.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "build_entry.h"
#include "../../document/view_base.h"
#include "composite_object.h"
#include "composite_settings.h"
#include "drawing_surface.h"
#include "effect_formats.h"
#include "shape_kinds.h"
#include "text_test_support.h"

namespace {

constexpr int kCompositeKindAfterEffects = 4;
constexpr DWORD kRedAfterEffects = 0xFF0000;
constexpr BYTE kDimAfterEffects[3] = {0x00, 0xC0, 0x00};
constexpr DWORD kDimColourAfterEffects = 0x00C000;
constexpr UINT kSpaceAfterEffects = 0x20;

int NoFramesAfterEffects(CPDCompositeObject*, int, HDC*, IPDObjectPage*, CDvViewBase*) { return 1; }

class BuildAfterEffects : public TextPage {
protected:
    void SetUp() override {
        TextPage::SetUp();
        PDSetBuildEffectDrawer(NoFramesAfterEffects);
        m_page->SetSize(300, 200);
        m_format = AddFormat(40);
    }
    void TearDown() override {
        PDSetBuildEffectDrawer(nullptr);
        TextPage::TearDown();
    }

    DWORD AddObject(CPDObject* object) {
        object->SetDocument(&m_doc);
        return static_cast<DWORD>(m_page->AddObject(object, kTestPageKind, false));
    }

    // A composite at (x, y) of 200 x 60 holding one rectangle with the fill (none for a text
    // box) and, when text is given, one red paragraph of it; built by the record.
    CPDCompositeObject* AddComposite(SHORT x, SHORT y, DWORD fill, const std::u16string& text,
                                     const PDBuildRecord& build, DWORD line = kPDNoKey) {
        auto* shape = new CPDPlainAutoShape();
        BYTE type = 1;
        shape->SetShapeType(&type);
        shape->SetSize(static_cast<DWORD>(MAKELONG(200, 60)));
        shape->SetFillKey(fill);
        shape->SetLineKey(line);
        AddObject(shape);
        shape->GetFill(m_page);
        shape->GetLine(m_page);
        if (!text.empty()) {
            shape->SetTextKey(AddObject(new CPDTextBody()));
            CPDTextBody* body = shape->GetTextBody(m_page);
            auto object = MakeText(m_format, text, SHORT(x + 10), SHORT(y + 10));
            PDTextRecord r = object->GetRecord();
            r.text[0] = 0xFF;
            object->SetRecord(r);
            const DWORD key = AddObject(object.release());
            m_frames.push_back(OneRunFrame(&m_doc, body, m_page, key, text));
        }
        auto* composite = new CPDCompositeObject();
        composite->SetDocument(&m_doc);
        CPDCompositePlacement p;
        p.x = x;
        p.y = y;
        p.width = 200;
        p.height = 60;
        p.storedChildCount = 1;
        LinkCompositeSettings(p, m_doc, *m_page, &build, nullptr);
        composite->SetPlacement(p);
        CPDCompositeChild child{x, y, shape, shape->GetKey()};
        composite->AddChild(&child);
        EXPECT_NE(m_page->AddObject(composite, kCompositeKindAfterEffects, false), 0);
        return composite;
    }

    static PDBuildRecord Build(DWORD order, BYTE afterEffect, BYTE level, BYTE unit) {
        PDBuildRecord r;
        r.order = order;
        r.afterEffect = afterEffect;
        std::copy(kDimAfterEffects, kDimAfterEffects + 3, r.dimColor);
        r.textBuild[0] = level;
        r.textBuild[1] = unit;
        return r;
    }

    // Pixels of the colour within the rectangle of the page drawn whole; the renderer's
    // blending may leave a channel a step or two off.
    int Count(const DrawingSurface& surface, RECT r, DWORD colour) const {
        auto near = [](int a, int b) { return std::abs(a - b) <= 2; };
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x) {
                const DWORD c = surface.At(x, y);
                n += near(int(c >> 16), int(colour >> 16)) && near(int((c >> 8) & 0xFF), int((colour >> 8) & 0xFF)) &&
                     near(int(c & 0xFF), int(colour & 0xFF));
            }
        }
        return n;
    }
    int Ink(const DrawingSurface& surface, RECT r, DWORD background) const {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x) {
                n += surface.At(x, y) != background;
            }
        }
        return n;
    }
    void Draw(DrawingSurface& surface) {
        surface.Clear();
        m_page->DrawWhole(surface.Dc());
    }
    bool Key(UINT key) { return m_page->OnKeyDown(&m_view, key, false, 0); }

    CPDTextFormatObject* m_format = nullptr;
    std::vector<std::unique_ptr<CPDTextFrame>> m_frames;
    CDvViewBase m_view;
};

}  // namespace

TEST_F(BuildAfterEffects, ADimmedTextBoxShowsItsTextInTheDimColourUntilTheBuildsRestart) {
    // A text box has neither fill nor line to take the colour: only its text dims.
    CPDCompositeObject* box = AddComposite(20, 20, kPDNoKey, u"HHHH", Build(1, kPDAfterDim, 16, 0));
    AddComposite(20, 120, kPDNoKey, u"II", Build(2, 0, 16, 0));
    m_page->RebuildObjectLists();
    const RECT text = {20, 20, 220, 80};
    DrawingSurface surface(300, 200);

    ASSERT_TRUE(Key(kSpaceAfterEffects));
    EXPECT_TRUE(box->IsBuildFinished());
    Draw(surface);
    EXPECT_GT(Count(surface, text, kRedAfterEffects), 50) << "built, the text has its own colour";
    EXPECT_EQ(Count(surface, text, kDimColourAfterEffects), 0);

    // The next build dims the one before it.
    ASSERT_TRUE(Key(kSpaceAfterEffects));
    Draw(surface);
    EXPECT_GT(Count(surface, text, kDimColourAfterEffects), 50) << "the text takes the dim colour";
    EXPECT_EQ(Count(surface, text, kRedAfterEffects), 0);

    // Restarted, the text has its colour back.
    m_page->RestartBuilds(nullptr);
    box->MarkBuildFinished();
    Draw(surface);
    EXPECT_GT(Count(surface, text, kRedAfterEffects), 50);
    EXPECT_EQ(Count(surface, text, kDimColourAfterEffects), 0);
}

TEST_F(BuildAfterEffects, AHideAfterAWholeTextBuildHidesTheTextAndKeepsTheShape) {
    // Text level 16 by paragraphs without the background flag on a filled shape: a text build
    // of the whole text, the shape staying where it is.
    const DWORD blue = AddObject(new CPDFillFormat());
    {
        auto* fill = static_cast<CPDFillFormat*>(m_page->GetObjectByKey(int(blue)));
        BYTE record[kPDFillRecordSize] = {kPDFillSolid, 0, 0, 0, 0, 0, 255, 0};
        fill->SetRecord(record);
    }
    // A line object of no style: the fill alone makes the shape visible.
    const DWORD none = AddObject(new CPDLineFormat());
    CPDCompositeObject* shape = AddComposite(20, 20, blue, u"HHHH", Build(1, kPDAfterHideAtNext, 16, 0), none);
    ASSERT_TRUE(shape->IsWholeTextBuild());
    AddComposite(20, 120, kPDNoKey, u"II", Build(2, 0, 16, 0));
    m_page->RebuildObjectLists();
    const RECT area = {20, 20, 220, 80};
    DrawingSurface surface(300, 200);

    ASSERT_TRUE(Key(kSpaceAfterEffects));
    Draw(surface);
    EXPECT_GT(Count(surface, area, kRedAfterEffects), 50) << "the built text shows on its shape";
    const int fill = Count(surface, area, kBlue);
    EXPECT_GT(fill, 200 * 60 / 2);

    ASSERT_TRUE(Key(kSpaceAfterEffects));
    Draw(surface);
    EXPECT_EQ(Count(surface, area, kRedAfterEffects), 0) << "the text is hidden";
    EXPECT_EQ(Ink(surface, area, kBlue), 0) << "nothing but the fill is left";
    EXPECT_EQ(Count(surface, area, kBlue), 200 * 60) << "the shape stays";
}

// A filled shape that builds itself before its text (the build record's fourth byte) and dims
// after its build: dimmed by the next build, its fill takes the dim colour; the fill comes back
// when the builds restart and when the presenter steps back into the shape's build. While
// the shape's own build is under way the dim colour stays.
TEST_F(BuildAfterEffects, AShapeBuiltBeforeItsTextGetsItsFillBackWhenTheBuildsGoBack) {
    const DWORD blue = AddObject(new CPDFillFormat());
    {
        auto* fill = static_cast<CPDFillFormat*>(m_page->GetObjectByKey(int(blue)));
        BYTE record[kPDFillRecordSize] = {kPDFillSolid, 0, 0, 0, 0, 0, 255, 0};
        fill->SetRecord(record);
    }
    const DWORD none = AddObject(new CPDLineFormat());
    PDBuildRecord record = Build(1, kPDAfterDim, 1, 0);
    record.textBuild[3] = 1;
    CPDCompositeObject* shape = AddComposite(20, 20, blue, u"HHHH", record, none);
    ASSERT_FALSE(shape->IsWholeTextBuild());
    AddComposite(20, 120, kPDNoKey, u"II", Build(2, 0, 16, 0));
    m_page->RebuildObjectLists();
    ASSERT_EQ(shape->GetTotalBuildSteps(), 2);
    const RECT area = {20, 20, 220, 80};
    DrawingSurface surface(300, 200);
    const auto dimmed = [&](const char* when) {
        SCOPED_TRACE(when);
        // The shape's own step, its text, then the next build.
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(Key(kSpaceAfterEffects));
        }
        Draw(surface);
        EXPECT_GT(Count(surface, area, kDimColourAfterEffects), 200 * 60 / 2);
        EXPECT_EQ(Count(surface, area, kBlue), 0);
    };
    const auto own = [&](const char* when) {
        SCOPED_TRACE(when);
        Draw(surface);
        EXPECT_GT(Count(surface, area, kBlue), 200 * 60 / 2);
        EXPECT_EQ(Count(surface, area, kDimColourAfterEffects), 0);
    };

    dimmed("first");
    m_page->RestartBuilds(nullptr);
    shape->MarkBuildFinished();
    own("restarted");

    m_page->RestartBuilds(nullptr);
    dimmed("again");
    ASSERT_TRUE(Key(VK_LEFT));
    own("stepped back into the shape's build");

    // Dimmed once more, then its own build under way again: the colour stays until it ends.
    m_page->RestartBuilds(nullptr);
    dimmed("once more");
    shape->SetBuildFlags(false, false);
    shape->ClearDimAfterEffect(m_page);
    Draw(surface);
    EXPECT_GT(Count(surface, area, kDimColourAfterEffects), 200 * 60 / 2) << "kept while the build is under way";
    shape->SetBuildFlags(true, false);
    shape->ClearDimAfterEffect(m_page);
    own("its build ended");
}
