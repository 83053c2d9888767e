// The notes pane as the host sees it: the text for a page without notes, and scrolling by
// lines of 18 pixels.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "../document/document.h"
#include "dv_app.h"
#include "frames.h"
#include "headless_driver.h"
#include "viewer_host_fixture.h"
#include "views.h"

namespace {

class NotesViewHost : public ViewerHost {
protected:
    void SetUp() override {
        ViewerHost::SetUp();
        ASSERT_EQ(m_mod->NewInstance(m_parent), 1);
        m_app = PDGetDvApp();
        m_main = static_cast<CDvMainFrame*>(m_app->GetMainFrame());
        ASSERT_NE(m_main, nullptr);
        m_notes = dynamic_cast<CDvWbNotesView*>(static_cast<CDvViewBase*>(m_app->GetViews()[4]));
        ASSERT_NE(m_notes, nullptr);
        m_document = m_app->CreateNamedDocument("", true, "tab", nullptr, true, 0, true);
        ASSERT_NE(m_document, nullptr);
        m_document->NewPage();
        m_document->SaveWorkingPage();
        ASSERT_NE(m_document->LoadPage(0, false), nullptr);
        m_document->SetCurrentPage(0);
        m_notes->m_document = m_document;
        m_main->GetNotesFrame().AttachView(m_notes, false);
        ASSERT_NE(m_notes->m_hWnd, nullptr);
        std::vector<HWND> around;
        for (HWND window = GetParent(m_notes->m_hWnd); window; window = GetParent(window)) {
            around.insert(around.begin(), window);
        }
        for (HWND window : around) {
            MoveWindow(window, 0, 0, kNotesTestWidth + 40, kNotesTestHeight + 40, TRUE);
            ShowWindow(window, SW_SHOW);
        }
        MoveWindow(m_notes->m_hWnd, 0, 0, kNotesTestWidth, kNotesTestHeight, TRUE);
        pd::user::pumpMessages();
    }
    void TearDown() override {
        m_main->GetNotesFrame().DetachView(false);
        m_notes->m_document = nullptr;
        ViewerHost::TearDown();
    }
    int Position() { return m_notes->GetScrollPos(kDvVerticalBar); }

    static constexpr int kNotesTestWidth = 300;
    static constexpr int kNotesTestHeight = 200;
    CDvApp* m_app = nullptr;
    CDvMainFrame* m_main = nullptr;
    CDvWbNotesView* m_notes = nullptr;
    CPDDocument* m_document = nullptr;
};

TEST_F(NotesViewHost, APageWithoutNotesSaysSoInGreyFivePixelsFromTheCorner) {
    InvalidateRect(m_notes->m_hWnd, nullptr, TRUE);
    pd::user::pumpMessages();
    EXPECT_EQ(m_notes->GetLineCount(), 0);
    HDC dc = GetDC(m_notes->m_hWnd);
    int left = kNotesTestWidth;
    int top = kNotesTestHeight;
    int grey = 0;
    int darker = 0;
    const COLORREF window = GetSysColor(COLOR_WINDOW) & 0xFFFFFF;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < kNotesTestWidth; ++x) {
            const COLORREF pixel = GetPixel(dc, x, y) & 0xFFFFFF;
            if (pixel == window) {
                continue;
            }
            grey += pixel == kDvNoNotesColor;
            // Smoothed edges blend the grey into the window colour, never darker.
            darker += GetRValue(pixel) < 0x99 || GetGValue(pixel) < 0x99 || GetBValue(pixel) < 0x99;
            left = std::min(left, x);
            top = std::min(top, y);
        }
    }
    ReleaseDC(m_notes->m_hWnd, dc);
    EXPECT_GT(grey, 50) << "the text is drawn";
    EXPECT_EQ(darker, 0) << "in grey";
    // The leading blank and the glyphs' side bearing put the first ink a few pixels further.
    EXPECT_GE(left, 5 + 2);
    EXPECT_LE(left, 5 + 8);
    EXPECT_GE(top, 5);
    EXPECT_LE(top, 5 + 8);
}

TEST_F(NotesViewHost, FortyLinesScrollInEighteenPixelSteps) {
    m_notes->SetLineCount(40);
    int min = -1;
    int max = -1;
    m_notes->GetScrollRange(kDvVerticalBar, &min, &max);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 720);
    EXPECT_EQ(m_notes->GetScrollPage(kDvVerticalBar), kNotesTestHeight);
    struct Step {
        WPARAM code;
        int position;
    };
    const Step steps[] = {
        {SB_LINEDOWN, 18}, {SB_PAGEDOWN, 218}, {SB_LINEUP, 200}, {SB_BOTTOM, 521},
        {SB_LINEDOWN, 521},  // past the end it stays at the last page
        {static_cast<WPARAM>((300 << 16) | SB_THUMBPOSITION), 300}, {SB_PAGEUP, 100}, {SB_PAGEUP, 0}, {SB_TOP, 0},
    };
    for (const Step& step : steps) {
        SendMessageA(m_notes->m_hWnd, WM_VSCROLL, step.code, 0);
        EXPECT_EQ(Position(), step.position) << LOWORD(step.code);
        EXPECT_EQ(m_notes->GetScrollY(), step.position) << LOWORD(step.code);
    }
    // Lines that fit take the bar away and the offset back to 0.
    SendMessageA(m_notes->m_hWnd, WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_TRUE(m_notes->IsScrollBarEnabled(kDvVerticalBar));
    m_notes->SetLineCount(5);
    EXPECT_FALSE(m_notes->IsScrollBarEnabled(kDvVerticalBar));
    EXPECT_EQ(m_notes->GetScrollY(), 0);
    EXPECT_EQ(Position(), 0);
}

}  // namespace
