// The page's show buffers on a page view with a window: a click build composed in the
// render DC and shown on the window, the composites drawn over the building one, the
// snapshots sent to the host, and slide transitions from the picture the view shows.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <vector>

#include "../../anim/build_effect.h"
#include "../../document/view_base.h"
#include "view_services.h"
#include "../../objects/composite_object.h"
#include "../../objects/effect_formats.h"
#include "../../objects/tests/composite_settings.h"
#include "../../objects/tests/drawing_surface.h"
#include "headless_driver.h"
#include "page.h"
#include "page_composites.h"
#include "page_header.h"

namespace {

constexpr int kPageWidth = 200;
constexpr int kPageHeight = 150;
constexpr int kClientWidth = 240;
constexpr int kClientHeight = 180;
constexpr COLORREF kRedColor = RGB(255, 0, 0);
constexpr COLORREF kBlueColor = RGB(0, 0, 255);
constexpr COLORREF kGreenColor = RGB(0, 255, 0);
constexpr COLORREF kBlackColor = RGB(0, 0, 0);
constexpr COLORREF kWhiteColor = RGB(255, 255, 255);
// Entry effects: one that reveals in place, one that moves in from outside.
constexpr WORD kInPlaceEffect = 2561;
constexpr WORD kCrawlEffect = 0x0D0D;

// What the effect drawer does with each sub-step; set by each test.
std::function<void(CPDCompositeObject*, HDC*, CPDPage*)> g_draw;
int DrawStep(CPDCompositeObject* composite, int, HDC* dc, IPDObjectPage* page, CDvViewBase*) {
    if (g_draw) {
        g_draw(composite, dc, static_cast<CPDPage*>(page));
    }
    return 1;
}

// The pixel of a bitmap that is selected nowhere, as a COLORREF.
COLORREF BitmapPixel(HBITMAP bitmap, int x, int y) {
    BITMAP info = {};
    if (!GetObjectA(bitmap, sizeof info, &info) || x >= info.bmWidth || y >= info.bmHeight) {
        return CLR_INVALID;
    }
    BITMAPINFO header{};
    header.bmiHeader = {sizeof(BITMAPINFOHEADER), info.bmWidth, -info.bmHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<DWORD> pixels(size_t(info.bmWidth) * size_t(info.bmHeight));
    HDC dc = CreateCompatibleDC(nullptr);
    const int lines = GetDIBits(dc, bitmap, 0, UINT(info.bmHeight), pixels.data(), &header, DIB_RGB_COLORS);
    DeleteDC(dc);
    if (lines != info.bmHeight) {
        return CLR_INVALID;
    }
    const DWORD p = pixels[size_t(y) * size_t(info.bmWidth) + size_t(x)];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

bool IsLiveObject(HGDIOBJ object) { return object && GetObjectType(object) != 0; }

LRESULT CALLBACK ViewProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) { return DefWindowProcA(hwnd, message, w, l); }

// A bitmap of the view's client size in one colour.
HBITMAP FilledBitmap(HWND window, COLORREF color) {
    HDC screen = GetDC(window);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, kClientWidth, kClientHeight);
    ReleaseDC(window, screen);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    HBRUSH brush = CreateSolidBrush(color);
    RECT all = {0, 0, kClientWidth, kClientHeight};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    SelectObject(dc, old);
    DeleteDC(dc);
    return bitmap;
}

struct HostCall {
    int type, command;
    COLORREF pixel;
    DWORD reason;
};
std::vector<HostCall> g_hostCalls;
POINT g_snapshotPoint = {};
long RecordHost(PDCallbackType type, PDCallbackCommand command, void* value1, void*) {
    COLORREF pixel = CLR_INVALID;
    DWORD reason = 0;
    if (type == kDvHostViewSnapshotType && command == kDvHostViewSnapshot) {
        const auto* info = static_cast<const CDvViewSnapshotInfo*>(value1);
        pixel = BitmapPixel(info->bitmap, g_snapshotPoint.x, g_snapshotPoint.y);
        reason = info->reason;
    }
    g_hostCalls.push_back({type, command, pixel, reason});
    return 0;
}

// A page of 200 x 150 units on a page view whose window is 240 x 180 pixels.
class PageBuffers : public ::testing::Test, public ShapePage {
protected:
    void SetUp() override {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = ViewProc;
        wc.lpszClassName = "PageBuffersView";
        RegisterClassA(&wc);
        m_window = CreateWindowExA(0, "PageBuffersView", "", WS_POPUP | WS_VISIBLE, 0, 0, kClientWidth, kClientHeight,
                                   nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_window, nullptr);
        HDC dc = GetDC(m_window);
        RECT all = {0, 0, kClientWidth, kClientHeight};
        FillRect(dc, &all, GetSysColorBrush(COLOR_WINDOW));
        ReleaseDC(m_window, dc);
        m_view.m_viewKind = kDvPageViewKind;
        m_view.m_hWnd = m_window;
        m_view.m_document = &m_doc;
        m_page->SetSize(kPageWidth, kPageHeight);
        g_hostCalls.clear();
        PDSetBuildEffectDrawer(DrawStep);
    }
    void TearDown() override {
        g_draw = nullptr;
        PDSetBuildEffectDrawer(nullptr);
        PDSetHostCallback(nullptr);
        DestroyWindow(m_window);
    }

    // A composite at the rectangle holding one rectangle shape of the colour; with an
    // effect, a click build of that effect.
    CPDCompositeObject* AddComposite(RECT r, WORD sortKey, COLORREF color, int effect = -1, DWORD order = 1,
                                     BYTE afterEffect = 0) {
        PDBuildRecord build;
        build.order = order;
        build.entryEffect = WORD(effect);
        build.afterEffect = afterEffect;
        return AddRectComposite(*this, r, sortKey, AddSolidFill(GetRValue(color), GetGValue(color), GetBValue(color)),
                                effect >= 0 ? &build : nullptr);
    }
    COLORREF WindowAt(int x, int y) const { return pd::user::windowPixel(m_window, x, y); }
    static RECT DisplayRect(CPDCompositeObject* composite) {
        RECT r = {};
        composite->GetDisplayRect(&r, true);
        return r;
    }
    // The build's last frame: the composite drawn where it stands and committed.
    static void DrawFinalFrame(CPDCompositeObject* composite, HDC* dc, CPDPage* page) {
        composite->Draw(dc, 0);
        const bool last = composite->GetSubStep() == composite->GetBuildStepCount();
        page->RenderRect(composite, DisplayRect(composite), nullptr,
                         last ? CPDPage::kRenderSnapshot | CPDPage::kRenderCommit : 0);
    }

    HWND m_window = nullptr;
    CDvViewBase m_view;
};

}  // namespace

TEST_F(PageBuffers, AClickBuildIsComposedOverThePageAndShownOnTheViewsWindow) {
    AddComposite({10, 10, 60, 60}, 1, kRedColor);
    CPDCompositeObject* first = AddComposite({80, 40, 140, 100}, 2, kBlueColor, kInPlaceEffect, 1);
    CPDCompositeObject* second = AddComposite({20, 100, 70, 140}, 3, kGreenColor, kInPlaceEffect, 2);
    m_page->RebuildObjectLists();
    ASSERT_EQ(m_page->GetCurrentBuild(), first);

    struct Seen {
        HDC render = nullptr;
        HWND targetWindow = nullptr;
        HBITMAP drawBitmap = nullptr;
        HBITMAP background = nullptr;
        COLORREF atObject = CLR_INVALID, atOther = CLR_INVALID, atFirst = CLR_INVALID;
    };
    std::vector<Seen> seen;
    g_draw = [&](CPDCompositeObject* composite, HDC* dc, CPDPage* page) {
        Seen s;
        s.render = *dc;
        s.targetWindow = WindowFromDC(*page->GetTargetDC());
        s.drawBitmap = page->GetDrawBitmap();
        s.background = page->GetBackgroundBitmap();
        const RECT r = DisplayRect(composite);
        s.atObject = GetPixel(*dc, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        s.atOther = GetPixel(*dc, 30, 30);
        s.atFirst = GetPixel(*dc, 110, 70);
        seen.push_back(s);
        DrawFinalFrame(composite, dc, page);
    };

    m_page->PlayNextBuild(&m_view, false);
    ASSERT_EQ(seen.size(), 1u);
    const Seen one = seen[0];
    // The frame starts as the page shown without the building composite.
    EXPECT_NE(one.render, nullptr);
    EXPECT_EQ(one.atObject, kWhiteColor);
    EXPECT_EQ(one.atOther, kRedColor);
    EXPECT_EQ(one.targetWindow, m_window);
    EXPECT_NE(one.drawBitmap, nullptr);
    // The shown frame reached the window; the last frame became the background.
    EXPECT_EQ(WindowAt(110, 70), kBlueColor);
    EXPECT_EQ(WindowAt(30, 30), kRedColor);
    EXPECT_EQ(WindowAt(45, 120), kWhiteColor);
    EXPECT_EQ(m_page->GetBackgroundBitmap(), one.drawBitmap);
    EXPECT_EQ(BitmapPixel(m_page->GetBackgroundBitmap(), 110, 70), kBlueColor);
    // Everything else is given back: the render DC, the rendering it started from, the
    // window's DC.
    EXPECT_FALSE(IsLiveObject(one.render));
    EXPECT_FALSE(IsLiveObject(one.background));
    EXPECT_EQ(*m_page->GetRenderDC(), nullptr);
    EXPECT_EQ(*m_page->GetTargetDC(), nullptr);
    EXPECT_EQ(m_page->GetDrawBitmap(), nullptr);
    EXPECT_EQ(m_page->GetCurrentBuild(), second);

    // The next build starts from the background the first one left.
    m_page->PlayNextBuild(&m_view, false);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].background, one.drawBitmap);
    EXPECT_EQ(seen[1].atFirst, kBlueColor);
    EXPECT_EQ(seen[1].atObject, kWhiteColor);
    EXPECT_EQ(WindowAt(45, 120), kGreenColor);
    EXPECT_EQ(WindowAt(110, 70), kBlueColor);
    EXPECT_FALSE(IsLiveObject(one.drawBitmap));
    EXPECT_EQ(m_page->GetCurrentBuild(), nullptr);
}

TEST_F(PageBuffers, AfterEffectsOfABuildReachTheWindowAndTheNextFrame) {
    // Hidden after its own build: its last frame gives way to the page without it.
    // Hidden at the next build: the next build's frame starts from the page without it.
    struct Case {
        const char* name;
        BYTE afterEffect;
        COLORREF afterOwnBuild;
        COLORREF inNextFrame;
    } cases[] = {
        {"hide after build", kPDAfterHide, kWhiteColor, kWhiteColor},
        {"hide at next build", kPDAfterHideAtNext, kBlueColor, kWhiteColor},
        {"none", 0, kBlueColor, kBlueColor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPDPage* page = m_doc.NewPage();
        m_page = page;
        page->SetSize(kPageWidth, kPageHeight);
        AddComposite({80, 40, 140, 100}, 1, kBlueColor, kInPlaceEffect, 1, c.afterEffect);
        AddComposite({20, 100, 70, 140}, 2, kGreenColor, kInPlaceEffect, 2);
        page->RebuildObjectLists();
        std::vector<COLORREF> atFirst;
        g_draw = [&](CPDCompositeObject* composite, HDC* dc, CPDPage* drawn) {
            atFirst.push_back(GetPixel(*dc, 110, 70));
            DrawFinalFrame(composite, dc, drawn);
        };
        page->PlayNextBuild(&m_view, false);
        EXPECT_EQ(WindowAt(110, 70), c.afterOwnBuild);
        page->PlayNextBuild(&m_view, false);
        ASSERT_EQ(atFirst.size(), 2u);
        EXPECT_EQ(atFirst[1], c.inNextFrame);
        EXPECT_EQ(WindowAt(110, 70), c.inNextFrame);
        EXPECT_EQ(WindowAt(45, 120), kGreenColor);
        EXPECT_EQ(*page->GetRenderDC(), nullptr);
        EXPECT_EQ(*page->GetTargetDC(), nullptr);
    }
}

TEST_F(PageBuffers, WhatAnEffectDrewBeyondThePageIsWipedFromTheNewBackground) {
    CPDCompositeObject* building = AddComposite({150, 40, 190, 80}, 1, kBlueColor, kCrawlEffect);
    m_page->RebuildObjectLists();
    g_draw = [&](CPDCompositeObject* composite, HDC* dc, CPDPage* page) {
        // A frame of an effect that reaches past the page's right edge.
        HBRUSH brush = CreateSolidBrush(kBlueColor);
        RECT bar = {150, 40, 230, 80};
        FillRect(*dc, &bar, brush);
        DeleteObject(brush);
        page->RenderRect(composite, DisplayRect(composite), nullptr, CPDPage::kRenderSnapshot | CPDPage::kRenderCommit);
    };
    m_page->PlayNextBuild(&m_view, false);
    ASSERT_NE(m_page->GetBackgroundBitmap(), nullptr);
    EXPECT_EQ(BitmapPixel(m_page->GetBackgroundBitmap(), 170, 60), kBlueColor);
    EXPECT_EQ(BitmapPixel(m_page->GetBackgroundBitmap(), 199, 60), kBlueColor);
    EXPECT_EQ(BitmapPixel(m_page->GetBackgroundBitmap(), 200, 60), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(BitmapPixel(m_page->GetBackgroundBitmap(), 225, 60), GetSysColor(COLOR_WINDOW));
    EXPECT_TRUE(building->IsBuildFinished());
}

TEST_F(PageBuffers, TheOverlayHoldsTheCompositesAboveThatTheEffectCovers) {
    struct Case {
        const char* name;
        WORD effect;
        bool apartRedrawn;
    } cases[] = {
        {"in place", kInPlaceEffect, false},
        {"moving", kCrawlEffect, true},
    };
    AddComposite({0, 0, 200, 30}, 1, kRedColor);                   // below: never drawn over
    CPDCompositeObject* building = AddComposite({20, 40, 80, 100}, 2, kBlueColor, 0);
    CPDCompositeObject* over = AddComposite({60, 80, 110, 120}, 3, kGreenColor);
    CPDCompositeObject* apart = AddComposite({150, 40, 190, 80}, 4, kGreenColor);
    CPDCompositeObject* chained = AddComposite({100, 110, 130, 140}, 5, kRedColor);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDBuildRecord record;
        record.order = 1;
        record.entryEffect = c.effect;
        building->GetEffect(m_page)->SetRecord(record);
        m_page->RebuildObjectLists();
        ASSERT_EQ(m_page->GetCurrentBuild(), building);
        std::vector<CPDCompositeObject*> overlay;
        g_draw = [&](CPDCompositeObject* composite, HDC* dc, CPDPage* page) {
            overlay = page->GetOverlayList();
            // A frame that blackens the page: only the overlay is drawn over it.
            RECT all = {0, 0, kPageWidth, kPageHeight};
            FillRect(*dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            page->RenderRect(composite, all, nullptr, 0);
        };
        m_page->PlayNextBuild(&m_view, false);
        std::vector<CPDCompositeObject*> expected = {over};
        if (c.apartRedrawn) {
            expected.push_back(apart);
        }
        // Beside the building one, but it overlaps one that is drawn over it.
        expected.push_back(chained);
        EXPECT_EQ(overlay, expected);
        EXPECT_EQ(WindowAt(100, 100), kGreenColor);
        EXPECT_EQ(WindowAt(120, 130), kRedColor);
        EXPECT_EQ(WindowAt(170, 60), c.apartRedrawn ? kGreenColor : kBlackColor);
        EXPECT_EQ(WindowAt(10, 10), kBlackColor);
        EXPECT_TRUE(m_page->GetOverlayList().empty());
        m_page->ResetAllBuilds();
        m_page->ReleaseBackgroundBitmap(true);
    }
}

TEST_F(PageBuffers, ASnapshotFrameSendsTheDrawBitmapWhileTheHostCaptures) {
    AddComposite({80, 40, 140, 100}, 1, kBlueColor, kInPlaceEffect);
    m_page->RebuildObjectLists();
    PDSetHostCallback(RecordHost);
    g_snapshotPoint = {110, 70};
    g_draw = [&](CPDCompositeObject* composite, HDC* dc, CPDPage* page) {
        composite->Draw(dc, 0);
        page->RenderRect(composite, DisplayRect(composite), nullptr, CPDPage::kRenderSnapshot);
        // The draw bitmap is selected into the render DC again after the call.
        EXPECT_EQ(GetPixel(*dc, 110, 70), kBlueColor);
        page->RenderRect(composite, DisplayRect(composite), nullptr, CPDPage::kRenderNoBlit);
    };
    // Without capture no snapshot goes out.
    m_page->PlayNextBuild(&m_view, false);
    EXPECT_TRUE(g_hostCalls.empty());
    EXPECT_EQ(m_app.GetSnapshotReason(), kDvSnapshotBuildFrame);

    m_page->ResetAllBuilds();
    m_app.SetCaptureFlag(1);
    m_page->PlayNextBuild(&m_view, false);
    ASSERT_EQ(g_hostCalls.size(), 1u);
    EXPECT_EQ(g_hostCalls[0].type, kDvHostViewSnapshotType);
    EXPECT_EQ(g_hostCalls[0].command, kDvHostViewSnapshot);
    EXPECT_EQ(g_hostCalls[0].pixel, kBlueColor);
    EXPECT_EQ(g_hostCalls[0].reason, DWORD(kDvSnapshotBuildFrame));
    EXPECT_EQ(m_app.GetSnapshotReason(), 0);
}

TEST_F(PageBuffers, ATransitionPlaysFromTheShownPictureToTheNewPageOnTheWindow) {
    // Nothing to play from: true at once, nothing drawn.
    EXPECT_TRUE(m_page->PlayTransition(nullptr, nullptr, nullptr, &m_view));
    HBITMAP none = nullptr;
    EXPECT_TRUE(m_page->PlayTransition(&none, nullptr, nullptr, &m_view));
    EXPECT_EQ(WindowAt(100, 75), kWhiteColor);

    PDTransitionInfo info = {};
    info.effect = 0;
    m_page->SetTransition(info);
    HBITMAP shown = FilledBitmap(m_window, kRedColor);
    HBITMAP next = FilledBitmap(m_window, kGreenColor);
    HDC nextDC = CreateCompatibleDC(nullptr);
    HGDIOBJ oldNext = SelectObject(nextDC, next);

    static std::vector<COLORREF> firstShown;
    static std::vector<bool> inTransition;
    firstShown.clear();
    inTransition.clear();
    PDSetPageFrameObserver([](CPDPage* page, int, const RECT&, int) {
        inTransition.push_back(page->IsInTransition());
        if (firstShown.empty()) {
            firstShown.push_back(GetPixel(*page->GetTargetDC(), 100, 75));
        }
    });
    EXPECT_TRUE(m_page->PlayTransition(&shown, &nextDC, next, &m_view));
    PDSetPageFrameObserver(nullptr);
    // The window showed the old picture before the first frame, the new page after.
    ASSERT_EQ(firstShown.size(), 1u);
    EXPECT_EQ(firstShown[0], kRedColor);
    EXPECT_EQ(inTransition, std::vector<bool>(inTransition.size(), true));
    EXPECT_FALSE(m_page->IsInTransition());
    EXPECT_EQ(WindowAt(100, 75), kGreenColor);
    EXPECT_EQ(WindowAt(199, 149), kGreenColor);
    // The page took the new picture as its background and let the old one go.
    EXPECT_EQ(shown, nullptr);
    ASSERT_NE(m_page->GetBackgroundBitmap(), nullptr);
    EXPECT_EQ(BitmapPixel(m_page->GetBackgroundBitmap(), 100, 75), kGreenColor);
    EXPECT_EQ(*m_page->GetRenderDC(), nullptr);
    EXPECT_EQ(*m_page->GetTargetDC(), nullptr);

    SelectObject(nextDC, oldNext);
    DeleteDC(nextDC);
    DeleteObject(next);
}

TEST_F(PageBuffers, ATransitionThatCannotPlayLeavesTheCallerItsBitmap) {
    HBITMAP shown = FilledBitmap(m_window, kRedColor);
    HBITMAP kept = shown;
    // No new picture to go to.
    EXPECT_FALSE(m_page->PlayTransition(&shown, nullptr, nullptr, &m_view));
    EXPECT_EQ(shown, kept);
    EXPECT_TRUE(IsLiveObject(kept));
    EXPECT_EQ(m_page->GetBackgroundBitmap(), nullptr);
    EXPECT_FALSE(m_page->IsInTransition());
    // The view shows the picture it had.
    EXPECT_EQ(WindowAt(100, 75), kRedColor);
    EXPECT_EQ(*m_page->GetRenderDC(), nullptr);
    DeleteObject(kept);
}

TEST_F(PageBuffers, TheBackgroundIsThePageRenderedForTheViewAndAnUnnumberedPageKeepsIt) {
    AddComposite({10, 10, 60, 60}, 1, kRedColor);
    m_page->RebuildObjectLists();
    m_page->CreateBackgroundBitmap(&m_view);
    HBITMAP background = m_page->GetBackgroundBitmap();
    ASSERT_NE(background, nullptr);
    BITMAP info = {};
    ASSERT_TRUE(GetObjectA(background, sizeof info, &info));
    EXPECT_EQ(info.bmWidth, kClientWidth);
    EXPECT_EQ(info.bmHeight, kClientHeight);
    EXPECT_EQ(BitmapPixel(background, 30, 30), kRedColor);
    EXPECT_EQ(BitmapPixel(background, 100, 100), kWhiteColor);

    m_page->SetPageNumber(kPDBlankPageNumber);
    m_page->ReleaseBackgroundBitmap(false);
    EXPECT_EQ(m_page->GetBackgroundBitmap(), background);
    EXPECT_TRUE(IsLiveObject(background));
    m_page->ReleaseBackgroundBitmap(true);
    EXPECT_EQ(m_page->GetBackgroundBitmap(), nullptr);
    EXPECT_FALSE(IsLiveObject(background));

    // A view that is no page view, or has no window, renders nothing.
    CDvViewBase sorter;
    sorter.m_viewKind = kDvSortViewKind;
    sorter.m_hWnd = m_window;
    EXPECT_EQ(m_app.GetViewBitmap(&sorter, m_page), nullptr);
    CDvViewBase windowless;
    windowless.m_viewKind = kDvPageViewKind;
    EXPECT_EQ(m_app.GetViewBitmap(&windowless, m_page), nullptr);
    EXPECT_EQ(m_app.GetViewDC(&windowless), nullptr);
}
