// The page's composite lists (order, builds, hit test), its rendering to a bitmap, and the
// frame buffers of a show.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../../app/dv_app.h"
#include "../../objects/composite_object.h"
#include "../../objects/effect_formats.h"
#include "../../objects/page_resources.h"
#include "../../objects/shape.h"
#include "../../objects/text_body.h"
#include "../../objects/text_frame.h"
#include "../../objects/text_object.h"
#include "../../fonts/font_renderer.h"
#include "memory.h"
#include "../../objects/tests/drawing_surface.h"
#include "page_composites.h"
#include "page.h"
#include "page_header.h"
#include "page_node.h"

namespace {

constexpr int kNotesKind = 512;
constexpr DWORD kRed = 0xFF0000;

class PageLists : public ::testing::Test, public ShapePage {
protected:
    // A composite placed at the rectangle holding one blue rectangle shape; with a build
    // order, linked to build settings of that order.
    CPDCompositeObject* AddComposite(RECT r, WORD sortKey, int buildOrder = -1, int kind = kTestCompositeKind,
                                     WORD effect = 0) {
        if (!m_fill) {
            m_fill = AddSolidFill(0, 0, 255);
        }
        PDBuildRecord record;
        record.order = DWORD(buildOrder);
        record.entryEffect = effect;
        return AddRectComposite(*this, r, sortKey, m_fill, buildOrder >= 0 ? &record : nullptr, kind);
    }

    DWORD m_fill = 0;
};

}  // namespace

TEST_F(PageLists, ObjectListIsSortedByKeyAndEqualKeysKeepTableOrder) {
    CPDCompositeObject* a = AddComposite({0, 0, 100, 100}, 5);
    CPDCompositeObject* b = AddComposite({0, 0, 100, 100}, 2);
    CPDCompositeObject* c = AddComposite({0, 0, 100, 100}, 5);
    CPDCompositeObject* d = AddComposite({200, 0, 300, 100}, 0xFFFF);
    CPDCompositeObject* notes = AddComposite({0, 0, 10, 10}, 1, -1, kNotesKind);
    m_page->RebuildObjectLists();
    m_page->CollectNotesObjects();
    EXPECT_EQ(m_page->GetObjectList(), (std::vector<CPDCompositeObject*>{b, a, c, d}));
    EXPECT_EQ(m_page->GetNotesList(), (std::vector<CPDCompositeObject*>{notes}));
    // Keys compare as unsigned 16-bit values; of two equal keys the later one lies above
    // and is hit first.
    EXPECT_EQ(m_page->FindObjectAt(50, 50), c);
    EXPECT_EQ(m_page->FindObjectAt(250, 50), d);
    std::vector<CPDCompositeObject*> list = {c, a};
    m_page->SortByKey(list, false);
    EXPECT_EQ(list, (std::vector<CPDCompositeObject*>{c, a}));
}

TEST_F(PageLists, NotesAreLaidOutInTheViewsRangeOnceForEachWidth) {
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 400, -300, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // Without notes nothing is laid out.
    m_page->SetDrawRange(&dc, 0, 0, 400, 300);
    EXPECT_EQ(m_page->GetNotesLineCount(), 0);

    CPDCompositeObject* notes = AddComposite({0, 0, 10, 10}, 1, -1, kNotesKind);
    auto* shape = dynamic_cast<CPDShape*>(notes->GetChildAt(WORD(0))->object);
    ASSERT_NE(shape, nullptr);
    auto* face = new CPDStringObject();
    face->SetHeader(kPDStringWide, 5);
    face->SetText(u"Arial", true, 5);
    const DWORD faceKey = Add(face);
    auto* format = new CPDTextFormatObject();
    PDTextFormatRecord formatRecord;
    formatRecord.height = 240;
    formatRecord.weight = 400;
    formatRecord.fontKey = faceKey;
    format->SetRecord(formatRecord);
    format->SetFontObject(face);
    const DWORD formatKey = Add(format);
    auto* body = new CPDTextBody();
    shape->SetTextKey(Add(body));
    const std::u16string words = u"Notes for the speaker run on across the width of the view and wrap at spaces ";
    int first = 1;
    for (int i = 0; i < 6; ++i) {
        const std::u16string text = words + words.substr(0, size_t(10 + i));
        auto* object = new CPDTextObject();
        PDTextRecord textRecord;
        textRecord.flags = kPDTextWideChars;
        textRecord.formatKey = formatKey;
        object->SetRecord(textRecord);
        object->SetFormatObject(format);
        object->SetText(text.data(), DWORD(text.size()));
        PDTextRunRecord run{DWORD(first), DWORD(text.size()), 0, Add(object)};
        auto* frame = new CPDTextFrame();
        CPDTextFrameInfo frameInfo;
        frameInfo.textLength = DWORD(text.size());
        frame->SetFrameInfo(frameInfo);
        auto* chars = static_cast<WCHAR*>(PDAlloc(DWORD(text.size() * 2)));
        std::memcpy(chars, text.data(), text.size() * 2);
        frame->SetItems(&run, 1, chars, DWORD(text.size() * 2));
        Add(frame);
        frame->AttachToBody(body, m_page);
        first += int(text.size()) + 1;
    }

    m_page->SetDrawRange(&dc, 0, 0, 4000, 300);
    const int wide = m_page->GetNotesLineCount();
    EXPECT_GE(wide, 6) << "a paragraph at least a line";
    // The same width again is not laid out again; a narrower one wraps into more lines.
    m_page->SetDrawRange(&dc, 0, 50, 4000, 100);
    EXPECT_EQ(m_page->GetNotesLineCount(), wide);
    m_page->SetDrawRange(&dc, 0, 0, 300, 300);
    EXPECT_GT(m_page->GetNotesLineCount(), wide);
    {
        // Drawn with the renderer a document binds, the laid-out lines leave ink, and only
        // inside the 300 pixels they were wrapped to.
        auto* px = static_cast<DWORD*>(bits);
        std::fill(px, px + 400 * 300, DWORD(0xFFFFFF));
        CPDFontRenderer renderer;
        PDSetActiveFontRenderer(&renderer);
        m_page->DrawTextBodies(&dc);
        PDSetActiveFontRenderer(nullptr);
        GdiFlush();
        int ink = 0;
        int outside = 0;
        int bottom = 0;
        for (int y = 0; y < 300; ++y) {
            for (int x = 0; x < 400; ++x) {
                if ((px[y * 400 + x] & 0xFFFFFF) != 0xFFFFFF) {
                    ++ink;
                    outside += x >= 310;
                    bottom = y;
                }
            }
        }
        EXPECT_GT(ink, 1000) << "the notes text is drawn";
        EXPECT_EQ(outside, 0) << "within the width laid out";
        EXPECT_GE(bottom, 280) << "the lines below the first fill the pane";
        // While the application draws step by step itself, the notes are left alone.
        CDvApp app;
        app.SetDrawStepMode(1);
        std::fill(px, px + 400 * 300, DWORD(0xFFFFFF));
        PDSetActiveFontRenderer(&renderer);
        m_page->DrawTextBodies(&dc);
        PDSetActiveFontRenderer(nullptr);
        GdiFlush();
        EXPECT_EQ(std::count_if(px, px + 400 * 300, [](DWORD c) { return (c & 0xFFFFFF) != 0xFFFFFF; }), 0);
    }
    // Emptied with the tables, the range is forgotten too.
    m_page->DeleteAllTables();
    m_page->SetDrawRange(&dc, 0, 0, 300, 300);
    EXPECT_EQ(m_page->GetNotesLineCount(), 0);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

TEST_F(PageLists, HitTestIncludesTheRightAndBottomEdges) {
    CPDCompositeObject* low = AddComposite({100, 100, 200, 150}, 1);
    CPDCompositeObject* high = AddComposite({180, 140, 300, 260}, 2);
    m_page->RebuildObjectLists();
    struct Case {
        int x, y;
        CPDCompositeObject* hit;
    } cases[] = {
        {100, 100, low},     {179, 150, low},  {200, 120, low},    {150, 150, low},  {201, 120, nullptr},
        {150, 151, nullptr}, {99, 120, nullptr}, {190, 145, high}, {300, 260, high}, {301, 260, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(m_page->FindObjectAt(c.x, c.y), c.hit);
    }
}

TEST_F(PageLists, BuildListFollowsBuildOrderAndUnbuiltCompositesAreNotHit) {
    CPDCompositeObject* plain = AddComposite({0, 0, 100, 100}, 1);
    CPDCompositeObject* third = AddComposite({0, 0, 100, 100}, 2, 30);
    CPDCompositeObject* first = AddComposite({200, 0, 300, 100}, 3, 10);
    CPDCompositeObject* second = AddComposite({400, 0, 500, 100}, 4, 20);
    CPDCompositeObject* alsoSecond = AddComposite({600, 0, 700, 100}, 5, 20);
    m_page->RebuildObjectLists();
    EXPECT_EQ(m_page->GetBuildList(), (std::vector<CPDCompositeObject*>{first, second, alsoSecond, third}));
    EXPECT_EQ(m_page->GetCurrentBuild(), first);
    EXPECT_EQ(m_page->GetNextBuild(second), alsoSecond);
    EXPECT_EQ(m_page->GetNextBuild(third), nullptr);
    EXPECT_EQ(m_page->GetNextBuild(plain), nullptr);
    EXPECT_EQ(m_page->FindInBuildList(plain), -1);
    EXPECT_EQ(m_page->FindInBuildList(third), 3);
    // Not built yet: the point falls through to the plain composite below.
    EXPECT_EQ(m_page->FindObjectAt(50, 50), plain);
    EXPECT_EQ(m_page->FindObjectAt(250, 50), nullptr);
    m_page->FinishAllBuilds();
    EXPECT_EQ(m_page->GetCurrentBuild(), nullptr);
    EXPECT_EQ(m_page->FindObjectAt(50, 50), third);
    m_page->ResetAllBuilds();
    EXPECT_EQ(m_page->GetCurrentBuild(), first);
    EXPECT_EQ(m_page->FindObjectAt(250, 50), nullptr);

    // Held builds are listed but not sorted and none is current.
    m_page->SetBuildsHeld(true);
    m_page->RebuildObjectLists();
    EXPECT_EQ(m_page->GetBuildList(), (std::vector<CPDCompositeObject*>{third, first, second, alsoSecond}));
    EXPECT_EQ(m_page->GetCurrentBuild(), nullptr);
}

TEST_F(PageLists, OnlyAnInPlaceBuildBesideAnObjectLeavesItUncovered) {
    CPDCompositeObject* object = AddComposite({100, 100, 200, 200}, 1);
    struct Case {
        WORD effect;
        RECT building;
        bool covers;
    } cases[] = {
        {0, {300, 100, 400, 200}, false},    {2561, {300, 100, 400, 200}, false},
        {3844, {300, 100, 400, 200}, false}, {3337, {100, 300, 200, 400}, false},
        // Touching edges do not overlap.
        {1537, {200, 100, 300, 200}, false}, {1537, {199, 100, 300, 200}, true},
        {769, {150, 150, 250, 250}, true},   {259, {300, 100, 400, 200}, true},
        {2569, {300, 100, 400, 200}, true},  {3346, {300, 100, 400, 200}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.effect << " at " << c.building.left << "," << c.building.top);
        CPDCompositeObject* building = AddComposite(c.building, 2, 1, kTestCompositeKind, c.effect);
        EXPECT_EQ(m_page->BuildCoversObject(object, building), c.covers);
    }
    // Without build settings the effect is 0, which reveals in place.
    CPDCompositeObject* plain = AddComposite({150, 150, 250, 250}, 3);
    EXPECT_TRUE(m_page->BuildCoversObject(object, plain));
    CPDCompositeObject* apart = AddComposite({500, 500, 600, 600}, 4);
    EXPECT_FALSE(m_page->BuildCoversObject(object, apart));
}

TEST_F(PageLists, ListsAreEmptiedWithTheTables) {
    AddComposite({0, 0, 100, 100}, 1, 5);
    m_page->RebuildObjectLists();
    ASSERT_EQ(m_page->GetObjectList().size(), 1u);
    m_page->DeleteAllTables();
    EXPECT_TRUE(m_page->GetObjectList().empty());
    EXPECT_TRUE(m_page->GetBuildList().empty());
    EXPECT_EQ(m_page->GetCurrentBuild(), nullptr);
    EXPECT_EQ(m_page->FindObjectAt(50, 50), nullptr);
}

TEST(PageRender, RenderHeightIsRoundedFromTheWidthOf1728) {
    struct Case {
        int width, height, lines;
    } cases[] = {
        {12240, 15840, 2236}, {15840, 12240, 1335}, {1728, 1, 1}, {3456, 1, 1}, {3457, 1, 0},
        {0, 15840, 0},        {-5, 100, 0},         {100, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        EXPECT_EQ(CPDPage::GetRenderHeight(c.width, c.height), c.lines);
    }
}

TEST_F(PageLists, ASolidFillStoredMoreThanWhollyTransparentLeavesThePageAsItIs) {
    // The stored percentage is a byte: 150 % is taken as wholly transparent, 60 % blends. The
    // page is drawn over grey, so that a blend past the end shows.
    m_page->SetSize(200, 100);
    constexpr DWORD kGrey = 0x808080;
    struct Case {
        BYTE percent;
        DWORD inside;
    } cases[] = {{150, kGrey}, {100, kGrey}, {60, 0x4C4CB2u}, {0, kBlue}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.percent));
        m_page->DeleteAllTables();
        auto* fill = new CPDFillFormat();
        BYTE record[kPDFillRecordSize] = {kPDFillSolid, 0, 0, 0, 0, 0, 255, c.percent};
        fill->SetRecord(record);
        AddRectComposite(*this, {20, 20, 120, 80}, 1, Add(fill), nullptr);
        m_page->RebuildObjectLists();
        DrawingSurface surface(200, 100);
        HBRUSH grey = CreateSolidBrush(RGB(0x80, 0x80, 0x80));
        const RECT all = {0, 0, 200, 100};
        FillRect(surface.Handle(), &all, grey);
        DeleteObject(grey);
        m_page->DrawWhole(surface.Dc());
        EXPECT_EQ(surface.At(70, 50), c.inside);
        EXPECT_EQ(surface.At(10, 10), kGrey);
    }
}

TEST_F(PageLists, RenderToDibDrawsThePageAtItsRenderedSize) {
    // The page is 1728 x 2236 units: rendered one pixel a unit, so the stretch copies 1:1.
    m_page->SetSize(1728, 2236);
    AddComposite({100, 200, 400, 500}, 1);
    AddComposite({1700, 2200, 1728, 2236}, 2);
    m_page->RebuildObjectLists();
    DrawingSurface target(1728, 2236);
    ASSERT_TRUE(m_page->RenderToDib(target.Dc()));
    DrawingSurface direct(1728, 2236);
    m_page->DrawWhole(direct.Dc());
    EXPECT_TRUE(target.Pixels() == direct.Pixels());
    EXPECT_EQ(target.At(250, 350), kBlue);
    EXPECT_EQ(target.At(1727, 2235), kBlue);
    EXPECT_EQ(target.At(99, 350), kWhite);
    EXPECT_EQ(target.At(1000, 1000), kWhite);
}

namespace {

// A state of the caller's DC before the page is rendered onto it, and where the rendered
// page should then show: `shift` pixels to the right, inside `clip` (all when empty).
struct CallerDcCase {
    const char* name;
    void (*prepare)(HDC dc);
    int shift;
    RECT clip;
};

const CallerDcCase kCallerDcCases[] = {
    {"plain", [](HDC) {}, 0, {}},
    // Drawing state of the caller's own: the copy ignores it, so the page does too.
    {"drawing state",
     [](HDC dc) {
         SetROP2(dc, R2_XORPEN);
         SetBkMode(dc, TRANSPARENT);
         SetTextColor(dc, RGB(255, 0, 0));
         SetPolyFillMode(dc, WINDING);
         SelectObject(dc, GetStockObject(BLACK_BRUSH));
         SelectObject(dc, GetStockObject(WHITE_PEN));
     },
     0,
     {}},
    {"clipped", [](HDC dc) { IntersectClipRect(dc, 0, 0, 260, 400); }, 0, {0, 0, 260, 400}},
    {"moved", [](HDC dc) { SetViewportOrgEx(dc, 120, 0, nullptr); }, 120, {}},
};

}  // namespace

// Whatever the caller's DC holds, the page reaches it as one copy of the page drawn on a
// DC of its own: the caller's clip and mapping place it, nothing else of the caller's
// state changes its pixels, and the caller's DC keeps its state and its bitmap.
TEST_F(PageLists, RenderToDibCopiesThePageThroughTheCallersClipAndMappingOnly) {
    m_page->SetSize(1728, 2236);
    AddComposite({100, 200, 400, 500}, 1);
    AddComposite({1600, 2100, 1728, 2236}, 2);
    m_page->RebuildObjectLists();
    DrawingSurface reference(1728, 2236);
    m_page->DrawWhole(reference.Dc());
    const std::vector<DWORD> page = reference.Pixels();
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    for (const CallerDcCase& c : kCallerDcCases) {
        SCOPED_TRACE(c.name);
        DrawingSurface target(1728, 2236);
        const RECT all = {0, 0, 1728, 2236};
        FillRect(target.Handle(), &all, red);
        c.prepare(target.Handle());
        const HGDIOBJ bitmap = GetCurrentObject(target.Handle(), OBJ_BITMAP);
        const HGDIOBJ brush = GetCurrentObject(target.Handle(), OBJ_BRUSH);
        const int rop = GetROP2(target.Handle());
        ASSERT_TRUE(m_page->RenderToDib(target.Dc()));
        EXPECT_EQ(GetCurrentObject(target.Handle(), OBJ_BITMAP), bitmap);
        EXPECT_EQ(GetCurrentObject(target.Handle(), OBJ_BRUSH), brush);
        EXPECT_EQ(GetROP2(target.Handle()), rop);
        const RECT shown = IsRectEmpty(&c.clip) ? all : c.clip;
        const std::vector<DWORD> got = target.Pixels();
        int wrong = 0;
        for (int y = 0; y < 2236; ++y) {
            for (int x = 0; x < 1728; ++x) {
                const POINT at = {x, y};
                const bool inside = PtInRect(&shown, at) && x >= c.shift;
                const DWORD want = inside ? page[size_t(y) * 1728 + size_t(x - c.shift)] : kRed;
                wrong += got[size_t(y) * 1728 + size_t(x)] != want;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
    DeleteObject(red);
}

TEST_F(PageLists, RenderToDibOfAPageWithoutWidthOrHeaderFails) {
    AddComposite({0, 0, 100, 100}, 1);
    m_page->RebuildObjectLists();
    DrawingSurface target(64, 64);
    m_page->SetSize(0, 15840);
    EXPECT_FALSE(m_page->RenderToDib(target.Dc()));
    m_page->SetSize(12240, 0);
    EXPECT_FALSE(m_page->RenderToDib(target.Dc()));
    CPDPage bare(&m_doc);
    bare.SetHeader(nullptr, false);
    EXPECT_FALSE(bare.RenderToDib(target.Dc()));
    EXPECT_FALSE(m_page->RenderToDib(nullptr));
    EXPECT_EQ(target.Pixels(), std::vector<DWORD>(64 * 64, kWhite));
}

namespace {

// A page of 100 x 80 units drawn one pixel a unit, with a red background bitmap and a
// draw bitmap in which a frame is drawn blue.
class PageFrames : public ::testing::Test, public ShapePage {
protected:
    void SetUp() override {
        m_page->SetSize(100, 80);
        ASSERT_TRUE(m_page->CreateRenderDCs(m_view.Dc()));
        m_page->SetBackgroundBitmap(FilledBitmap(RGB(255, 0, 0)));
        m_page->SelectDrawBitmap();
        ASSERT_NE(m_page->GetDrawBitmap(), nullptr);
        m_page->SetTargetDC(m_view.Handle());
    }
    void TearDown() override { m_page->DeleteRenderDCs(); }

    HBITMAP FilledBitmap(COLORREF color) {
        HBITMAP bitmap = CreateCompatibleBitmap(m_view.Handle(), 100, 80);
        HDC dc = CreateCompatibleDC(m_view.Handle());
        HGDIOBJ old = SelectObject(dc, bitmap);
        HBRUSH brush = CreateSolidBrush(color);
        RECT all = {0, 0, 100, 80};
        FillRect(dc, &all, brush);
        DeleteObject(brush);
        SelectObject(dc, old);
        DeleteDC(dc);
        return bitmap;
    }
    void DrawFrame() {
        HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
        RECT all = {0, 0, 100, 80};
        FillRect(*m_page->GetRenderDC(), &all, brush);
        DeleteObject(brush);
    }
    static DWORD BitmapAt(HBITMAP bitmap, int x, int y) {
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), 100, -80, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        std::vector<DWORD> pixels(100 * 80);
        HDC dc = CreateCompatibleDC(nullptr);
        const int lines = GetDIBits(dc, bitmap, 0, 80, pixels.data(), &info, DIB_RGB_COLORS);
        DeleteDC(dc);
        return lines == 80 ? pixels[size_t(y) * 100 + size_t(x)] & 0xFFFFFF : 0xDEAD;
    }
    // The view's pixels inside the rectangle are blue, all others white.
    void ExpectBlueOnly(RECT blue) {
        for (int y = 0; y < m_view.Height(); ++y) {
            for (int x = 0; x < m_view.Width(); ++x) {
                const bool inside = x >= blue.left && x < blue.right && y >= blue.top && y < blue.bottom;
                ASSERT_EQ(m_view.At(x, y), inside ? kBlue : kWhite) << x << "," << y;
            }
        }
    }

    DrawingSurface m_view{140, 100};
};

}  // namespace

TEST_F(PageFrames, RenderRectClampsToThePageBeforeTheBlit) {
    struct Case {
        const char* name;
        RECT rect;
        RECT blue;
    } cases[] = {
        {"negative left and top", {-20, -5, 30, 40}, {0, 0, 30, 40}},
        {"beyond the right and bottom", {90, 70, 130, 95}, {90, 70, 100, 80}},
        {"wholly right of the page", {110, 10, 130, 40}, {0, 0, 0, 0}},
        {"wholly below the page", {10, 85, 30, 95}, {0, 0, 0, 0}},
        {"inside", {10, 10, 20, 30}, {10, 10, 20, 30}},
    };
    DrawFrame();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_view.Clear();
        EXPECT_EQ(m_page->RenderRect(nullptr, c.rect, nullptr, CPDPage::kRenderNoOverlay), 1);
        ExpectBlueOnly(c.blue);
    }
}

TEST_F(PageFrames, ACommittedFrameBecomesTheBackground) {
    DrawFrame();
    // Without a composite the committed rectangle joins the background.
    m_page->RenderRect(nullptr, {10, 10, 30, 30}, nullptr,
                       CPDPage::kRenderSnapshot | CPDPage::kRenderCommit | CPDPage::kRenderNoBlit);
    HBITMAP background = m_page->GetBackgroundBitmap();
    EXPECT_EQ(BitmapAt(background, 20, 20), kBlue);
    EXPECT_EQ(BitmapAt(background, 50, 50), kRed);

    // Restoring copies the background back into the frame, two units wider.
    m_page->RenderRect(nullptr, {50, 50, 60, 60}, nullptr, CPDPage::kRenderRestore | CPDPage::kRenderNoBlit);
    EXPECT_EQ(GetPixel(*m_page->GetRenderDC(), 49, 49), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(*m_page->GetRenderDC(), 61, 61), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(*m_page->GetRenderDC(), 63, 63), RGB(0, 0, 255));

    // The last frame: the whole draw bitmap becomes the background, and the next frame
    // starts from it.
    DrawFrame();
    HBITMAP frame = m_page->GetDrawBitmap();
    m_page->PaintRect({0, 0, 100, 80}, nullptr, CPDPage::kRenderSnapshot | CPDPage::kRenderCommit);
    EXPECT_EQ(m_page->GetBackgroundBitmap(), frame);
    EXPECT_EQ(m_page->GetDrawBitmap(), nullptr);
    EXPECT_EQ(BitmapAt(frame, 50, 50), kBlue);
    m_page->SelectDrawBitmap();
    ASSERT_NE(m_page->GetDrawBitmap(), nullptr);
    EXPECT_EQ(GetPixel(*m_page->GetRenderDC(), 50, 50), RGB(0, 0, 255));
    m_view.Clear();
    m_page->DrawBackground(m_view.Dc());
    EXPECT_EQ(m_view.At(50, 50), kBlue);
    EXPECT_EQ(m_view.At(120, 50), kWhite);
}

TEST_F(PageFrames, BackgroundOfAnUnnumberedPageStaysUnlessForced) {
    m_page->SetPageNumber(kPDBlankPageNumber);
    m_page->ReleaseBackgroundBitmap(false);
    EXPECT_NE(m_page->GetBackgroundBitmap(), nullptr);
    m_page->ReleaseBackgroundBitmap(true);
    EXPECT_EQ(m_page->GetBackgroundBitmap(), nullptr);
}

// A page narrower than the rendered width reaches a clipped caller as the rendered picture
// shrunk onto the page's units: the same pixels as the whole picture stretched over.
TEST_F(PageLists, RenderToDibThroughACopyShrinksTheRenderedPicture) {
    m_page->SetSize(864, 1118);
    AddComposite({50, 100, 200, 250}, 1);
    AddComposite({800, 1050, 864, 1118}, 2);
    m_page->RebuildObjectLists();
    const int lines = CPDPage::GetRenderHeight(864, 1118);
    DrawingSurface whole(CPDPage::kRenderWidth, lines);
    SetMapMode(whole.Handle(), MM_ANISOTROPIC);
    SetWindowExtEx(whole.Handle(), 864, 1118, nullptr);
    SetViewportExtEx(whole.Handle(), CPDPage::kRenderWidth, lines, nullptr);
    ASSERT_TRUE(m_page->RenderToDib(whole.Dc()));
    SetMapMode(whole.Handle(), MM_TEXT);
    DrawingSurface expected(864, 1118), target(864, 1118);
    StretchBlt(expected.Handle(), 0, 0, 864, 1118, whole.Handle(), 0, 0, CPDPage::kRenderWidth, lines, SRCCOPY);
    IntersectClipRect(target.Handle(), 0, 0, 864, 1118);
    ASSERT_TRUE(m_page->RenderToDib(target.Dc()));
    EXPECT_TRUE(target.Pixels() == expected.Pixels());
    EXPECT_EQ(target.At(120, 170), kBlue);
    EXPECT_EQ(target.At(40, 170), kWhite);
}

namespace {

// Two composites side by side, of the placement kinds given, and which of them the image
// under an animation gets, with and without the all flag.
struct AnimationImageCase {
    const char* what;
    DWORD kinds[2];
    bool all;
    bool drawn[2];
    // The first object the animation's frames draw themselves.
    int firstAnimatable;
};

const AnimationImageCase kAnimationImageCases[] = {
    // Only what never moves is in the image; the frames draw every object after it, so a page
    // whose first object is a shape has it drawn by the frames (it may be animated).
    {"a page opening with a shape", {0, 0}, false, {false, false}, 0},
    {"a page opening with its background", {2, 4}, false, {true, false}, 1},
    {"every leading background", {2, 4}, true, {true, true}, 2},
    {"backgrounds only up to another kind", {4, 1}, true, {true, false}, 1},
    {"no leading background", {1, 2}, true, {false, false}, 0},
};

}  // namespace

TEST_F(PageLists, TheImageUnderAnAnimationHoldsOnlyTheLeadingBackgrounds) {
    m_page->SetSize(400, 200);
    CPDCompositeObject* first = AddComposite({0, 0, 100, 100}, 1);
    CPDCompositeObject* second = AddComposite({200, 0, 300, 100}, 2);
    m_page->RebuildObjectLists();
    ASSERT_EQ(m_page->GetObjectList(), (std::vector<CPDCompositeObject*>{first, second}));
    for (const AnimationImageCase& c : kAnimationImageCases) {
        SCOPED_TRACE(c.what);
        first->GetPlacement()->placementKind = c.kinds[0];
        second->GetPlacement()->placementKind = c.kinds[1];
        DrawingSurface image(400, 200);
        m_page->DrawBackgroundObjects(image.Dc(), c.all);
        EXPECT_EQ(image.At(50, 50), c.drawn[0] ? kBlue : kWhite);
        EXPECT_EQ(image.At(250, 50), c.drawn[1] ? kBlue : kWhite);
        EXPECT_EQ(m_page->GetFirstAnimatableIndex(), c.firstAnimatable);
    }
}

namespace {

// Blends a half-covering grey square (its source pixels carrying alpha) over the page,
// as a component drawn after the page's objects may.
class BlendingPageNode : public IPDPageNode, public IPDDocumentNode {
public:
    IPDPageNode* FindPageNode(int) override { return this; }
    DWORD GetNodeID() override { return 0; }
    void OnActive() override {}
    void OnInactive() override {}
    void OnFlush() override {}
    void OnDownloadSize(double&, double&) override {}
    void OnDraw(void* drawContext, BOOL) override {
        const HDC dc = *static_cast<HDC*>(drawContext);
        DrawingSurface square(8, 8);
        BITMAP bits = {};
        GetObjectA(GetCurrentObject(square.Handle(), OBJ_BITMAP), sizeof bits, &bits);
        for (int i = 0; i < 64; ++i) {
            static_cast<DWORD*>(bits.bmBits)[i] = 0x80404040;  // premultiplied grey, half covering
        }
        AlphaBlend(dc, 300, 400, 200, 100, square.Handle(), 0, 0, 8, 8, BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
    }
};

// The fourth bytes of a picture's pixels; false when its bits cannot be reached.
bool FourthBytesOf(HDC dc, std::vector<BYTE>& out) {
    BITMAP picture = {};
    if (!GetObjectA(GetCurrentObject(dc, OBJ_BITMAP), sizeof picture, &picture) || !picture.bmBits) {
        return false;
    }
    out.clear();
    for (int y = 0; y < picture.bmHeight; ++y) {
        const BYTE* row = static_cast<const BYTE*>(picture.bmBits) + size_t(y) * picture.bmWidthBytes;
        for (int x = 0; x < picture.bmWidth; ++x) {
            out.push_back(row[size_t(x) * 4 + 3]);
        }
    }
    return true;
}

}  // namespace

// What a blend leaves in the fourth bytes does not reach the caller's picture, by either
// route; the blend's colours do.
TEST_F(PageLists, RenderToDibLeavesNoFourthBytesWhereDrawingBlended) {
    m_page->SetSize(1728, 2236);
    AddComposite({100, 200, 400, 500}, 1);
    m_page->RebuildObjectLists();
    BlendingPageNode node;
    m_doc.SetDocumentNode(&node);
    for (const bool copied : {false, true}) {
        SCOPED_TRACE(copied ? "copied" : "drawn in place");
        DrawingSurface target(1728, 2236);
        if (copied) {
            IntersectClipRect(target.Handle(), 0, 0, 1728, 2236);
        }
        ASSERT_TRUE(m_page->RenderToDib(target.Dc()));
        std::vector<BYTE> fourth;
        ASSERT_TRUE(FourthBytesOf(target.Handle(), fourth));
        EXPECT_EQ(std::count(fourth.begin(), fourth.end(), BYTE{0}), std::ptrdiff_t(fourth.size()));
        EXPECT_EQ(target.At(450, 450), 0xBFBFBFu);  // grey half over white
        EXPECT_EQ(target.At(350, 450), 0x4040BFu);  // and over blue
        EXPECT_EQ(target.At(520, 450), kWhite);
    }
    m_doc.SetDocumentNode(nullptr);
}
