// A composite drawn in its animated state: the opacity, mask and skew layers over what lay
// under it, how they nest, how the mask is fitted to the target, and the drawing of what
// no running target animates. Each picture is kept as a PNG beside the test's other
// artefacts and read back.
#include <gtest/gtest.h>

#include <surface_dc.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../graphics/tests/test_artefacts.h"
#include "../../objects/anim_mask.h"
#include "../../objects/composite_object.h"
#include "../../objects/fill_format.h"
#include "../../objects/shape_kinds.h"
#include "../../objects/tests/drawing_surface.h"
#include "../../objects/tests/composite_holding.h"
#include "../../objects/tests/text_test_support.h"
#include "anim_set_command.h"
#include "anim_value.h"
#include "kept_picture.h"
#include "memory.h"
#include "png_readback.h"

namespace {

constexpr DWORD kDrawBlue = 0x0000FF;
constexpr DWORD kDrawWhite = 0xFFFFFF;
constexpr DWORD kDrawKey = 0x29F739;  // 41, 247, 57

// A 1-bit mask whose left `hidden` columns are set (hide the object) on every row.
struct DrawTestMask {
    DrawTestMask(int width, int height, int hidden) {
        const int row = (width + 15) / 16 * 2;
        bits = static_cast<BYTE*>(PDAlloc(static_cast<DWORD>(row * (height + 2))));
        std::memset(bits, 0, static_cast<size_t>(row * (height + 2)));
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < hidden; ++x) {
                bits[y * row + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
            }
        }
        mask = {static_cast<WORD>(width), static_cast<WORD>(height), 0, bits};
    }
    ~DrawTestMask() { PDFree(bits); }
    // The mask for a level that takes it over and frees it.
    PDAnimMask Give() {
        PDAnimMask given = mask;
        bits = nullptr;
        return given;
    }
    BYTE* bits = nullptr;
    PDAnimMask mask;
};

class AnimDrawing : public TextPage {
protected:
    void SetUp() override {
        TextPage::SetUp();
        m_format = AddFormat(40);
    }
    void TearDown() override {
        m_frames.clear();
        TextPage::TearDown();
    }
    DWORD AddFill(BYTE red, BYTE green, BYTE blue) {
        auto* fill = new CPDFillFormat();
        BYTE record[kPDFillRecordSize] = {kPDFillSolid, 0, 0, 0, red, green, blue, 0};
        fill->SetRecord(record);
        fill->SetDocument(&m_doc);
        return static_cast<DWORD>(m_page->AddObject(fill, kTestPageKind, false));
    }
    // A blue rectangle (type 1) placed as the composite's only child, with text when asked;
    // the text's paragraph attached to its body, or only named by its key as a file names it.
    CPDPlainAutoShape* Build(CPDCompositeObject& composite, SHORT x, SHORT y, SHORT w, SHORT h,
                             const std::u16string& text = u"", bool byKey = false) {
        auto* shape = new CPDPlainAutoShape();
        BYTE type = 1;
        shape->SetShapeType(&type);
        shape->SetDocument(&m_doc);
        shape->SetPosition(static_cast<DWORD>(MAKELONG(x, y)));
        shape->SetSize(static_cast<DWORD>(MAKELONG(w, h)));
        shape->SetFillKey(AddFill(0, 0, 255));
        m_page->AddObject(shape, kTestPageKind, false);
        shape->GetFill(m_page);
        shape->GetLine(m_page);
        if (!text.empty()) {
            auto* body = new CPDTextBody();
            body->SetDocument(&m_doc);
            shape->SetTextKey(static_cast<DWORD>(m_page->AddObject(body, kTestPageKind, false)));
            if (!byKey) {
                shape->GetTextBody(m_page);
            }
            auto object = MakeText(m_format, text, static_cast<SHORT>(x + 10), static_cast<SHORT>(y + 5));
            const DWORD count = static_cast<DWORD>(text.size());
            const DWORD key = static_cast<DWORD>(m_page->AddObject(object.release(), kTestPageKind, false));
            PDTextRunRecord run{0, count, 0, key};
            auto frame = std::make_unique<CPDTextFrame>();
            frame->SetDocument(&m_doc);
            CPDTextFrameInfo info;
            info.textLength = count;
            frame->SetFrameInfo(info);
            frame->SetItems(&run, 1, CopyText(text), count * 2);
            if (byKey) {
                // Named before the shape first looks its text up, as read.
                BYTE record[kPDTextBodyRecordSize] = {};
                PDSetU16(record, kPDTextBodyCount, 1);
                body->SetRecord(record);
                body->SetItemKeys({static_cast<DWORD>(m_page->AddObject(frame.release(), kTestPageKind, false))});
            } else {
                frame->AttachToBody(shape->GetTextBody(m_page), m_page);
                m_frames.push_back(std::move(frame));
            }
        }
        HoldAlone(composite, shape, x, y, w, h);
        return shape;
    }
    static size_t Count(const DrawingSurface& surface, DWORD color) {
        size_t n = 0;
        for (DWORD p : surface.Pixels()) {
            n += p == color;
        }
        return n;
    }
    // Pixels neither white nor the fill: the text's.
    static size_t TextPixels(const DrawingSurface& surface) {
        size_t n = 0;
        for (DWORD p : surface.Pixels()) {
            n += p != kDrawWhite && p != kDrawBlue;
        }
        return n;
    }

    CPDTextFormatObject* m_format = nullptr;
    std::vector<std::unique_ptr<CPDTextFrame>> m_frames;
};

TEST_F(AnimDrawing, OpacityMixesTheNewDrawingWithWhatLayUnder) {
    struct Case {
        float opacity;
        DWORD inside;
    };
    // White under blue: (512 x new + 512 x old) / 1024 per channel at one half.
    const Case cases[] = {{0.995f, kDrawBlue}, {0.005f, kDrawWhite}, {0.5f, 0x7F7FFF}, {0.25f, 0xBFBFFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opacity);
        CPDCompositeObject composite;
        Build(composite, 50, 50, 100, 50);
        composite.SetTargetOpacity(c.opacity, nullptr);
        DrawingSurface surface(200, 150);
        composite.DrawAnimated(surface.Dc(), false, 0, nullptr, nullptr);
        EXPECT_EQ(surface.At(100, 75), c.inside);
        EXPECT_EQ(surface.At(20, 20), kDrawWhite);
        if (c.inside != kDrawWhite) {
            EXPECT_EQ(Count(surface, c.inside), 100u * 50u);
        }
        if (c.opacity == 0.5f) {
            KeepPicture(surface, "anim_opacity_half.png");
        }
        // Another mode draws plainly whatever the flags say.
        DrawingSurface plain(200, 150);
        composite.DrawAnimated(plain.Dc(), false, 2, nullptr, nullptr);
        EXPECT_EQ(plain.At(100, 75), kDrawBlue);
    }
}

TEST_F(AnimDrawing, AMaskIsUsedAsHeldWhenTheSizesNearlyAgreeAndStretchedOtherwise) {
    DrawTestMask half(100, 50, 50);
    struct Case {
        SHORT width;
        SHORT height;
        bool stretched;
    };
    const Case cases[] = {{100, 50, false}, {102, 52, false}, {98, 48, false}, {103, 50, true}, {100, 53, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        PDTargetMaskBlit blit;
        ASSERT_TRUE(PDPrepareTargetMask(half.mask, RECT{0, 0, c.width, c.height}, 0, &blit));
        EXPECT_EQ(blit.bits != half.bits, c.stretched);
        EXPECT_EQ(blit.width, c.stretched ? c.width : std::min<int>(c.width, 100));
        EXPECT_EQ(blit.height, c.stretched ? c.height : std::min<int>(c.height, 50));
    }
    // Drawn: the columns 50 and 51 of a 103-wide target sample the hidden half once stretched.
    for (SHORT width : {102, 103}) {
        CPDCompositeObject composite;
        Build(composite, 50, 50, width, 50);
        DrawTestMask given(100, 50, 50);
        composite.SetTargetMask(given.Give(), nullptr);
        composite.SetTargetEffectFlag(kPDAnimMasked, true, nullptr);
        DrawingSurface surface(220, 150);
        composite.DrawAnimated(surface.Dc(), false, 0, nullptr, nullptr);
        EXPECT_EQ(surface.At(60, 75), kDrawWhite) << width;
        EXPECT_EQ(surface.At(100, 75), width == 103 ? kDrawWhite : kDrawBlue) << width;
        EXPECT_EQ(surface.At(140, 75), kDrawBlue) << width;
        if (width == 103) {
            KeepPicture(surface, "anim_mask_stretched.png");
        }
    }
}

TEST_F(AnimDrawing, AMaskTurnsOnlyAtADegreeOrMoreFromAWholeTurn) {
    DrawTestMask half(100, 50, 50);
    struct Case {
        SHORT angle;
        bool turned;
    };
    const Case cases[] = {{0, false}, {3605, false}, {-3605, false}, {3610, true}, {-3610, true}, {900, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        PDTargetMaskBlit blit;
        ASSERT_TRUE(PDPrepareTargetMask(half.mask, RECT{10, 10, 110, 60}, c.angle, &blit));
        EXPECT_EQ(blit.rotated != nullptr, c.turned);
        if (!c.turned) {
            EXPECT_EQ(blit.bits, half.bits);
            EXPECT_EQ(blit.destination.left, 10);
            EXPECT_EQ(blit.width, 100);
        }
    }
    // 361 degrees: a turn by one degree widens the mask by its height's share.
    PDTargetMaskBlit turned;
    ASSERT_TRUE(PDPrepareTargetMask(half.mask, RECT{10, 10, 110, 60}, 3610, &turned));
    EXPECT_EQ(turned.width, 101);
    EXPECT_EQ(turned.height, 52);
    PDTargetMaskBlit quarter;
    ASSERT_TRUE(PDPrepareTargetMask(half.mask, RECT{10, 10, 110, 60}, 900, &quarter));
    EXPECT_EQ(quarter.width, 50);
    EXPECT_EQ(quarter.height, 100);
    EXPECT_EQ(quarter.destination.left, 35);
    EXPECT_EQ(quarter.destination.top, -15);
    EXPECT_FALSE(PDPrepareTargetMask(PDAnimMask{}, RECT{0, 0, 10, 10}, 0, &quarter));
}

TEST_F(AnimDrawing, AllThreeLayersNestSkewOverOpacityOverMask) {
    DrawTestMask half(100, 50, 50);
    CPDCompositeObject composite;
    Build(composite, 200, 150, 100, 50);
    composite.SetTargetMask(half.Give(), nullptr);
    composite.SetTargetEffectFlag(kPDAnimMasked, true, nullptr);
    composite.SetTargetOpacity(0.5f, nullptr);
    composite.SetTargetSkew(300, 0, nullptr);
    DrawingSurface surface(500, 400);
    composite.DrawAnimated(surface.Dc(), false, 0, nullptr, nullptr);
    KeepPicture(surface, "anim_skew_opacity_mask.png");
    // The opacity layer mixes inside the skew layer, over the key colour that the skew laid
    // down; the key colour itself never shows, nor does anything at full strength.
    constexpr DWORD kMixed = 0x147B9C;  // (blue + key) / 2
    EXPECT_EQ(Count(surface, kDrawKey), 0u);
    EXPECT_EQ(Count(surface, kDrawBlue), 0u);
    // Only the right half survives the mask.
    const size_t mixed = Count(surface, kMixed);
    EXPECT_GT(mixed, 50u * 50u - 100u);
    EXPECT_LT(mixed, 50u * 50u + 100u);
    EXPECT_EQ(mixed + Count(surface, kDrawWhite), 500u * 400u);
    // Sheared: the mixed part of the top row starts further right than that of the bottom row.
    auto firstMixed = [&](int y) {
        for (int x = 0; x < surface.Width(); ++x) {
            if (surface.At(x, y) == kMixed) {
                return x;
            }
        }
        return -1;
    };
    const int top = firstMixed(152);
    const int bottom = firstMixed(198);
    ASSERT_GE(top, 0);
    ASSERT_GE(bottom, 0);
    EXPECT_GT(top - bottom, 20);
}

TEST_F(AnimDrawing, ChildrenAnimatedLeaveOutWhatTheTargetsAnimate) {
    CPDCompositeObject composite;
    Build(composite, 20, 20, 200, 60, u"ab");
    struct Case {
        int index;
        bool shapes;
        bool text;
    };
    const Case cases[] = {{-2, false, true}, {-3, true, false}, {-1, false, false}, {-10, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        CPDAnimTarget target;
        target.index = c.index;
        target.object = c.index == -10 ? nullptr : &composite;
        DrawingSurface surface(260, 120);
        composite.DrawChildrenAnimated(surface.Dc(), 0, nullptr, {&target}, nullptr);
        EXPECT_EQ(Count(surface, kDrawBlue) > 0, c.shapes);
        EXPECT_EQ(TextPixels(surface) > 0, c.text);
        if (c.index == -2) {
            KeepPicture(surface, "anim_children_text_only.png");
        }
    }
    // A target of another composite animates nothing here.
    CPDCompositeObject other;
    CPDAnimTarget foreign;
    foreign.object = &other;
    DrawingSurface surface(260, 120);
    composite.DrawChildrenAnimated(surface.Dc(), 0, &foreign, {}, nullptr);
    EXPECT_GT(Count(surface, kDrawBlue), 0u);
}

// A text read from a file names its paragraphs by their keys: drawn animated before anything
// else bound them, it finds them on the page, whole or beside a target of its shapes.
TEST_F(AnimDrawing, AnAnimatedTextFindsTheParagraphsItsKeysName) {
    // The shapes find their texts, and the texts their paragraphs, on the page shown.
    m_doc.m_shown = m_page;
    for (const bool beside : {false, true}) {
        SCOPED_TRACE(beside);
        CPDCompositeObject composite;
        Build(composite, 20, 20, 200, 60, u"ab", true);
        CPDAnimTarget shapes;
        shapes.index = kPDTargetShapes;
        shapes.object = &composite;
        DrawingSurface surface(260, 120);
        if (beside) {
            composite.DrawChildrenAnimated(surface.Dc(), 0, nullptr, {&shapes}, nullptr);
        } else {
            composite.DrawAnimated(surface.Dc(), false, 0, nullptr, nullptr);
            EXPECT_GT(Count(surface, kDrawBlue), 0u);
        }
        EXPECT_GT(TextPixels(surface), 0u);
    }
}

// A set behaviour on the visibility shows a hidden object on the page and hides it again;
// what the page itself hides stays hidden, and the page's show brings back only what the
// animation left visible.
TEST_F(AnimDrawing, SetVisibilityShowsAHiddenObjectOnlyWhereThePageShowsIt) {
    CPDCompositeObject composite;
    Build(composite, 20, 20, 100, 50);
    CPDAnimTarget target;
    target.index = kPDTargetWhole;
    target.object = &composite;
    const RECT page = {0, 0, 200, 100};
    auto drawnBlue = [&] {
        DrawingSurface surface(200, 100);
        composite.DrawPlain(surface.Dc(), 0, nullptr, nullptr);
        return Count(surface, kDrawBlue);
    };
    const size_t whole = drawnBlue();
    ASSERT_GT(whole, 0u);
    EXPECT_TRUE(composite.IsShownOnPage());
    EXPECT_TRUE(composite.IsVisibleUnderAnimation());
    // The build-playing flag is a different thing and stays clear.
    EXPECT_FALSE(composite.IsShown());

    CPDAnimSet hide;
    hide.SetValues(kAttrVisibility, AnimValue::Bool(false));
    CPDAnimSet show;
    show.SetValues(kAttrVisibility, AnimValue::Bool(true));
    ASSERT_TRUE(hide.Apply(0.5f, &page, nullptr, &target));
    EXPECT_EQ(drawnBlue(), 0u);
    EXPECT_FALSE(composite.IsVisibleUnderAnimation());
    ASSERT_TRUE(show.Apply(0.5f, &page, nullptr, &target));
    EXPECT_EQ(drawnBlue(), whole);
    EXPECT_TRUE(composite.IsVisibleUnderAnimation());

    // Hidden by the page: the set remembers its value but does not show the object.
    ASSERT_TRUE(hide.Apply(0.5f, &page, nullptr, &target));
    composite.ShowOnPage(false);
    ASSERT_TRUE(show.Apply(0.5f, &page, nullptr, &target));
    EXPECT_EQ(drawnBlue(), 0u);
    EXPECT_TRUE(composite.IsVisibleUnderAnimation());
    composite.ShowOnPage(true);
    EXPECT_EQ(drawnBlue(), whole);
    // The animation hid it last: the page's show leaves it hidden.
    ASSERT_TRUE(hide.Apply(0.5f, &page, nullptr, &target));
    composite.ShowOnPage(false);
    composite.ShowOnPage(true);
    EXPECT_EQ(drawnBlue(), 0u);
}

TEST_F(AnimDrawing, NothingIsDrawnForAnEmptyPlacement) {
    CPDCompositeObject composite;
    Build(composite, 20, 20, 100, 50);
    composite.GetPlacement()->width = 0;
    DrawingSurface surface(200, 100);
    composite.DrawAnimated(surface.Dc(), true, 0, nullptr, nullptr);
    composite.DrawPlain(surface.Dc(), 0, nullptr, nullptr);
    EXPECT_EQ(Count(surface, kDrawWhite), 200u * 100u);
}

TEST_F(AnimDrawing, ANegativeSkewLeansTheOtherWayInsideTheImage) {
    for (SHORT skew : {300, -300}) {
        SCOPED_TRACE(skew);
        CPDCompositeObject composite;
        Build(composite, 200, 150, 100, 50);
        composite.SetTargetSkew(skew, 0, nullptr);
        DrawingSurface surface(500, 400);
        composite.DrawAnimated(surface.Dc(), false, 0, nullptr, nullptr);
        if (skew < 0) {
            KeepPicture(surface, "anim_skew_negative.png");
        }
        EXPECT_EQ(Count(surface, kDrawKey), 0u);
        EXPECT_EQ(Count(surface, kDrawBlue) + Count(surface, kDrawWhite), 500u * 400u);
        auto firstBlue = [&](int y) {
            for (int x = 0; x < surface.Width(); ++x) {
                if (surface.At(x, y) == kDrawBlue) {
                    return x;
                }
            }
            return -1;
        };
        const int top = firstBlue(152);
        const int bottom = firstBlue(198);
        ASSERT_GE(top, 0);
        ASSERT_GE(bottom, 0);
        if (skew > 0) {
            EXPECT_GT(top - bottom, 20);
        } else {
            EXPECT_GT(bottom - top, 20);
        }
    }
}

}  // namespace
