/*
 * Checks how a document moves between its pages, zooms, maps page units to pixels and keeps its
 * sent and published marks. Navigation tests run from a step code, through the shown flags and the
 * document kind, to a target page, and then on to the current page, the displayed page and the
 * events told to views. The navigation fixture supplies a fresh document that records those
 * events, so a test clears the list before the action it counts. The share-state test at the end
 * needs no fixture and builds its own page entries.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "document_fixture.h"

namespace {

// Holds one application and one document per test, and can turn the document into a show with some
// pages hidden.
class NavigateDocTest : public ::testing::Test {
protected:
    // The hidden list holds zero-based page indexes and should not be empty: an empty vector may
    // hand over a null pointer, which leaves the old flags as they were.
    void MakeShow(int count, std::vector<WORD> hidden) {
        m_doc.SetPageCount(count);
        m_doc.SetDocKind(kPDDocPresentation);
        // A failure here returns from this helper alone; the calling test still runs on.
        ASSERT_TRUE(m_doc.SetShownPages(static_cast<WORD>(count), hidden.data(), static_cast<WORD>(hidden.size()), 0));
    }

    TestApp m_app;
    // Declared after the application whose address it takes, so it is built later and destroyed
    // first.
    EventDocument m_doc{&m_app};
};

// One resolution: a step code and argument applied from a given page. An expected -1 means the
// code is unknown.
struct NavigateCase {
    bool show;
    std::vector<WORD> hidden;
    int from;
    int code;
    int arg;
    int expected;
};

TEST_F(NavigateDocTest, ResolvesStepsOverHiddenPagesAndAtTheEnds) {
    const std::vector<WORD> two{2, 3};
    const std::vector<WORD> ends{0, 4};
    // With pages 2 and 3 hidden, Next from 1 lands on 4. A nonzero argument to Next wraps from 4
    // to 0, but also steps onto hidden pages: 1 goes to 2. GoTo may land on a hidden page, and a
    // target outside the five pages, such as 9 or -4, gives 0.
    const NavigateCase cases[] = {
        {true, two, 1, kPDNavNext, 0, 4},
        {true, two, 2, kPDNavNext, 0, 3},
        {true, two, 3, kPDNavNext, 0, 4},
        {true, two, 4, kPDNavPrevious, 0, 1},
        {true, two, 1, kPDNavPrevious, 0, 0},
        {true, two, 0, kPDNavPrevious, 0, 0},
        {true, two, 3, kPDNavFirst, 0, 0},
        {true, two, 0, kPDNavLast, 0, 4},
        {true, two, 4, kPDNavNext, 1, 0},
        {true, two, 4, kPDNavNext, 0, 4},
        {true, two, 1, kPDNavNext, 1, 2},
        {true, two, 0, kPDNavGoTo, 3, 3},
        {true, two, 0, kPDNavGoTo, 9, 0},
        {true, two, 0, kPDNavGoTo, -4, 0},
        {true, two, 0, 10999, 0, -1},
        {true, ends, 2, kPDNavFirst, 0, 1},
        {true, ends, 2, kPDNavLast, 0, 3},
        // No shown page beyond: the step stays.
        {true, ends, 3, kPDNavNext, 0, 3},
        {true, ends, 1, kPDNavPrevious, 0, 1},
        {false, two, 1, kPDNavNext, 0, 2},
        {false, two, 4, kPDNavPrevious, 0, 3},
        {false, two, 4, kPDNavNext, 0, 4},
        {false, two, 4, kPDNavFirst, 0, 0},
        {false, two, 0, kPDNavLast, 0, 4},
    };
    for (const NavigateCase& c : cases) {
        // Reads the first hidden page, so a case needs at least one, even outside a show.
        SCOPED_TRACE(testing::Message() << "hidden " << c.hidden[0] << " from " << c.from << " code " << c.code
                                        << " arg " << c.arg);
        MakeShow(5, c.hidden);
        // Must follow MakeShow, which sets the presentation kind. The hidden flags stay set for
        // the other kind, proving that they are then ignored: Next from 1 gives 2.
        m_doc.SetDocKind(c.show ? kPDDocPresentation : kPDDocOther);
        EXPECT_EQ(m_doc.ResolveNavigation(c.from, c.code, c.arg), c.expected);
    }
}

TEST_F(NavigateDocTest, IncompleteFlagsStepPageByPage) {
    MakeShow(5, {2, 3});
    // Setting flag 9 stretches five flags to ten, which no longer match the five pages. Hidden
    // pages are then not skipped, so Next from 1 gives 2.
    ASSERT_TRUE(m_doc.SetPageShownFlag(9, 0));
    EXPECT_FALSE(m_doc.AreShownFlagsComplete());
    EXPECT_EQ(m_doc.ResolveNavigation(1, kPDNavNext, 0), 2);
    EXPECT_EQ(m_doc.ResolveNavigation(0, kPDNavLast, 0), 4);
}

TEST_F(NavigateDocTest, ShownFlagsAreSetWithinTheirBounds) {
    m_doc.SetPageCount(4);
    const WORD listed[] = {1, 4, 7};
    // Entries 4 and 7 lie beyond the four pages and are dropped; only page 1 is hidden.
    ASSERT_TRUE(m_doc.SetShownPages(4, listed, 3, 0));
    EXPECT_EQ(m_doc.GetShownFlags(), (std::vector<DWORD>{1, 0, 1, 1}));
    EXPECT_TRUE(m_doc.AreShownFlagsComplete());
    EXPECT_TRUE(m_doc.HasHiddenPage());
    // No list: nothing changes.
    ASSERT_TRUE(m_doc.SetShownPages(2, nullptr, 3, 1));
    EXPECT_EQ(m_doc.GetShownFlags(), (std::vector<DWORD>{1, 0, 1, 1}));

    EXPECT_FALSE(m_doc.SetPageShownFlag(-1, 0));
    // One more than a 16-bit page number can hold.
    EXPECT_FALSE(m_doc.SetPageShownFlag(0x10000, 0));
    // The list grows from four flags to seven; the gap at 4 and 5 is filled as shown.
    ASSERT_TRUE(m_doc.SetPageShownFlag(6, 0));
    EXPECT_EQ(m_doc.GetShownFlags(), (std::vector<DWORD>{1, 0, 1, 1, 1, 1, 0}));

    // Sizes the list to its argument as well, so seven flags shrink to three.
    m_doc.HideAllPages(3);
    EXPECT_EQ(m_doc.GetShownFlags(), (std::vector<DWORD>{0, 0, 0}));
    m_doc.ShowAllPages(4);
    EXPECT_EQ(m_doc.GetShownFlags(), (std::vector<DWORD>{1, 1, 1, 1}));
    EXPECT_FALSE(m_doc.HasHiddenPage());
    m_doc.HideAllPages(4);
    EXPECT_EQ(m_doc.GetShownFlags(), (std::vector<DWORD>{0, 0, 0, 0}));
    m_doc.ClearShownFlags();
    EXPECT_FALSE(m_doc.AreShownFlagsComplete());
    // Takes no count: the four flags match the page count set at the start.
    m_doc.ResetPageShownFlags();
    EXPECT_EQ(m_doc.GetShownFlags(), (std::vector<DWORD>{1, 1, 1, 1}));
}

TEST_F(NavigateDocTest, HiddenPageRecordNamesTheHiddenPagesInOrder) {
    // Listed out of order on purpose; the record must come out ascending.
    MakeShow(6, {4, 1, 5});
    PDHiddenPageRecord record;
    ASSERT_TRUE(m_doc.BuildHiddenPageRecord(&record));
    EXPECT_EQ(record.documentId, static_cast<DWORD>(m_doc.GetDocumentId()));
    EXPECT_EQ(record.pageCount, 6);
    EXPECT_EQ(record.kind, 17);
    // Stops the test before three entries are read from a shorter array.
    ASSERT_EQ(record.hiddenCount, 3);
    ASSERT_TRUE(record.pages);
    EXPECT_EQ(std::vector<WORD>(record.pages.get(), record.pages.get() + 3), (std::vector<WORD>{1, 4, 5}));

    m_doc.ShowAllPages(6);
    // Reuses the filled record, so the old page array must be dropped as well as the count.
    ASSERT_TRUE(m_doc.BuildHiddenPageRecord(&record));
    EXPECT_EQ(record.hiddenCount, 0);
    EXPECT_FALSE(record.pages);
}

struct ZoomCase {
    double start;
    int op;  // 0 SetZoom(arg), 1 ZoomIn, 2 ZoomOut
    double arg;
    double zoom;
    int fitMode;
};

TEST_F(NavigateDocTest, ZoomIsClampedAndLeavingTheRangeClearsTheFitMode) {
    EXPECT_EQ(m_doc.GetZoom(), 1.0);
    // The range is 0.25 to 4. Asking for 5.0 gives 4.0 and clears the fit mode, while exactly 4.0
    // keeps it. A negative zoom changes nothing. Stepping in at 4.0 stays there but still clears
    // the mode.
    const ZoomCase cases[] = {
        {1.0, 0, 5.0, 4.0, 0},   {1.0, 0, 2.0, 2.0, 2},   {1.5, 0, -1.0, 1.5, 2}, {1.0, 0, 0.1, 0.25, 0},
        {1.0, 0, 4.0, 4.0, 2},   {1.0, 0, 0.25, 0.25, 2}, {4.0, 1, 0, 4.0, 0},    {1.0, 1, 0, 1.2, 2},
        {1.2, 2, 0, 1.0, 2},     {0.25, 2, 0, 0.25, 0},
    };
    for (const ZoomCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << " op " << c.op << " arg " << c.arg);
        m_doc.SetZoom(c.start);
        // Set again for each case, since an earlier one may have cleared it, and after the
        // starting zoom so that call cannot disturb it.
        m_doc.m_fitMode = 2;
        m_doc.m_events.clear();
        if (c.op == 0) {
            m_doc.SetZoom(c.arg);
        } else {
            EXPECT_EQ(c.op == 1 ? m_doc.ZoomIn() : m_doc.ZoomOut(), 1);
            EXPECT_EQ(m_doc.Count(kPDEventRedraw), 1);
        }
        EXPECT_NEAR(m_doc.GetZoom(), c.zoom, 1e-9);
        EXPECT_EQ(m_doc.m_fitMode, c.fitMode);
    }
}

TEST_F(NavigateDocTest, GoToPageExStepsOrJumps) {
    m_doc.SetPageCount(10);
    m_doc.GoToPageEx(2);
    EXPECT_EQ(m_doc.GetCurrentPageIndex(), 2);
    EXPECT_EQ(m_doc.GetDisplayPageNumber(), 2);
    // A nonzero high word means a step, with the low word as its wrap argument. From page 2 this
    // goes to 3, not to 5.
    m_doc.GoToPageEx(0x00010005);
    EXPECT_EQ(m_doc.GetCurrentPageIndex(), 3);
    m_doc.GoToPageEx(5);
    EXPECT_EQ(m_doc.GetCurrentPageIndex(), 5);
    EXPECT_EQ(m_doc.GetDisplayPageNumber(), 5);
    // The last page: a wrap argument goes round, none stays.
    m_doc.GoToPageEx(9);
    m_doc.GoToPageEx(0x00010000);
    EXPECT_EQ(m_doc.GetCurrentPageIndex(), 9);
    m_doc.GoToPageEx(0x00010001);
    EXPECT_EQ(m_doc.GetCurrentPageIndex(), 0);
    // Browsing alone: the view stays where it is.
    m_doc.SetFollowFlag(false);
    m_doc.GoToPageEx(7);
    EXPECT_EQ(m_doc.GetCurrentPageIndex(), 7);
    EXPECT_EQ(m_doc.GetDisplayPageNumber(), 0);
}

TEST_F(NavigateDocTest, RelativeMovesTellTheViewsAndFollowTheCurrentPage) {
    MakeShow(5, {2, 3});
    m_doc.SetZoom(1.0);
    ASSERT_TRUE(m_doc.GoToPageRelative(kPDNavGoTo, 1));
    EXPECT_EQ(m_doc.GetCurrentPageIndex(), 1);
    EXPECT_EQ(m_doc.GetDisplayPageNumber(), 1);
    // Drops the events of the first jump, so the counts below belong to the Next step alone.
    m_doc.m_events.clear();
    ASSERT_TRUE(m_doc.GoToPageRelative(kPDNavNext, 0));
    EXPECT_EQ(m_doc.GetCurrentPageIndex(), 4);
    EXPECT_EQ(m_doc.GetDisplayPageNumber(), 4);
    EXPECT_EQ(m_doc.GetLastDisplayedPage(), 1);
    EXPECT_EQ(m_doc.Count(kPDEventCurrentPage), 1);
    EXPECT_EQ(m_doc.Count(kPDEventShownPage), 1);
    // An unknown code resolves to -1; the move is refused and the current page stays.
    EXPECT_FALSE(m_doc.GoToPageRelative(10999, 0));
    EXPECT_EQ(m_doc.GetCurrentPageIndex(), 4);

    m_doc.SetFollowFlag(false);
    m_doc.m_events.clear();
    ASSERT_TRUE(m_doc.GoToPageRelative(kPDNavFirst, 0));
    EXPECT_EQ(m_doc.GetCurrentPageIndex(), 0);
    EXPECT_EQ(m_doc.GetDisplayPageNumber(), 4);
    EXPECT_EQ(m_doc.Count(kPDEventShownPage), 0);
    // Showing a page while following again pulls the current page along.
    m_doc.SetFollowFlag(true);
    m_doc.ShowPage(1, false);
    EXPECT_EQ(m_doc.GetCurrentPageIndex(), 1);
}

TEST_F(NavigateDocTest, PageUnitsMapOntoPixelsWithTheYAxisTurned) {
    struct MapCase {
        int anchorX, anchorY;
        double zoom;
        RECT in;
        RECT out;
    };
    // An inch is 1440 units, so 1440 becomes 96 pixels at 96 dpi. The y value is negated before
    // the anchor is subtracted: with anchor 360 and zoom 2, 1440 gives (-1440 - 360) * 96 / 1440 *
    // 2 = -240. For x, (1440 - 720) gives 96.
    const MapCase cases[] = {
        {0, 0, 1.0, {1440, 1440, 2880, 2880}, {96, -96, 192, -192}},
        {720, 360, 2.0, {1440, 1440, 1440, -1440}, {96, -240, 96, 144}},
        // Truncated toward zero on both sides of the axes.
        {0, 0, 1.0, {100, 100, -100, -100}, {6, -6, -6, 6}},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "anchor " << c.anchorX << "," << c.anchorY << " zoom " << c.zoom);
        m_doc.SetZoomAnchor(0, c.anchorX, c.anchorY, c.zoom);
        EXPECT_EQ(m_doc.GetZoomAnchorX(), c.anchorX);
        EXPECT_EQ(m_doc.GetZoomAnchorY(), c.anchorY);
        RECT rect = c.in;
        m_doc.PageToScreenRectAt(&rect, 96, 96);
        EXPECT_EQ(rect.left, c.out.left);
        EXPECT_EQ(rect.top, c.out.top);
        EXPECT_EQ(rect.right, c.out.right);
        EXPECT_EQ(rect.bottom, c.out.bottom);
    }
    // Without a view window the screen's resolution is used.
    m_doc.SetZoomAnchor(0, 0, 0, 1.0);
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    RECT rect{1440, 2880, 0, 0};
    m_doc.PageToScreenRect(&rect);
    EXPECT_EQ(rect.left, dpi);
    // Uses the horizontal resolution for y too, so it expects a screen with equal resolution on
    // both axes.
    EXPECT_EQ(rect.top, -2 * dpi);
    // Far-off rectangles are held at the edge instead of overflowing.
    m_doc.SetZoom(4.0);
    constexpr LONG kFar = std::numeric_limits<LONG>::max();
    // The top is negative because turning the axis makes it positive, so both edges hit the upper
    // limit.
    RECT far{kFar, -kFar, 0, 0};
    m_doc.PageToScreenRectAt(&far, 1 << 20, 1 << 20);
    EXPECT_EQ(far.left, kFar);
    EXPECT_EQ(far.top, kFar);
}

TEST_F(NavigateDocTest, StepsNeedAPageBeyondOutsideAShow) {
    m_doc.SetPageCount(3);
    m_doc.GoToPageEx(0);
    // True asks for a step forward, false for a step back.
    EXPECT_TRUE(m_doc.CanStep(true));
    EXPECT_FALSE(m_doc.CanStep(false));
    m_doc.GoToPageEx(2);
    EXPECT_FALSE(m_doc.CanStep(true));
    EXPECT_TRUE(m_doc.CanStep(false));
    // A show without a page object in hand cannot step.
    m_doc.SetDocKind(kPDDocPresentation);
    // The same step back was allowed just above; only the document kind has changed.
    EXPECT_FALSE(m_doc.CanStep(false));
}

}  // namespace

TEST(DocumentShareState, SentAndPublishedFieldsKeepEachOther) {
    TestApp app;
    CPDDocument doc(&app);
    for (WORD page = 0; page < 3; ++page) {
        auto* entry = new CPDPageEntry;
        entry->m_pageNumber = page;
        ASSERT_TRUE(doc.AddPageEntry(entry));
    }
    // The low hex digit holds sent and the high one published, with 1 for no and 2 for yes. So
    // 0x21 is unsent but published; sending makes it 0x22, and unpublishing then makes it 0x12.
    EXPECT_EQ(doc.GetShareState(), 0x21u);
    EXPECT_FALSE(doc.IsSent());
    EXPECT_TRUE(doc.IsPublished());
    doc.SetSent(true);
    EXPECT_EQ(doc.GetShareState(), 0x22u);
    doc.SetPublished(false);
    EXPECT_EQ(doc.GetShareState(), 0x12u);
    EXPECT_TRUE(doc.IsSent());
    EXPECT_FALSE(doc.IsPublished());

    // Marking the document as sent does not mark its pages.
    EXPECT_FALSE(doc.AreAllPagesSent());
    doc.SetPageSent(0, true);
    doc.SetPageSent(1, true);
    doc.SetPageSent(7, true);  // no such entry: nothing
    EXPECT_FALSE(doc.IsPageSent(7));
    EXPECT_TRUE(doc.IsPageSent(1));
    EXPECT_FALSE(doc.AreAllPagesSent());
    doc.SetPageSent(2, true);
    EXPECT_TRUE(doc.AreAllPagesSent());
    doc.SetPagePublished(1, false);
    EXPECT_FALSE(doc.IsPagePublished(1));
    EXPECT_TRUE(doc.IsPageSent(1));
    EXPECT_EQ(doc.GetPageEntry(1)->m_state, 0x12u);

    // Returns the number of page entries and updates the document's own mark too, from 0x12 to
    // 0x11.
    EXPECT_EQ(doc.SetAllPagesSent(false), 3);
    EXPECT_FALSE(doc.IsSent());
    EXPECT_FALSE(doc.IsPageSent(0));
    EXPECT_EQ(doc.GetShareState(), 0x11u);
    EXPECT_EQ(doc.SetAllPagesPublished(true), 3);
    // Page 1 went from 0x12 to 0x11 when unsent, and publishing changes only the high digit.
    EXPECT_EQ(doc.GetPageEntry(1)->m_state, 0x21u);
    EXPECT_EQ(doc.GetShareState(), 0x21u);
}
