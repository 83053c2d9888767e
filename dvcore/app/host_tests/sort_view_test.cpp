// The sorter's thumbnails as the host sees them: rendered once into a cached file an outside
// reader opens, then drawn from that file; a damaged file is rendered again.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../document/document.h"
#include "../document/page.h"
#include "../model/page_header.h"
#include "../objects/annotation_objects.h"
#include "dv_app.h"
#include "frames.h"
#include "headless_driver.h"
#include "../model/privileges.h"
#include "viewer_host_fixture.h"
#include "views.h"

namespace {

// Letter size in twips.
constexpr int kSortTestLetterWidth = 12240;
constexpr int kSortTestLetterHeight = 15840;

std::string SortTestRun(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe)) {
            out += buffer;
        }
        pclose(pipe);
    }
    return out;
}

class SortViewHost : public ViewerAppHost {
protected:
    void SetUp() override {
        m_temp.emplace("pd_sort_view");
        ASSERT_TRUE(m_temp->Made());
        ASSERT_NO_FATAL_FAILURE(ViewerAppHost::SetUp());
        m_sorter = dynamic_cast<CDvWbSortView*>(static_cast<CDvViewBase*>(m_app->GetViews()[2]));
        ASSERT_NE(m_sorter, nullptr);
        m_document = m_app->CreateNamedDocument("", true, "tab", nullptr, true, 0, true);
        ASSERT_NE(m_document, nullptr);
        for (int i = 0; i < 2; ++i) {
            m_document->NewPage();
            m_document->SaveWorkingPage();
        }
        for (int i = 0; i < m_document->GetPageEntryCount(); ++i) {
            CPDPageEntry* entry = m_document->GetPageEntry(i);
            ASSERT_NE(entry, nullptr);
            entry->m_left = 0;
            entry->m_top = 0;
            entry->m_right = kSortTestLetterWidth;
            entry->m_bottom = kSortTestLetterHeight;
        }
        CPDPage* page = m_document->GetPage(0, 1);
        ASSERT_NE(page, nullptr);
        page->SetSize(kSortTestLetterWidth, kSortTestLetterHeight);
        m_sorter->m_document = m_document;
        m_screen = GetDC(nullptr);
        m_dc = CreateCompatibleDC(m_screen);
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), kSortTestSide, -kSortTestSide, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        m_surface = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&m_pixels), nullptr, 0);
        ASSERT_NE(m_surface, nullptr);
        m_old = SelectObject(m_dc, m_surface);
    }
    void TearDown() override {
        SelectObject(m_dc, m_old);
        DeleteObject(m_surface);
        DeleteDC(m_dc);
        ReleaseDC(nullptr, m_screen);
        m_document->DeleteThumbnailFiles();
        m_sorter->m_document = nullptr;
        ViewerAppHost::TearDown();
        m_temp.reset();
    }
    std::vector<DWORD> Pixels() {
        GdiFlush();
        return std::vector<DWORD>(m_pixels, m_pixels + kSortTestSide * kSortTestSide);
    }
    // A thick red rectangle over the left half of the current page; its key, 0 when refused.
    auto AddRedMark() {
        auto* mark = new CPDAnnoRect();
        PDAnnoShapeRecord record;
        record.mode = 1;
        record.x1 = 1000;
        record.y1 = 1000;
        record.x2 = 6000;
        record.y2 = 8000;
        record.penWidth = 400;
        record.color[0] = 0xFF;
        mark->SetRecord(record);
        mark->SetDocument(m_document);
        return m_document->AddObjectToCurrentPage(mark);
    }
    void Clear() {
        RECT all = {0, 0, kSortTestSide, kSortTestSide};
        FillRect(m_dc, &all, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    }

    static constexpr int kSortTestSide = 200;
    std::optional<HostTempFolder> m_temp;
    CDvWbSortView* m_sorter = nullptr;
    CPDDocument* m_document = nullptr;
    HDC m_screen = nullptr;
    HDC m_dc = nullptr;
    HBITMAP m_surface = nullptr;
    HGDIOBJ m_old = nullptr;
    DWORD* m_pixels = nullptr;
};

TEST_F(SortViewHost, ALetterThumbnailIsRenderedOnceIntoAFileAndThenReadFromIt) {
    m_sorter->SetThumbPercent(50);
    m_sorter->ComputeThumbSize();
    EXPECT_EQ(m_sorter->GetThumbWidth(), 120);
    EXPECT_EQ(m_sorter->GetThumbHeight(), 155);

    Clear();
    ASSERT_TRUE(m_sorter->DrawThumbnail(m_dc, 0, 10, 10));
    EXPECT_EQ(m_sorter->GetRenderedThumbs(), 1);
    EXPECT_EQ(m_sorter->GetCachedThumbs(), 0);
    const std::vector<DWORD> rendered = Pixels();
    // The black frame of the cell is drawn where it belongs: (x - 8 + 6, y - 8 + 6).
    EXPECT_EQ(rendered[8 * kSortTestSide + 8] & 0xFFFFFF, 0u);

    char path[MAX_PATH];
    ASSERT_TRUE(m_document->GetThumbnailFile(path, 0));
    EXPECT_EQ(std::filesystem::file_size(path), 54u + 408u * 183u);
    // An outside reader takes it as a 136 x 183 bitmap.
    EXPECT_EQ(SortTestRun(std::string("identify -format '%m %w %h' '") + path + "' 2>/dev/null"), "BMP3 136 183");

    Clear();
    ASSERT_TRUE(m_sorter->DrawThumbnail(m_dc, 0, 10, 10));
    EXPECT_EQ(m_sorter->GetRenderedThumbs(), 1);
    EXPECT_EQ(m_sorter->GetCachedThumbs(), 1);
    EXPECT_EQ(Pixels(), rendered);

    // A damaged file is rendered again, the same.
    std::filesystem::resize_file(path, 54 + 408);
    Clear();
    ASSERT_TRUE(m_sorter->DrawThumbnail(m_dc, 0, 10, 10));
    EXPECT_EQ(m_sorter->GetRenderedThumbs(), 2);
    EXPECT_EQ(Pixels(), rendered);
    EXPECT_EQ(std::filesystem::file_size(path), 54u + 408u * 183u);

    // A new thumbnail height discards the files.
    m_sorter->SetThumbPercent(100);
    m_sorter->ComputeThumbSize();
    EXPECT_EQ(m_sorter->GetThumbWidth(), 240);
    ASSERT_TRUE(m_sorter->DrawThumbnail(m_dc, 0, 10, 10));
    EXPECT_EQ(m_sorter->GetRenderedThumbs(), 3);
    EXPECT_EQ(m_sorter->GetCachedThumbs(), 1);
}

TEST_F(SortViewHost, AnnotationsAreDrawnOverTheThumbnailButNotKeptInItsFile) {
    m_sorter->SetThumbPercent(50);
    m_sorter->ComputeThumbSize();
    Clear();
    ASSERT_TRUE(m_sorter->DrawThumbnail(m_dc, 0, 10, 10));
    const std::vector<DWORD> plain = Pixels();
    char path[MAX_PATH];
    ASSERT_TRUE(m_document->GetThumbnailFile(path, 0));
    const auto fileBytes = [&] {
        std::string bytes;
        if (FILE* file = std::fopen(path, "rb")) {
            char buffer[4096];
            for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
                bytes.append(buffer, n);
            }
            std::fclose(file);
        }
        return bytes;
    };
    const std::string before = fileBytes();
    ASSERT_FALSE(before.empty());

    // A thick red rectangle over the left half of the page.
    ASSERT_NE(m_document->LoadPage(0, false), nullptr);
    ASSERT_NE(AddRedMark(), 0u);

    Clear();
    ASSERT_TRUE(m_sorter->DrawThumbnail(m_dc, 0, 10, 10));
    EXPECT_EQ(m_sorter->GetCachedThumbs(), 1);
    const std::vector<DWORD> marked = Pixels();
    // The mark's left edge at 1000 twips is 120 x 1000 / 12240 = 9 pixels into the page.
    const int x = 10 + 10;
    const int y = 10 + 40;
    EXPECT_EQ(marked[static_cast<size_t>(y * kSortTestSide + x)] & 0xFFFFFF, 0xFF0000u);
    EXPECT_NE(plain[static_cast<size_t>(y * kSortTestSide + x)] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(fileBytes(), before);
}

// The bounding box of the pure red pixels inside (x, y, x + w, y + h), relative to (x, y).
RECT SortTestRedBox(const std::vector<DWORD>& pixels, int side, int x, int y, int w, int h) {
    RECT box = {w, h, -1, -1};
    for (int row = y; row < y + h && row < side; ++row) {
        for (int column = x; column < x + w && column < side; ++column) {
            if ((pixels[static_cast<size_t>(row * side + column)] & 0xFFFFFF) == 0xFF0000u) {
                box = {std::min<LONG>(box.left, column - x), std::min<LONG>(box.top, row - y),
                       std::max<LONG>(box.right, column - x), std::max<LONG>(box.bottom, row - y)};
            }
        }
    }
    return box;
}

TEST_F(SortViewHost, ATurnedPageShowsItsThumbnailUprightAndInItsTurnedShape) {
    m_sorter->SetThumbPercent(50);
    m_sorter->ComputeThumbSize();
    ASSERT_EQ(m_sorter->GetThumbWidth(), 120);
    ASSERT_EQ(m_sorter->GetThumbHeight(), 155);
    struct Case {
        int degrees;
        // Where the red mark on the page's upper left lands in the 120 x 155 thumbnail.
        RECT mark;
        // Rows above the shown page left in the window colour.
        int emptyRows;
    };
    // Turned by 90 the page's left edge is at the top: the landscape image fills the width and
    // 92 of the 155 rows, centred from row 31.
    const Case cases[] = {
        {0, {9, 9, 59, 79}, 0},
        {90, {60, 38, 112, 77}, 31},
        {180, {61, 76, 111, 146}, 0},
        {270, {8, 78, 61, 116}, 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        CPDPage* page = m_document->NewPage();
        ASSERT_NE(page, nullptr);
        page->SetSize(kSortTestLetterWidth, kSortTestLetterHeight);
        page->GetHeader()->SetRotation(c.degrees);
        ASSERT_TRUE(m_document->SaveWorkingPage());
        const int index = m_document->GetPageEntryCount() - 1;
        CPDPageEntry* entry = m_document->GetPageEntry(index);
        ASSERT_NE(entry, nullptr);
        entry->m_right = kSortTestLetterWidth;
        entry->m_bottom = kSortTestLetterHeight;
        ASSERT_NE(m_document->LoadPage(index, false), nullptr);
        ASSERT_NE(AddRedMark(), 0u);

        // Drawn twice: rendered into the file, then from it; the same both times.
        std::vector<DWORD> shown[2];
        for (std::vector<DWORD>& pixels : shown) {
            Clear();
            ASSERT_TRUE(m_sorter->DrawThumbnail(m_dc, index, 10, 10));
            pixels = Pixels();
        }
        EXPECT_EQ(shown[0], shown[1]);
        const RECT box = SortTestRedBox(shown[1], kSortTestSide, 10, 10, 120, 155);
        EXPECT_NEAR(box.left, c.mark.left, 3);
        EXPECT_NEAR(box.top, c.mark.top, 3);
        EXPECT_NEAR(box.right, c.mark.right, 3);
        EXPECT_NEAR(box.bottom, c.mark.bottom, 3);
        const COLORREF window = GetSysColor(COLOR_WINDOW);
        const DWORD windowPixel = (GetRValue(window) << 16) | (GetGValue(window) << 8) | GetBValue(window);
        for (int row = 0; row < c.emptyRows; ++row) {
            for (int column = 0; column < 120; ++column) {
                ASSERT_EQ(shown[1][static_cast<size_t>((10 + row) * kSortTestSide + 10 + column)] & 0xFFFFFF,
                          windowPixel)
                    << column << "," << row;
            }
        }
        if (c.degrees != 0) {
            // Nothing of the cell image lands right of the thumbnail but the cell's frame.
            for (int row = 12; row < 10 + 150; ++row) {
                for (int column = 10 + 122; column < 10 + 127; ++column) {
                    ASSERT_EQ(shown[1][static_cast<size_t>(row * kSortTestSide + column)] & 0xFFFFFF, 0x808080u)
                        << column << "," << row;
                }
            }
        }
    }
}

// The sorter in the main frame's thumbnail pane, its window sized by the test.
class SortGridHost : public SortViewHost {
protected:
    void SetUp() override {
        SortViewHost::SetUp();
        m_main = static_cast<CDvMainFrame*>(m_app->GetMainFrame());
        ASSERT_NE(m_main, nullptr);
        m_full = dynamic_cast<CDvWbFullScrnView*>(static_cast<CDvViewBase*>(m_app->GetViews()[1]));
        ASSERT_NE(m_full, nullptr);
    }
    void TearDown() override {
        for (int key : {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, VK_HOME, VK_END, VK_PRIOR, VK_NEXT}) {
            pd::user::injectKey(key, false);
        }
        m_main->GetThumbnailFrame().DetachView(false);
        m_full->m_document = nullptr;
        SortViewHost::TearDown();
    }
    // Pages up to count, all letter size; the sorter attached and its window width x height.
    void Show(int count, int width, int height) {
        while (m_document->GetPageEntryCount() < count) {
            m_document->NewPage();
            m_document->SaveWorkingPage();
        }
        for (int i = 0; i < m_document->GetPageEntryCount(); ++i) {
            CPDPageEntry* entry = m_document->GetPageEntry(i);
            ASSERT_NE(entry, nullptr);
            entry->m_right = kSortTestLetterWidth;
            entry->m_bottom = kSortTestLetterHeight;
        }
        m_main->GetThumbnailFrame().AttachView(m_sorter, false);
        ASSERT_NE(m_sorter->m_hWnd, nullptr);
        // Every window around the pane shown and large enough to hold it.
        // From the top down: a frame lays its panes out as it is sized.
        std::vector<HWND> around;
        for (HWND window = GetParent(m_sorter->m_hWnd); window; window = GetParent(window)) {
            around.insert(around.begin(), window);
        }
        for (HWND window : around) {
            MoveWindow(window, 0, 0, width + 40, height + 40, TRUE);
            ShowWindow(window, SW_SHOW);
        }
        MoveWindow(m_sorter->m_hWnd, 0, 0, width, height, TRUE);
        m_sorter->ComputeThumbSize();
        m_sorter->Layout();
        m_sorter->UpdateScrollBars();
    }
    // Sends a key while it is held, as a user's press arrives.
    void Press(int key) {
        pd::user::injectKey(key, true);
        SendMessageA(m_sorter->m_hWnd, WM_KEYDOWN, static_cast<WPARAM>(key), 0);
        pd::user::injectKey(key, false);
        pd::user::pumpMessages();
    }
    DWORD WindowPixel(int x, int y) {
        HDC dc = GetDC(m_sorter->m_hWnd);
        const COLORREF pixel = GetPixel(dc, x, y);
        ReleaseDC(m_sorter->m_hWnd, dc);
        return pixel;
    }
    CDvMainFrame* m_main = nullptr;
    CDvWbFullScrnView* m_full = nullptr;
};

TEST_F(SortGridHost, ColumnsMarginAndBarFollowThePaneWidth) {
    struct Case {
        int pages;
        int width;
        int columns;
        int margin;
        bool bar;
    };
    const Case cases[] = {
        {3, 150, 1, 20, true},    // 150 < 140 + 70: one column, and the pages do not fit
        {3, 600, 4, 20, false},   // 3 x 140 + 20 <= 600: one row
        {10, 600, 4, 24, false},  // (600 - 480) / 5 = 24
        {10, 300, 2, 20, false},  // (300 - 240) / 3 = 20: room enough
        {10, 290, 2, 20, true},   // (290 - 240) / 3 = 16 < 20
    };
    for (const Case& item : cases) {
        Show(item.pages, item.width, 300);
        EXPECT_EQ(m_sorter->GetColumns(), item.columns) << item.width << " " << item.pages;
        EXPECT_EQ(m_sorter->GetMargin(), item.margin) << item.width << " " << item.pages;
        EXPECT_EQ(m_sorter->GetGap(), item.margin) << item.width << " " << item.pages;
        EXPECT_EQ(m_sorter->WantsHorizontalBar(), item.bar) << item.width << " " << item.pages;
    }
}

// Rows that exactly fill the pane need no vertical bar; a pixel less room and they do. (The
// frame carries the bars beside the pane: they take none of its room.)
TEST_F(SortGridHost, TheVerticalBarComesWhenTheRowsPassThePaneByAPixel) {
    const int pitch = 187;  // a letter-size thumbnail's row
    struct Case {
        const char* what;
        int height;
        bool vertical;
    } cases[] = {
        {"rows exactly as tall as the pane", 2 * pitch, false},
        {"a pixel less", 2 * pitch - 1, true},
        {"roomy", 2 * pitch + 50, false},
        {"exactly again", 2 * pitch, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Show(2, 150, c.height);  // one column, two rows
        ASSERT_EQ(m_sorter->GetColumns(), 1);
        RECT client{};
        GetClientRect(m_sorter->m_hWnd, &client);
        ASSERT_EQ(client.bottom, c.height);
        EXPECT_EQ(m_sorter->IsScrollBarEnabled(kDvVerticalBar), c.vertical);
        if (c.vertical) {
            int min = 0;
            int max = 0;
            m_sorter->GetScrollRange(kDvVerticalBar, &min, &max);
            EXPECT_EQ(max, 2 * pitch);
            EXPECT_EQ(m_sorter->GetScrollPage(kDvVerticalBar), c.height);
        }
    }
}

TEST_F(SortGridHost, PaintsOneThumbnailPerCycleThenDrawsThemFromTheirFiles) {
    Show(7, 600, 420);
    // Shown, the pane paints every thumbnail, rendering each once.
    pd::user::pumpMessages();
    EXPECT_EQ(m_sorter->GetRenderedThumbs(), 7);
    EXPECT_EQ(m_sorter->GetCachedThumbs(), 0);
    EXPECT_FALSE(m_sorter->IsPainting());
    // A whole repaint: the first cycle clears and marks the first thumbnail, each further
    // cycle draws one, from its file.
    InvalidateRect(m_sorter->m_hWnd, nullptr, TRUE);
    UpdateWindow(m_sorter->m_hWnd);
    EXPECT_EQ(m_sorter->GetCachedThumbs(), 0);
    EXPECT_TRUE(m_sorter->IsPainting());
    EXPECT_EQ(m_sorter->GetPaintIndex(), 0);
    UpdateWindow(m_sorter->m_hWnd);
    EXPECT_EQ(m_sorter->GetCachedThumbs(), 1);
    EXPECT_EQ(m_sorter->GetPaintIndex(), 1);
    pd::user::pumpMessages();
    EXPECT_EQ(m_sorter->GetRenderedThumbs(), 7);
    EXPECT_EQ(m_sorter->GetCachedThumbs(), 7);
    EXPECT_FALSE(m_sorter->IsPainting());
    // Each cell's black frame lies 2 pixels outside its thumbnail.
    for (int i : {0, 3, 6}) {
        const POINT origin = m_sorter->GetThumbOrigin(i);
        EXPECT_EQ(WindowPixel(origin.x - 2, origin.y + 20), 0u) << i;
    }
    // The selected page 0 is framed 4 and 6 pixels outside, in blue with the focus.
    const POINT first = m_sorter->GetThumbOrigin(0);
    const COLORREF frame = WindowPixel(first.x - 4, first.y + 20);
    EXPECT_TRUE(frame == 0xff0000 || frame == 0x808080) << std::hex << frame;
    EXPECT_EQ(WindowPixel(first.x - 6, first.y + 20), frame);
    EXPECT_NE(WindowPixel(m_sorter->GetThumbOrigin(1).x - 4, first.y + 20), frame) << "only the selection";
}

TEST_F(SortGridHost, KeysMoveTheSelectionWithinTheGrid) {
    Show(7, 600, 420);  // 4 columns, 2 rows
    struct Step {
        int key;
        int selected;
    };
    const Step steps[] = {
        {VK_LEFT, 0},   // already on page 0
        {VK_RIGHT, 1},  {VK_DOWN, 5}, {VK_DOWN, 5},  // no row below
        {VK_RIGHT, 6},  {VK_RIGHT, 6},               // the last page
        {VK_UP, 2},     {VK_RIGHT, 3}, {VK_RIGHT, 3},  // the last column
        {VK_DOWN, 3},   // the last row has no page in column 3
        {VK_HOME, 0},   {VK_END, 6},   {VK_PRIOR, 2},  {VK_NEXT, 6},
    };
    for (const Step& step : steps) {
        Press(step.key);
        EXPECT_EQ(m_sorter->GetSelectedPage(), step.selected) << "key " << step.key;
    }
    // A key no longer held when its message arrives moves nothing.
    SendMessageA(m_sorter->m_hWnd, WM_KEYDOWN, VK_HOME, 0);
    EXPECT_EQ(m_sorter->GetSelectedPage(), 6);
}

TEST_F(SortGridHost, KeysAndBarsScrollALongColumn) {
    Show(20, 150, 400);  // one column, pitch 187, 20 rows
    ASSERT_EQ(m_sorter->GetColumns(), 1);
    const int pitch = 187;
    const int bottom = pitch * 20 - 400;
    Press(VK_END);
    EXPECT_EQ(m_sorter->GetSelectedPage(), 19);
    EXPECT_EQ(m_sorter->GetScrollY(), bottom);
    Press(VK_HOME);
    EXPECT_EQ(m_sorter->GetScrollY(), 0);
    struct Scroll {
        int code;
        int offset;
    };
    const Scroll scrolls[] = {{SB_LINEDOWN, pitch},      {SB_PAGEDOWN, pitch + 2 * pitch}, {SB_LINEUP, 2 * pitch},
                              {SB_BOTTOM, bottom},       {SB_LINEDOWN, bottom},            {SB_TOP, 0},
                              {SB_LINEUP, 0}};
    for (const Scroll& scroll : scrolls) {
        SendMessageA(m_sorter->m_hWnd, WM_VSCROLL, static_cast<WPARAM>(scroll.code), 0);
        EXPECT_EQ(m_sorter->GetScrollY(), scroll.offset) << scroll.code;
    }
    // The page shown elsewhere brings its thumbnail into the pane.
    EXPECT_TRUE(m_sorter->OnEvent(50010, 10));
    EXPECT_EQ(m_sorter->GetSelectedPage(), 10);
    EXPECT_EQ(m_sorter->GetScrollY(), 10 * pitch);
    // Navigation does not move a selection on the first page.
    EXPECT_TRUE(m_sorter->OnEvent(50010, 0));
    EXPECT_TRUE(m_sorter->OnEvent(10106, 0));
    EXPECT_EQ(m_sorter->GetSelectedPage(), 0);
    // The horizontal bar steps by a thumbnail and its margin.
    SendMessageA(m_sorter->m_hWnd, WM_HSCROLL, SB_LINERIGHT, 0);
    int min = 0;
    int max = 0;
    m_sorter->GetScrollRange(kDvHorizontalBar, &min, &max);
    EXPECT_EQ(max, 20 + 140);
    EXPECT_EQ(m_sorter->GetScrollX(), std::min(140, max - 150));
}

// A page the presenter announced whose data has not arrived leaves the pane as it is when
// the viewer hears of it; once its data is there (or for a page of the viewer's own), the
// first page's news brings the pane back to the top and selects it.
TEST_F(SortGridHost, APageAnnouncedButNotArrivedLeavesThePaneAsItIs) {
    Show(8, 150, 400);  // one column, pitch 187
    m_main->SetThumbnailPane(true);
    struct Case {
        int block;
        BYTE received;
        bool refreshed;
    };
    const Case cases[] = {
        {55, 0, false},  // announced, its data awaited
        {55, 1, true},   // its data arrived
        {0, 0, true},    // the viewer's own page
        {-1, 0, true},   // published without a data block
    };
    for (const Case& c : cases) {
        Press(VK_END);
        ASSERT_EQ(m_sorter->GetSelectedPage(), 7);
        const int bottom = m_sorter->GetScrollY();
        ASSERT_GT(bottom, 0);
        CPDPageEntry* entry = m_document->GetPageEntry(0);
        entry->m_blockId = c.block;
        entry->m_received = c.received;
        m_app->RouteEvent(10209, 0);
        EXPECT_EQ(m_sorter->GetSelectedPage(), c.refreshed ? 0 : 7) << c.block << " " << int(c.received);
        EXPECT_EQ(m_sorter->GetScrollY(), c.refreshed ? 0 : bottom) << c.block << " " << int(c.received);
    }
    m_main->SetThumbnailPane(false);
}

TEST_F(SortGridHost, AClickedThumbnailIsShownInTheSlideShowAndTheSorterLetGo) {
    PDSetPrivilege(0, 0xFFFFFFFF, 1);
    PDSetPrivilege(1, 0xFFFFFFFF, 1);
    Show(7, 600, 420);
    m_full->m_document = m_document;
    m_sorter->SetSourceView(m_full);
    ASSERT_EQ(m_document->GetDisplayPageNumber(), 0);
    const POINT target = m_sorter->GetThumbOrigin(5);
    POINT screen = {target.x + 30, target.y + 30};
    ClientToScreen(m_sorter->m_hWnd, &screen);
    SetCursorPos(screen.x, screen.y);
    EXPECT_EQ(m_sorter->HitTest(), 5);
    SendMessageA(m_sorter->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, 0);
    EXPECT_EQ(m_sorter->GetSelectedPage(), 5);
    EXPECT_EQ(m_document->GetDisplayPageNumber(), 5);
    EXPECT_EQ(m_main->GetThumbnailFrame().GetAttachedView(), nullptr);
    EXPECT_EQ(m_sorter->GetSourceView(), nullptr);
}

TEST_F(SortGridHost, APickedThumbnailBecomesTheServedPageViewsCurrentPage) {
    PDSetPrivilege(0, 0xFFFFFFFF, 1);
    PDSetPrivilege(1, 0xFFFFFFFF, 1);
    Show(4, 600, 420);
    auto* page = dynamic_cast<CDvWbView*>(m_app->GetPageView());
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page, static_cast<CDvViewBase*>(m_full));
    auto* previous = page->m_document;
    page->m_document = m_document;
    m_document->SetCurrentPage(0);
    m_app->SetSnapshotReason(0);
    const auto pick = [&](int index) {
        const POINT target = m_sorter->GetThumbOrigin(index);
        POINT screen = {target.x + 30, target.y + 30};
        ClientToScreen(m_sorter->m_hWnd, &screen);
        SetCursorPos(screen.x, screen.y);
        SendMessageA(m_sorter->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, 0);
        EXPECT_EQ(m_sorter->GetSelectedPage(), index);
    };
    // A pick for another view leaves the page view where it is (the slide show itself is
    // kept out of it here).
    m_full->m_document = nullptr;
    m_sorter->SetSourceView(m_full);
    pick(2);
    EXPECT_EQ(m_document->GetCurrentPageIndex(), 0);
    EXPECT_EQ(m_app->GetSnapshotReason(), 0);
    m_sorter->SetSourceView(page);
    pick(3);
    EXPECT_EQ(m_document->GetCurrentPageIndex(), 3);
    EXPECT_EQ(m_app->GetSnapshotReason(), 2);
    // Unlike the slide show, the page view keeps the sorter beside it.
    EXPECT_EQ(m_main->GetThumbnailFrame().GetAttachedView(), m_sorter);
    page->m_document = previous;
}

TEST_F(SortGridHost, TheTipLabelOfATitledDocumentCarriesThePageTitles) {
    // A document whose pages carry titles, written by the document model and opened by the
    // host through the escape entry.
    const std::string path = m_folder + "/titled.kvf";
    {
        CPDDocument source(m_app);
        const char16_t* titles[] = {u"Agenda", nullptr, u"Wrap-up"};
        for (const char16_t* title : titles) {
            CPDPage* page = source.NewPage();
            ASSERT_NE(page, nullptr);
            if (title) {
                page->SetTitle(title);
            }
            source.SaveWorkingPage();
        }
        ASSERT_TRUE(source.SaveFile(path.c_str(), 0));
    }
    // Opened through the path-list escape (escape 10 opens rich-media files).
    std::vector<unsigned char> list = {1, 0, 0, 0, static_cast<unsigned char>(path.size()),
                                       static_cast<unsigned char>(path.size() >> 8), 0, 0};
    list.insert(list.end(), path.begin(), path.end());
    long out = -1;
    ASSERT_EQ(m_mod->PDEscapeParameter(12, 0, 0, list.data(), static_cast<unsigned long>(list.size()), &out), 0);
    ASSERT_FALSE(m_app->GetDocuments().empty());
    auto* opened = dynamic_cast<CPDDocument*>(m_app->GetDocuments().back());
    ASSERT_NE(opened, nullptr);
    ASSERT_NE(opened, m_document);
    ASSERT_TRUE(opened->HasTitles());
    CPDDocBase* previous = m_sorter->m_document;
    m_sorter->m_document = opened;
    EXPECT_EQ(m_sorter->PageLabel(0), "01: Agenda");
    EXPECT_EQ(m_sorter->PageLabel(1), "02");
    EXPECT_EQ(m_sorter->PageLabel(2), "03: Wrap-up");
    m_sorter->m_document = previous;
}

TEST_F(SortGridHost, ADirectThumbnailIsDrawnFromThePageWithoutItsFile) {
    Show(1, 600, 420);
    ASSERT_EQ(m_sorter->GetMargin(), 20);
    ASSERT_NE(m_document->LoadPage(0, false), nullptr);
    ASSERT_NE(AddRedMark(), 0u);
    m_document->DeleteThumbnailFiles();
    const int rendered = m_sorter->GetRenderedThumbs();
    const int cached = m_sorter->GetCachedThumbs();
    Clear();
    m_sorter->DrawThumbnailDirect(m_dc);
    const std::vector<DWORD> pixels = Pixels();
    const auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y * kSortTestSide + x)] & 0xFFFFFF; };
    // Thumbnail 0 at (20, 10): its black frame 2 pixels out, the grey selection frame of an
    // unfocused sorter outside that, and the red mark on the page.
    EXPECT_EQ(at(18, 40), 0u);
    EXPECT_EQ(at(20 + 60, 8), 0u);
    EXPECT_EQ(at(16, 40), 0x808080u);
    const RECT box = SortTestRedBox(pixels, kSortTestSide, 20, 10, 120, 155);
    EXPECT_NEAR(box.left, 9, 3);
    EXPECT_NEAR(box.top, 9, 3);
    EXPECT_NEAR(box.right, 59, 3);
    EXPECT_NEAR(box.bottom, 79, 3);
    // Nothing went through the cache.
    EXPECT_EQ(m_sorter->GetRenderedThumbs(), rendered);
    EXPECT_EQ(m_sorter->GetCachedThumbs(), cached);
    char path[MAX_PATH];
    EXPECT_FALSE(m_document->GetThumbnailFile(path, 0) && std::filesystem::exists(path));
}

TEST_F(SortGridHost, SwitchingBackToADocumentBringsTheSelectionIntoSight) {
    // 12 pages in 4 columns of 187-pixel rows: the third row's selection needs the bottom
    // of the 561 pixels, 361, in a 200-pixel pane.
    Show(12, 600, 200);
    ASSERT_EQ(m_sorter->GetColumns(), 4);
    CPDDocument* other = m_app->CreateNamedDocument("", false, "other", nullptr, true, 0, true);
    ASSERT_NE(other, nullptr);
    other->NewPage();
    other->SaveWorkingPage();
    const auto id = static_cast<DWORD>(m_document->GetDocumentId());
    ASSERT_TRUE(m_app->SwitchToDocument(id, true));
    struct Case {
        int selected;
        int scroll;
    };
    const Case cases[] = {{8, 361}, {0, 0}, {5, 187}};
    for (const Case& c : cases) {
        m_sorter->SetSelectedPage(c.selected);
        m_sorter->SetScrollY(c.selected ? 0 : 100);
        ASSERT_TRUE(m_app->SwitchToDocument(static_cast<DWORD>(other->GetDocumentId()), true));
        // A selection beyond the shorter document's pages keeps the pane at its top.
        EXPECT_EQ(m_sorter->GetScrollY(), 0) << c.selected;
        m_sorter->SetScrollY(c.selected ? 0 : 100);
        ASSERT_TRUE(m_app->SwitchToDocument(id, true));
        EXPECT_EQ(m_sorter->m_document, m_document);
        EXPECT_EQ(m_sorter->GetScrollY(), c.scroll) << c.selected;
    }
}

TEST_F(SortGridHost, TheTipLabelPadsTheNumberToThePageCount) {
    Show(4, 600, 420);
    EXPECT_EQ(m_sorter->PageLabel(0), "01");
    EXPECT_EQ(m_sorter->PageLabel(3), "04");
    // A title is only shown by a document that shows titles.
    ASSERT_FALSE(m_document->HasTitles());
    m_document->AddPageTitle(2, "Agenda");
    EXPECT_EQ(m_sorter->PageLabel(2), "03");
    Show(12, 600, 420);
    EXPECT_EQ(m_sorter->PageLabel(8), "09");
    EXPECT_EQ(m_sorter->PageLabel(11), "12");
    // Two digits up to 99 pages, three from 100.
    Show(99, 600, 420);
    EXPECT_EQ(m_sorter->PageLabel(0), "01");
    EXPECT_EQ(m_sorter->PageLabel(98), "99");
    Show(100, 600, 420);
    EXPECT_EQ(m_sorter->PageLabel(0), "001");
    EXPECT_EQ(m_sorter->PageLabel(99), "100");
}

// A participant's pointer comes and goes: the thumbnails keep what stays, so its addition
// redraws none of them; another annotation redraws its page's thumbnail.
TEST_F(SortGridHost, AnAddedPointerLeavesTheThumbnailsAloneAndAMarkRedrawsItsOwn) {
    Show(3, 600, 420);
    pd::user::pumpMessages();
    m_document->SetCurrentPage(0);
    pd::user::pumpMessages();
    auto drawn = [&] { return m_sorter->GetRenderedThumbs() + m_sorter->GetCachedThumbs(); };
    const int before = drawn();
    auto* pointer = new CPDAnnoPointer();
    PDPointerRecord record;
    record.x = 1500;
    record.y = 1000;
    pointer->SetRecord(record);
    pointer->SetOwnerId(m_document->GetLocalUser());
    ASSERT_NE(m_document->AddObjectToCurrentPage(pointer), 0u);
    EXPECT_EQ(drawn(), before);
    auto* mark = new CPDAnnoRect();
    PDAnnoShapeRecord shape;
    shape.x2 = 2000;
    shape.y2 = 2000;
    shape.penWidth = 40;
    mark->SetRecord(shape);
    mark->SetOwnerId(m_document->GetLocalUser());
    ASSERT_NE(m_document->AddObjectToCurrentPage(mark), 0u);
    EXPECT_EQ(drawn(), before + 1);
}

// A pointer taken away leaves the thumbnails alone; a mark taken away paints them again.
TEST_F(SortGridHost, ARemovedPointerLeavesTheThumbnailsAloneAndARemovedMarkRepaints) {
    Show(3, 600, 420);
    m_document->SetCurrentPage(0);
    auto* pointer = new CPDAnnoPointer();
    PDPointerRecord record;
    record.x = 1500;
    record.y = 1000;
    pointer->SetRecord(record);
    pointer->SetOwnerId(m_document->GetLocalUser());
    ASSERT_NE(m_document->AddObjectToCurrentPage(pointer), 0u);
    auto* mark = new CPDAnnoRect();
    PDAnnoShapeRecord shape;
    shape.x2 = 2000;
    shape.y2 = 2000;
    shape.penWidth = 40;
    mark->SetRecord(shape);
    mark->SetOwnerId(m_document->GetLocalUser());
    ASSERT_NE(m_document->AddObjectToCurrentPage(mark), 0u);
    auto settled = [&] {
        pd::user::runMessageLoopUntil([&] { return GetUpdateRect(m_sorter->m_hWnd, nullptr, FALSE) == FALSE; },
                                      std::chrono::seconds(10));
        return GetUpdateRect(m_sorter->m_hWnd, nullptr, FALSE) == FALSE;
    };
    ASSERT_TRUE(settled());
    ASSERT_TRUE(m_document->RemoveLocalPointer());
    EXPECT_EQ(GetUpdateRect(m_sorter->m_hWnd, nullptr, FALSE), FALSE);
    ASSERT_TRUE(m_document->RemoveObjectFromStore(0, mark));
    EXPECT_NE(GetUpdateRect(m_sorter->m_hWnd, nullptr, FALSE), FALSE);
}

}  // namespace
