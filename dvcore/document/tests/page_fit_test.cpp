// Fitting a page to a larger view: ordinary composites centred, background composites
// stretched, lines and freeforms following, texts moved, and every fit taken from the first.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "../../model/memory.h"
#include "../../objects/composite_object.h"
#include "../../objects/shape_drawing.h"
#include "../../objects/shape_kinds.h"
#include "../../objects/simple_objects.h"
#include "../../objects/text_body.h"
#include "../../objects/text_frame.h"
#include "../../objects/text_object.h"
#include "../../objects/tests/drawing_surface.h"
#include "page.h"
#include "page_composites.h"

namespace {

// 2000 wider than the 12240 x 15840 page and just as high, so an ordinary composite moves right by
// 2000 / 2 = 1000 and no height changes.
constexpr RECT kWiderView{0, 0, 14240, 15840};
// Smaller than the page on both axes. The tests expect no shrinking from it: everything returns to
// its first placement.
constexpr RECT kSmallerView{0, 0, 10000, 10000};

struct Placed {
    SHORT x, y, width, height;
    bool operator==(const Placed&) const = default;
};

Placed PlacementOf(CPDCompositeObject* c) {
    const CPDCompositePlacement* p = c->GetPlacement();
    return {p->x, p->y, p->width, p->height};
}

// The child at the index must be a CPDShape, since the cast result is used directly. Position and
// size come from the shape itself, so a fit that moved the composite but forgot its shape shows
// up.
Placed ShapeOf(CPDCompositeObject* c, WORD index = 0) {
    auto* shape = dynamic_cast<CPDShape*>(c->GetChildAt(index)->object);
    return {shape->GetPosition()->x, shape->GetPosition()->y, shape->GetSize()->x, shape->GetSize()->y};
}

// GoogleTest finds this by argument-dependent lookup and prints coordinates instead of raw bytes
// when a comparison fails.
void PrintTo(const Placed& p, std::ostream* os) {
    *os << "(" << p.x << "," << p.y << " " << p.width << "x" << p.height << ")";
}

class PageFit : public ::testing::Test, public ShapePage {
protected:
    // Adds a composite with one rectangle shape as child 0. The tests treat placement kind 0 as
    // ordinary, and kinds 2 and 4 as background, which is stretched.
    CPDCompositeObject* Composite(RECT r, DWORD placementKind) {
        CPDCompositeObject* c = AddRectComposite(*this, r, WORD(m_sort++), kPDNoKey, nullptr);
        c->GetPlacement()->placementKind = placementKind;
        auto* shape = dynamic_cast<CPDShape*>(c->GetChildAt(0)->object);
        // The shape gets the composite's own corner, so both can be compared with the same
        // numbers. The WORD casts keep negative values whole: -50 is packed as 0xFFCE and reads
        // back as -50 through a SHORT.
        shape->SetPosition(MAKELONG(WORD(r.left), WORD(r.top)));
        return c;
    }
    // A shape of the kind added to the composite at (x, y) of the size.
    template <typename Shape>
    Shape* AddKind(CPDCompositeObject* c, BYTE subtype, std::vector<POINTS> points, POINTS at, POINTS size) {
        auto* shape = new Shape();
        // The point count has one byte in the record, so a shape made here can have at most 255
        // points.
        BYTE record[4] = {subtype, 0, BYTE(points.size()), 0};
        shape->SetLineRecord(record);
        if constexpr (std::is_same_v<Shape, CPDLineShape>) {
            shape->SetPoints(points);
        } else {
            // The geometry takes one byte for each point beside the points; all are zero here.
            shape->SetGeometry(points, std::vector<BYTE>(points.size(), 0));
        }
        shape->SetPosition(MAKELONG(WORD(at.x), WORD(at.y)));
        shape->SetSize(MAKELONG(WORD(size.x), WORD(size.y)));
        // Must come before the child record is filled, because the record stores the shape's key
        // and the shape gets it from being added.
        Add(shape);
        CPDCompositeChild child{at.x, at.y, shape, shape->GetKey()};
        c->AddChild(&child);
        return shape;
    }
    // Rebuilds the page's object lists first, so that the fit works on lists that include what the
    // test has just added. A result of 0 means success.
    void Fit(const RECT& view) {
        m_page->RebuildObjectLists();
        EXPECT_EQ(m_page->SnapshotObjectStates(&view), 0);
    }
    int m_sort = 1;
};

TEST_F(PageFit, AWiderViewCentresOrdinaryCompositesAndStretchesTheBackground) {
    // Every expected number below is derived from this page size, so the test stops here if the
    // default differs.
    ASSERT_EQ(m_page->GetWidth(), 12240);
    ASSERT_EQ(m_page->GetHeight(), 15840);
    CPDCompositeObject* ordinary = Composite({100, 200, 600, 700}, 0);
    CPDCompositeObject* background = Composite({0, 0, 12240, 15840}, 4);
    CPDCompositeObject* second = Composite({-50, 300, 950, 800}, 2);

    // The steps run in order on the same page. Had the second taken the fitted x as its start, the
    // ordinary composite would land at 2100, not 1100. The second background composite is 1000
    // wide: 1000 x 14240 / 12240 = 1163.4, cut to 1163, and its left edge goes from -50 to 0. The
    // last step brings back -50 and 1000.
    struct Step {
        const RECT* view;
        Placed ordinary, ordinaryShape, background, backgroundShape, second, secondShape;
    } steps[] = {
        {&kWiderView, {1100, 200, 500, 500}, {1100, 200, 500, 500}, {0, 0, 14240, 15840}, {0, 0, 14240, 15840},
         {0, 300, 1163, 500}, {0, 300, 1163, 500}},
        // Fitting again takes every position from the first placement: nothing drifts.
        {&kWiderView, {1100, 200, 500, 500}, {1100, 200, 500, 500}, {0, 0, 14240, 15840}, {0, 0, 14240, 15840},
         {0, 300, 1163, 500}, {0, 300, 1163, 500}},
        {&kSmallerView, {100, 200, 500, 500}, {100, 200, 500, 500}, {0, 0, 12240, 15840}, {0, 0, 12240, 15840},
         {-50, 300, 1000, 500}, {-50, 300, 1000, 500}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.view->right);
        Fit(*s.view);
        EXPECT_EQ(PlacementOf(ordinary), s.ordinary);
        EXPECT_EQ(ShapeOf(ordinary), s.ordinaryShape);
        EXPECT_EQ(PlacementOf(background), s.background);
        EXPECT_EQ(ShapeOf(background), s.backgroundShape);
        EXPECT_EQ(PlacementOf(second), s.second);
        EXPECT_EQ(ShapeOf(second), s.secondShape);
    }
    // Animations start from the fitted placement.
    Fit(kWiderView);
    // The 5 stands for an animation's change. Restoring must give the fitted 1100 and not the
    // first placement's 100, which is why the wider fit is made again after the loop ended on the
    // smaller view.
    ordinary->GetPlacement()->x = 5;
    ordinary->RestoreOriginalPlacement();
    EXPECT_EQ(ordinary->GetPlacement()->x, 1100);
    EXPECT_TRUE(m_page->HasPlacementSnapshot());
    // A null view is accepted and also reports success.
    EXPECT_EQ(m_page->SnapshotObjectStates(nullptr), 0);
}

// A background played into a table shape stretches with its composite: the table keeps the
// size it was laid out at as its reference and draws its content at the stretched width, on
// every fit alike.
TEST_F(PageFit, ATableInAStretchedBackgroundDrawsItsContentStretched) {
    CPDCompositeObject* background = Composite({0, 0, 12240, 15840}, 4);
    auto* table = new CPDTableShape();
    table->SetPosition(MAKELONG(0, 0));
    table->SetSize(MAKELONG(12240, 15840));
    Add(table);
    CPDCompositeChild child{0, 0, table, table->GetKey()};
    // The table becomes the second child, after the rectangle shape that Composite made.
    background->AddChild(&child);
    auto* block = new CPDPatBltObject();
    PDPatBltRecord record;
    record.width = 12240;
    record.height = 15840;
    record.rop = 0xF0;  // pattern copy
    record.brushKey = 0xFE000000u;  // black
    block->SetRecord(record);
    block->SetDocument(&m_doc);
    ASSERT_NE(table->AddObject(block), 0u);
    // The second round catches a fit that takes the stretched size as the new reference: the saved
    // width would then be 14240 and the content would no longer be drawn stretched.
    for (int fit = 0; fit < 2; ++fit) {
        SCOPED_TRACE(fit);
        Fit(kWiderView);
        EXPECT_EQ(table->GetSize()->x, 14240);
        EXPECT_EQ(table->GetSavedSize().x, 12240);
        EXPECT_EQ(table->GetSavedSize().y, 15840);
        // 15 twips a pixel: the block ended at pixel 816 as laid out, at 949 stretched.
        DrawingSurface surface(1000, 20);
        surface.MapTwips();
        ASSERT_GT(PDShapeDrawAt(*table, surface.Dc(), MAKELONG(0, 0), m_page), 0);
        // Pixel 900 lies between the two ends, 816 and 949, so it is black only if the content was
        // stretched. Pixel 960 lies past both and shows the untouched white surface.
        EXPECT_EQ(surface.At(900, 10), 0u);
        EXPECT_EQ(surface.At(960, 10), 0xFFFFFFu);
    }
}

TEST_F(PageFit, ATallerViewCentresVerticallyAndStretchesHeights) {
    CPDCompositeObject* ordinary = Composite({100, 200, 600, 700}, 0);
    // Starts 10 above the page, which makes it 15850 high. The fit puts its top at 0 and cuts
    // 17851.3 to 17851.
    CPDCompositeObject* background = Composite({0, -10, 12240, 15840}, 4);
    // The view is 2000 higher than the page and equally wide, so the ordinary composite moves down
    // by 1000, from 200 to 1200, and keeps its x.
    Fit(RECT{0, 0, 12240, 17840});
    EXPECT_EQ(PlacementOf(ordinary), (Placed{100, 1200, 500, 500}));
    EXPECT_EQ(PlacementOf(background), (Placed{0, 0, 12240, 17851}));  // 17840 / 15840 x 15850
}

TEST_F(PageFit, APageWithoutWidthStretchesNothingOnThatAxis) {
    // With a page width of 0 there is no ratio to scale by, so the composite must keep its width
    // of 1000 although the view is 14240 wide.
    m_page->SetSize(0, 15840);
    ASSERT_EQ(m_page->GetWidth(), 0);
    CPDCompositeObject* background = Composite({0, 0, 1000, 15840}, 4);
    Fit(kWiderView);
    EXPECT_EQ(PlacementOf(background), (Placed{0, 0, 1000, 15840}));
    EXPECT_EQ(ShapeOf(background), (Placed{0, 0, 1000, 15840}));
}

TEST_F(PageFit, AStretchPastTheLargestSizeStopsAtIt) {
    CPDCompositeObject* background = Composite({0, 0, 20000, 15840}, 4);
    Fit(RECT{0, 0, 40000, 15840});  // 20000 x 40000 / 12240 would be 65359
    // Placements hold SHORT values, so 32767 is the largest width. Without the stop, 65359 would
    // wrap round to -177.
    EXPECT_EQ(PlacementOf(background), (Placed{0, 0, 32767, 15840}));
    EXPECT_EQ(ShapeOf(background), (Placed{0, 0, 32767, 15840}));
}

TEST_F(PageFit, LinesFlattenWhenStretchedAndOpenFreeformsMoveOnce) {
    CPDCompositeObject* background = Composite({0, 0, 12240, 15840}, 4);
    auto* diagonal = AddKind<CPDLineShape>(background, 201, {{0, 0}, {500, 300}}, {0, 0}, {500, 300});
    CPDCompositeObject* ordinary = Composite({100, 100, 600, 600}, 0);
    auto* slanted = AddKind<CPDLineShape>(ordinary, 201, {{100, 100}, {300, 400}}, {100, 100}, {200, 300});
    // The two freeforms have the same points, position and size and differ in subtype alone: the
    // vertices of 202 follow the composite, those of 203 stay as given.
    auto* open = AddKind<CPDFreeformShape>(ordinary, 202, {{100, 100}, {200, 150}, {150, 300}}, {100, 100}, {100, 200});
    auto* closed = AddKind<CPDFreeformShape>(ordinary, 203, {{100, 100}, {200, 150}, {150, 300}}, {100, 100}, {100, 200});
    using Points = std::vector<std::pair<int, int>>;
    // POINTS has no comparison operator, so the points are turned into pairs, which GoogleTest can
    // compare and print.
    auto points = [](const std::vector<POINTS>& p) {
        Points out;
        for (POINTS q : p) {
            out.emplace_back(q.x, q.y);
        }
        return out;
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Fit(kWiderView);
        // The end takes the y of the start, so the drop of 300 is gone, and 581.7 is cut to 581.
        EXPECT_EQ(points(diagonal->GetPoints()), (Points{{0, 0}, {581, 0}}));  // 500 x 14240 / 12240
        // A line of an ordinary composite keeps its slant and moves with it.
        EXPECT_EQ(points(slanted->GetPoints()), (Points{{1100, 100}, {1300, 400}}));
        EXPECT_EQ(points(open->GetVertices()), (Points{{1100, 100}, {1200, 150}, {1150, 300}}));
        EXPECT_EQ(points(closed->GetVertices()), (Points{{100, 100}, {200, 150}, {150, 300}}));
        EXPECT_EQ(open->GetPosition()->x, 1100);
    }
    // Going back to the first points shows that the 1000 was added to them once and not built up
    // over the two rounds.
    Fit(kSmallerView);
    EXPECT_EQ(points(open->GetVertices()), (Points{{100, 100}, {200, 150}, {150, 300}}));
    EXPECT_EQ(points(slanted->GetPoints()), (Points{{100, 100}, {300, 400}}));
}

class PageFitText : public PageFit {
protected:
    // A shape in the composite whose body holds one paragraph of two texts and a bullet.
    CPDTextBody* GiveText(CPDCompositeObject* c) {
        auto* shape = dynamic_cast<CPDShape*>(c->GetChildAt(0)->object);
        std::vector<PDTextRunRecord> runs;
        // Run numbers are taken from the size before each push, so they are 1 and 2. Each run
        // refers to its text by key, so the text must be added to the document first.
        for (SHORT x : {SHORT(200), SHORT(400)}) {
            m_texts.push_back(TextAt(x, 250));
            runs.push_back({DWORD(runs.size() + 1), 1, 0, m_texts.back()->GetKey()});
        }
        // The bullet is not among the runs; the frame info alone holds its key, so a fit has to
        // move it separately.
        m_bullet = TextAt(150, 250);
        auto* frame = new CPDTextFrame();
        CPDTextFrameInfo info;
        info.x = 150;
        info.y = 240;
        info.bulletKind = 1;
        info.bulletTextKey = m_bullet->GetKey();
        info.textLength = 2;
        frame->SetFrameInfo(info);
        // Four bytes hold two WCHARs, which agrees with the text length of 2 above and the byte
        // size handed to SetItems.
        auto* chars = static_cast<WCHAR*>(PDAlloc(4));
        chars[0] = u'a';
        chars[1] = u'b';
        frame->SetItems(runs.data(), int(runs.size()), chars, 4);
        const DWORD frameKey = Add(frame);
        auto* body = new CPDTextBody();
        BYTE record[kPDTextBodyRecordSize] = {};
        // Offsets 0 and 2 are the body's x and y, which the fit moves. The 7 at offset 4 is a
        // marker that must come through unchanged. The count must match the single frame key set
        // below.
        PDSetU16(record, 0, 120);
        PDSetU16(record, 2, 230);
        PDSetU16(record, 4, 7);
        PDSetU16(record, kPDTextBodyCount, 1);
        body->SetRecord(record);
        body->SetItemKeys({frameKey});
        // Keys are linked from the inside out: texts, frame, body, then shape, as each one stores
        // the keys of what it holds.
        shape->SetTextKey(Add(body));
        m_frame = frame;
        return body;
    }
    CPDTextObject* TextAt(SHORT x, SHORT y) {
        auto* text = new CPDTextObject();
        PDTextRecord r;
        r.x = x;
        r.y = y;
        text->SetRecord(r);
        Add(text);
        return text;
    }
    // The order is bullet, first text, second text, frame, and the expected lists follow it.
    // GiveText must have run once before.
    std::vector<std::pair<int, int>> Positions() {
        std::vector<std::pair<int, int>> out;
        for (CPDTextObject* t : {m_bullet, m_texts[0], m_texts[1]}) {
            out.emplace_back(t->GetRecord().x, t->GetRecord().y);
        }
        out.emplace_back(m_frame->GetFrameInfo()->x, m_frame->GetFrameInfo()->y);
        return out;
    }
    std::vector<CPDTextObject*> m_texts;
    CPDTextObject* m_bullet = nullptr;
    CPDTextFrame* m_frame = nullptr;
};

using Spots = std::vector<std::pair<int, int>>;

TEST_F(PageFitText, TextsMoveWithTheirCompositeAndKeepANewLayoutAfterARefresh) {
    CPDCompositeObject* c = Composite({100, 200, 600, 700}, 0);
    CPDTextBody* body = GiveText(c);
    for (int round = 0; round < 2; ++round) {
        Fit(kWiderView);
        EXPECT_EQ(Positions(), (Spots{{1150, 250}, {1200, 250}, {1400, 250}, {1150, 240}})) << round;
        // The body's x goes from 120 to 1120 with its composite, on the second round as on the
        // first.
        EXPECT_EQ(SHORT(PDGetU16(body->GetRecord(), 0)), 1120);
        EXPECT_EQ(SHORT(PDGetU16(body->GetRecord(), 2)), 230);
        EXPECT_EQ(PDGetU16(body->GetRecord(), 4), 7);
    }
    // The views laid the text out again: the second run went to the next line.
    m_texts[1]->SetPosition(MAKELONG(1200, 400));
    // Marks the text positions as newly laid out, so the fit keeps (1200, 400) instead of
    // returning the second text to (1400, 250). The smaller view then gives (200, 400): the new
    // place less the shift of 1000.
    m_page->SetTextRefresh(true);
    Fit(kWiderView);
    EXPECT_EQ(Positions(), (Spots{{1150, 250}, {1200, 250}, {1200, 400}, {1150, 240}}));
    Fit(kSmallerView);
    EXPECT_EQ(Positions(), (Spots{{150, 250}, {200, 250}, {200, 400}, {150, 240}}));
    // Animations start from the fitted texts.
    Fit(kWiderView);
    // Restoring goes to the fitted 1200, not to the 200 at which the text was made.
    m_texts[0]->SetPosition(MAKELONG(5, 5));
    m_texts[0]->RestoreOriginalPosition();
    EXPECT_EQ(m_texts[0]->GetRecord().x, 1200);
}

TEST_F(PageFitText, ABackgroundTextStaysAtItsPlace) {
    CPDCompositeObject* c = Composite({0, 0, 12240, 15840}, 4);
    GiveText(c);
    // The composite grows by 2000, yet the bullet, both texts and the frame keep their first
    // coordinates: they are neither shifted nor scaled.
    Fit(kWiderView);
    EXPECT_EQ(Positions(), (Spots{{150, 250}, {200, 250}, {400, 250}, {150, 240}}));
}

}  // namespace
