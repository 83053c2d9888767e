// A text following its owner shape as the animation moves, resizes and turns the composite,
// and the per-character advances measured in the system's fonts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "composite_object.h"
#include "drawing_facade.h"
#include "shape_kinds.h"
#include "text_body.h"
#include "text_frame.h"
#include "text_primitive.h"
#include "text_test_support.h"

namespace {

// A composite at (100, 100), 200 x 100, holding a shape of the same placement whose text
// body holds the frame; "Hello" 40 high measures 100 x 50 and stands at (120, 130).
class TextFitting : public TextPage {
protected:
    void SetUp() override {
        TextPage::SetUp();
        Build();
    }
    // A fresh owner chain and text, nothing moved yet.
    void Build() {
        m_text.reset();
        m_frame = std::make_unique<CPDTextFrame>();
        m_body = std::make_unique<CPDTextBody>();
        m_shape = std::make_unique<CPDPlainAutoShape>();
        m_composite = std::make_unique<CPDCompositeObject>();
        // The composite's originals are taken from its placement when first asked for.
        CPDCompositePlacement* placement = m_composite->GetPlacement();
        placement->x = 100;
        placement->y = 100;
        placement->width = 200;
        placement->height = 100;
        m_shape->SetDocument(&m_doc);
        m_shape->SetPosition(MAKELONG(100, 100));
        m_shape->SetSize(MAKELONG(200, 100));
        m_shape->SetParentComposite(m_composite.get());
        m_body->SetOwner(m_shape.get());
        m_frame->AttachToBody(m_body.get(), m_page);
        m_text = MakeText(AddFormat(40), u"Hello", 120, 130);
        m_text->SetFrame(m_frame.get());
    }
    void TearDown() override {
        m_text.reset();
        TextPage::TearDown();
    }

    std::unique_ptr<CPDCompositeObject> m_composite;
    std::unique_ptr<CPDPlainAutoShape> m_shape;
    std::unique_ptr<CPDTextBody> m_body;
    std::unique_ptr<CPDTextFrame> m_frame;
    std::unique_ptr<CPDTextObject> m_text;
};

struct FitCase {
    const char* name;
    int dx, dy;
    float sx, sy;
    int turn;
    POINTS targetOrigin;
    bool scaled;
    RECT frame;  // x, y, width, height
    POINT centre;
    double xScale;
    SHORT angle;
};

}  // namespace

TEST_F(TextFitting, FrameFollowsTheOwnersMoveResizeAndTurn) {
    const FitCase cases[] = {
        // Same size: moved by the position change only, scales stay 1.
        {"move", 30, -20, 1.0f, 1.0f, 0, {100, 100}, false, {150, 110, 100, 50}, {230, 130}, 1.0, 0},
        // Twice as wide about the owner's corner: the offset in the owner doubles.
        {"wider", 0, 0, 2.0f, 1.0f, 0, {100, 100}, false, {140, 130, 200, 50}, {300, 150}, 2.0, 0},
        // The same about the owner's centre: the centre stays.
        {"wider about centre", 0, 0, 2.0f, 1.0f, 0, {200, 150}, false, {40, 130, 200, 50}, {200, 150}, 2.0, 0},
        // Mirrored (the shape truncates 200 x -1.0025 + 0.5 to -200): the frame moves back by
        // its width and the width turns positive.
        {"mirrored", 0, 0, -1.0025f, 1.0f, 0, {100, 100}, false, {-20, 130, 100, 50}, {0, 150}, -1.0, 0},
        // Scaled about the owner's position: x from the layout origin, y kept.
        {"scaled", 0, 0, 2.0f, 3.0f, 0, {100, 100}, true, {140, 130, 200, 150}, {300, 250}, 2.0, 0},
        // A whole turn leaves the centre where it is.
        {"whole turn", 0, 0, 1.0f, 1.0f, 3600, {100, 100}, false, {120, 130, 100, 50}, {200, 150}, 1.0, 3600},
        // A quarter turn about the composite's animated origin (100, 100) carries the centre
        // (200, 150) to (50, 200), and the frame with it.
        {"quarter turn", 0, 0, 1.0f, 1.0f, 900, {100, 100}, false, {-30, 180, 100, 50}, {50, 200}, 1.0, 900},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.name);
        Build();
        m_composite->ShapeState().contentOrigin = c.targetOrigin;
        m_composite->ShapeState().animatedOrigin = {100, 100};
        m_shape->MoveBy(c.dx, c.dy, nullptr);
        m_shape->ScaleBy(c.sx, c.sy, nullptr);
        m_shape->RotateBy(c.turn, nullptr);
        if (c.scaled) {
            m_text->ScaleTo(nullptr);
        } else {
            m_text->FitToOwner(nullptr);
        }
        RECT f = m_text->GetFrameRect();
        EXPECT_EQ(f.left, c.frame.left);
        EXPECT_EQ(f.top, c.frame.top);
        EXPECT_EQ(f.right, c.frame.right);
        EXPECT_EQ(f.bottom, c.frame.bottom);
        EXPECT_EQ(m_text->GetCurrentCentre().x, c.centre.x);
        EXPECT_EQ(m_text->GetCurrentCentre().y, c.centre.y);
        EXPECT_DOUBLE_EQ(m_text->GetXScale(), c.xScale);
        EXPECT_EQ(m_text->GetCurrentAngle(), c.angle);
        EXPECT_EQ(m_text->GetRecord().x, c.frame.left);
        EXPECT_EQ(m_text->GetRecord().y, c.frame.top);
    }
}

TEST_F(TextFitting, NothingMovesWithoutAnOwnerOrAnOwnerOfNoSize) {
    m_composite->GetPlacement()->width = 0;
    m_shape->MoveBy(30, 30, nullptr);
    m_text->FitToOwner(nullptr);
    EXPECT_EQ(m_text->GetRecord().x, 120);
    EXPECT_EQ(m_text->GetRecord().y, 130);

    auto loose = MakeText(AddFormat(40), u"Hello", 7, 9);
    loose->FitToOwner(nullptr);
    loose->ScaleTo(nullptr);
    EXPECT_EQ(loose->GetRecord().x, 7);
    EXPECT_EQ(loose->GetRecord().y, 9);
}

TEST_F(TextFitting, AdvancesAreTheSystemWidthsWithATwentiethOfTheHeightBetween) {
    // The system face chosen for the format, measured apart with no spacing.
    CPDTextFormatObject* format = AddFormat(100);
    const std::u16string text = u"Wil.";
    auto object = MakeText(format, text);
    object->ComputeAdvances();
    ASSERT_EQ(object->GetCharAdvancesSize(), text.size() * sizeof(LONG));

    std::string face;
    PDFormatFaceName(format, m_page, &face);
    LOGFONTA lf = PDFormatLogFont(format->GetRecord(), -100, 0, 0, face.c_str(), false);
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontIndirectA(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    std::vector<int> plain;
    for (char16_t ch : text) {
        SIZE size{};
        GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(&ch), 1, &size);
        plain.push_back(size.cx);
    }
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);

    const LONG* advances = object->GetCharAdvances();
    int sum = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        EXPECT_EQ(advances[i], plain[i] + 5) << i;
        sum += advances[i];
    }
    // "W" and "." differ in the system font: the widths are each character's own.
    EXPECT_NE(advances[0], advances[3]);
    PDTextRecord r = object->GetRecord();
    r.flags |= kPDTextHasAdvances;
    object->SetRecord(r);
    EXPECT_EQ(object->MeasureText(reinterpret_cast<const WCHAR*>(text.data()), 4, m_page), sum);
}

TEST_F(TextFitting, AdvancesCoverOnlyTheCharactersTheStringHolds) {
    CPDTextFormatObject* format = AddFormat(40);
    auto object = MakeText(format, u"abc");
    PDTextRecord r = object->GetRecord();
    r.count = 0x40000000;  // claims far more than it holds
    object->SetRecord(r);
    object->ComputeAdvances();
    EXPECT_EQ(object->GetCharAdvancesSize(), 3 * sizeof(LONG));

    // Without a format the advances are left as they were.
    auto bare = std::make_unique<CPDTextObject>();
    const LONG kept[2] = {7, 8};
    bare->SetCharAdvances(kept, sizeof(kept));
    bare->ComputeAdvances();
    ASSERT_EQ(bare->GetCharAdvancesSize(), sizeof(kept));
    EXPECT_EQ(bare->GetCharAdvances()[1], 8);
}

TEST(TextExtent, SumsEachCharacterWithTheContextsExtraSpacing) {
    HDC dc = CreateCompatibleDC(nullptr);
    LOGFONTA lf{};
    lf.lfHeight = -60;
    HFONT font = CreateFontIndirectA(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    const WCHAR text[] = {u'A', u'i', u'M'};
    INT plain[3] = {};
    int plainTotal = MeasureTextEntry(dc, text, 3, 0, plain);
    SetTextCharacterExtra(dc, 4);
    INT spaced[3] = {};
    int spacedTotal = MeasureTextEntry(dc, text, 3, 0, spaced);
    EXPECT_GT(plain[0], 0);
    EXPECT_EQ(plainTotal, plain[0] + plain[1] + plain[2]);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(spaced[i], plain[i] + 4) << i;
    }
    EXPECT_EQ(spacedTotal, plainTotal + 12);
    EXPECT_EQ(MeasureTextEntry(dc, text, 3, 0, nullptr), spacedTotal);
    EXPECT_EQ(MeasureTextEntry(dc, nullptr, 3, 0, plain), 0);
    EXPECT_EQ(MeasureTextEntry(dc, text, 0, 0, plain), 0);
    EXPECT_EQ(MeasureTextEntry(nullptr, text, 3, 0, plain), 0);
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
}
