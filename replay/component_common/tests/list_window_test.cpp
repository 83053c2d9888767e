#include "list_window.h"

#include <gtest/gtest.h>

#include <algorithm>


#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "headless_driver.h"
#include "png_readback.h"

namespace {

CRVPListItem* NewItem(DWORD stamp, const char* text, DWORD event = 0) {
    auto* item = new CRVPListItem;
    item->m_timeStamp = stamp;
    item->m_text.SetText(text);
    item->m_event = event;
    return item;
}

// A list window in a pane of its own, 300 x 200 client pixels.
// The list with its measuring tick and drawing open to the test.
struct ListProbe : IMsgFrame {
    using IMsgFrame::DrawItem;
    using IMsgFrame::OnMeasureTimer;
    using IMsgFrame::TotalHeight;
};

class ListWindow : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "RVPListPane";
        RegisterClassA(&wc);
        pane_ = CreateWindowExA(0, "RVPListPane", "", WS_POPUP | WS_VISIBLE, 0, 0, 320, 220, nullptr, nullptr,
                                nullptr, nullptr);
        ASSERT_TRUE(list_.InitializeUI(pane_));
        ASSERT_TRUE(IsWindow(list_.m_window));
        MoveWindow(list_.m_window, 0, 0, 300, 200, TRUE);
    }
    void TearDown() override {
        DestroyWindow(pane_);
        pd::user::pumpMessages();
    }
    void Play(int time) {
        list_.m_playTime = time;
        list_.UpdateWnd(0);
        list_.UpdateWnd(1);
        pd::user::pumpMessages();
    }
    POINT Screen(int x, int y) {
        POINT pt{x, y};
        ClientToScreen(list_.m_window, &pt);
        return pt;
    }
    // Presses in one place, drags to another, releases.
    void Drag(POINT from, POINT to) {
        pd::user::injectMouse(WM_LBUTTONDOWN, Screen(from.x, from.y));
        pd::user::injectMouse(WM_MOUSEMOVE, Screen((from.x + to.x) / 2, (from.y + to.y) / 2));
        pd::user::injectMouse(WM_MOUSEMOVE, Screen(to.x, to.y));
        pd::user::injectMouse(WM_LBUTTONUP, Screen(to.x, to.y));
        pd::user::pumpMessages();
    }

    HWND pane_ = nullptr;
    ListProbe list_;
};

TEST_F(ListWindow, PlayTimeChoosesTheShownItems) {
    list_.AddItem(NewItem(1000, "a"));
    list_.AddItem(NewItem(1500, "b"));
    list_.AddItem(NewItem(2000, "c"));
    struct Case {
        int time;
        int lastShown;
    } cases[] = {{1500, 1}, {-1, -1}, {999, -1}, {1000, 0}, {5000, 2}, {1499, 0}};
    for (const Case& c : cases) {
        Play(c.time);
        EXPECT_EQ(list_.LastShown(), c.lastShown) << c.time;
    }
}

// Reads a snapshot back as COLORREF pixels, row by row from the top.
bool ReadPng(const std::string& path, int& width, int& height, std::vector<COLORREF>& pixels) {
    std::vector<png_byte> rgb;
    if (!pd::user::readPngRgb(path, width, height, rgb))
        return false;
    pixels.clear();
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        pixels.push_back(RGB(rgb[i], rgb[i + 1], rgb[i + 2]));
    return true;
}

TEST_F(ListWindow, RenderedSelectionAfterADrag) {
    list_.AddItem(NewItem(1000, "Alice:", 1));
    list_.AddItem(NewItem(1000, "hello there, this is the first message"));
    list_.AddItem(NewItem(2000, "Bob:", 1));
    list_.AddItem(NewItem(2000, "second message"));
    Play(3000);
    ASSERT_EQ(list_.LastShown(), 3);
    Drag({20, 17}, {60, 17});
    UpdateWindow(list_.m_window);
    pd::user::pumpMessages();
    const std::string path = ::testing::TempDir() + "rvp_list.png";
    ASSERT_TRUE(pd::user::saveWindowPng(list_.m_window, path.c_str()));
    int width = 0, height = 0;
    std::vector<COLORREF> pixels;
    ASSERT_TRUE(ReadPng(path, width, height, pixels));
    std::remove(path.c_str());
    ASSERT_GT(width, 250);
    ASSERT_GT(height, 150);
    const auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; };
    EXPECT_EQ(at(width / 2, height - 20), RGB(255, 255, 255));  // below the items
    int selected = 0, selectedText = 0, plainInk = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const COLORREF c = at(x, y);
            if (c == IMsgFrame::kSelBack) {
                ++selected;
                // The selection lies on the drag's line only.
                EXPECT_LT(y, 40);
                EXPECT_GT(x, 10);
                EXPECT_LT(x, 80);
                if (at(x + 1, y) == RGB(255, 255, 255))
                    ++selectedText;
            } else if (c == RGB(0, 0, 0)) {
                ++plainInk;
            }
        }
    EXPECT_GT(selected, 100);
    EXPECT_GT(selectedText, 5);  // white glyph pixels inside the band
    EXPECT_GT(plainInk, 20);     // the unselected text
}

// A line is drawn only when its full 13 pixels fit above the client bottom.
TEST_F(ListWindow, ALineWithLessThanThirteenPixelsLeftIsNotDrawn) {
    list_.AddItem(NewItem(1000, "one\r\ntwo"));
    Play(2000);
    RECT client{};
    GetClientRect(list_.m_window, &client);
    const int bottom = client.bottom;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, bottom);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const auto inkRows = [&](int from, int to) {
        int rows = 0;
        for (int y = std::max(0, from); y < to; ++y)
            for (int x = 0; x < client.right; ++x)
                if (GetPixel(dc, x, y) == RGB(0, 0, 0)) {
                    ++rows;
                    break;
                }
        return rows;
    };
    CRVPListItem& item = *list_.Item(0);
    const int height = item.m_height / 2;  // two lines of equal height
    ASSERT_GE(height, 13);
    struct Case {
        int left;  // pixels between the second line's top and the client bottom
        bool drawn;
    } cases[] = {{12, false}, {13, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        list_.DrawItem(dc, item, bottom - c.left - height);
        EXPECT_GT(inkRows(bottom - c.left - height, bottom - c.left), 3);  // the first line
        EXPECT_EQ(inkRows(bottom - c.left, bottom) > 0, c.drawn);
    }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

// The 12-pixel gap before a header line belongs to the item above it.
TEST_F(ListWindow, TheGapBeforeAHeaderBelongsToTheItemAboveIt) {
    list_.AddItem(NewItem(1000, "first"));
    list_.AddItem(NewItem(1000, "second"));
    list_.AddItem(NewItem(1000, "Bob:", 1));
    list_.AddItem(NewItem(1000, "third"));
    Play(2000);
    ASSERT_EQ(list_.LastShown(), 3);
    const int line = list_.Item(0)->m_height;
    ASSERT_GT(line, 10);
    EXPECT_EQ(list_.Item(1)->m_height, line + 12);  // followed by the header
    EXPECT_EQ(list_.Item(3)->m_height, line);  // the last item has no gap
    EXPECT_EQ(list_.TotalHeight(), list_.Item(0)->m_height + list_.Item(1)->m_height + list_.Item(2)->m_height +
                                       list_.Item(3)->m_height);
}

TEST_F(ListWindow, CopiesTailWholeItemsAndHeadWithHeaderBreaks) {
    const std::string first = "hello there friends";
    const std::string last = "good morning everyone";
    list_.AddItem(NewItem(1000, "Alice:", 1));
    list_.AddItem(NewItem(1000, first.c_str()));
    list_.AddItem(NewItem(2000, "Bob:", 1));
    list_.AddItem(NewItem(2000, last.c_str()));
    Play(3000);
    // The lines are 13 or 14 pixels high: item 1 from about 14, item 3 from about 54.
    const int lineY = 14 + 6;
    Drag({60, lineY}, {70, lineY + 40});
    const std::string text = list_.GetSelectedText();
    // tail of item 1, CR LF, the extra CR LF before the header, the header, head of item 3.
    const size_t a = text.find("\r\n\r\nBob:\r\n");
    ASSERT_NE(a, std::string::npos) << text;
    const std::string tail = text.substr(0, a);
    const std::string head = text.substr(a + 10);
    ASSERT_GE(head.size(), 3u);
    EXPECT_EQ(head.substr(head.size() - 2), "\r\n");
    const std::string headText = head.substr(0, head.size() - 2);
    EXPECT_FALSE(tail.empty());
    EXPECT_LT(tail.size(), first.size());
    EXPECT_EQ(first.substr(first.size() - tail.size()), tail);
    EXPECT_FALSE(headText.empty());
    EXPECT_LT(headText.size(), last.size());
    EXPECT_EQ(last.substr(0, headText.size()), headText);
    // The menu's copy puts the same text on the clipboard.
    SendMessageA(list_.m_window, WM_COMMAND, kRVPCmdCopy, 0);
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE data = GetClipboardData(CF_TEXT);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(GlobalLock(data))), text);
    GlobalUnlock(data);
    CloseClipboard();
    // Select all takes every shown item whole.
    SendMessageA(list_.m_window, WM_COMMAND, kRVPCmdSelectAll, 0);
    EXPECT_EQ(list_.GetSelectedText(), "Alice:\r\n" + first + "\r\n\r\nBob:\r\n" + last + "\r\n");
}

// While busy, each tick of the measuring timer measures at most five items; a selected item
// is left undrawn until measuring is over.
TEST_F(ListWindow, BusyTicksMeasureFiveItemsAtATime) {
    const std::string text(400, 'x');
    for (int i = 0; i < 40; ++i)
        list_.AddItem(NewItem(10 * static_cast<DWORD>(i), text.c_str()));
    list_.m_cmdType = 5;
    list_.HandleCmd();
    list_.m_playTime = 1000;
    list_.UpdateWnd(1);
    ASSERT_EQ(list_.IsBusy(), 1);
    const auto unmeasured = [&] {
        int n = 0;
        for (int i = 0; i < 40; ++i)
            n += list_.Item(i)->m_needsMeasure != 0;
        return n;
    };
    const int before = unmeasured();
    ASSERT_GT(before, 10);
    list_.OnMeasureTimer();
    EXPECT_EQ(unmeasured(), before - 5);
    // A painting meanwhile measures nothing, and draws no selected item.
    list_.Item(0)->m_selState = 1;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 300, 60);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all{0, 0, 300, 60};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    list_.DrawItem(dc, *list_.Item(0), 0);
    int inked = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 300; ++x)
            inked += GetPixel(dc, x, y) != RGB(255, 255, 255);
    EXPECT_EQ(inked, 0);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    UpdateWindow(list_.m_window);
    InvalidateRect(list_.m_window, nullptr, FALSE);
    UpdateWindow(list_.m_window);
    EXPECT_EQ(unmeasured(), before - 5);
    list_.Item(0)->m_selState = 0;
    pd::user::runMessageLoopUntil([&] { return !list_.IsBusy(); }, std::chrono::seconds(20));
    EXPECT_EQ(list_.IsBusy(), 0);
}

// Text after a tab is drawn where the hidden edit puts it: at the next stop of eight average
// characters of the item's font; a selection over the tab covers the tab's span too.
TEST_F(ListWindow, TextAfterATabStandsAtTheEditsTabStopAndASelectionCoversTheTab) {
    LOGFONTA lf{};
    lf.lfHeight = -11;
    std::strcpy(lf.lfFaceName, "Tahoma");
    HFONT font = CreateFontIndirectA(&lf);
    HDC screen = GetDC(nullptr);
    HGDIOBJ oldFont = SelectObject(screen, font);
    TEXTMETRICA tm{};
    GetTextMetricsA(screen, &tm);
    SIZE ab{};
    GetTextExtentPoint32A(screen, "ab", 2, &ab);
    SelectObject(screen, oldFont);
    ReleaseDC(nullptr, screen);
    DeleteObject(font);
    const int stop = 8 * tm.tmAveCharWidth;
    ASSERT_GT(stop, ab.cx + 4);

    list_.AddItem(NewItem(0, "ab\tcd"));
    list_.AddItem(NewItem(1, "ab"));
    auto* after = NewItem(2, "cd");
    after->m_indent = stop;  // starts where the tab stop is
    list_.AddItem(after);
    const auto draw = [&](int index, const std::function<void(HDC)>& look) {
        HDC screenDc = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screenDc);
        HBITMAP bitmap = CreateCompatibleBitmap(screenDc, 300, 40);
        ReleaseDC(nullptr, screenDc);
        HGDIOBJ old = SelectObject(dc, bitmap);
        RECT all{0, 0, 300, 40};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        list_.DrawItem(dc, *list_.Item(index), 0);
        look(dc);
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    };
    const auto inkColumns = [&](int index) {
        std::vector<bool> inked(300, false);
        draw(index, [&](HDC dc) {
            for (int x = 0; x < 300; ++x)
                for (int y = 0; y < 40; ++y)
                    inked[static_cast<size_t>(x)] =
                        inked[static_cast<size_t>(x)] || GetPixel(dc, x, y) != RGB(255, 255, 255);
        });
        return inked;
    };
    const std::vector<bool> tab = inkColumns(0);
    std::vector<bool> expected = inkColumns(1);
    const std::vector<bool> cd = inkColumns(2);
    for (size_t x = 0; x < expected.size(); ++x)
        expected[x] = expected[x] || cd[x];
    EXPECT_EQ(tab, expected);
    EXPECT_GT(std::count(cd.begin(), cd.end(), true), 4);

    // "b", the tab and "c" selected: the tab's span wears the selection background.
    CRVPListItem& item = *list_.Item(0);
    item.m_selState = 2;
    item.m_selStart = 1;
    item.m_selEnd = 4;
    COLORREF inTab = 0;
    draw(0, [&](HDC dc) { inTab = GetPixel(dc, 5 + (ab.cx + stop) / 2, 5); });
    EXPECT_EQ(inTab, IMsgFrame::kSelBack);
}

TEST_F(ListWindow, SkippingWithMuchTextMeasuresLaterAndLeavesBusy) {
    const std::string big(3000, 'x');
    for (int i = 0; i < 5; ++i)
        list_.AddItem(NewItem(100 * static_cast<DWORD>(i), big.c_str()));
    list_.m_cmdType = 5;
    list_.HandleCmd();
    list_.m_playTime = 1000;
    list_.UpdateWnd(1);
    EXPECT_EQ(list_.IsBusy(), 1);
    pd::user::runMessageLoopUntil([&] { return !list_.IsBusy(); }, std::chrono::seconds(20));
    EXPECT_EQ(list_.IsBusy(), 0);
    EXPECT_TRUE(list_.ScrollBarShown());
    // Content that fits a tall window: busy mode ends as well once measuring is done.
    list_.ClearAll();
    MoveWindow(list_.m_window, 0, 0, 300, 8000, TRUE);
    pd::user::pumpMessages();
    list_.AddItem(NewItem(0, std::string(10300, 'y').c_str()));
    list_.m_state = 5;
    list_.m_playTime = 10;
    list_.UpdateWnd(1);
    ASSERT_EQ(list_.IsBusy(), 1);
    pd::user::runMessageLoopUntil([&] { return !list_.IsBusy(); }, std::chrono::seconds(20));
    EXPECT_EQ(list_.IsBusy(), 0);
    EXPECT_FALSE(list_.ScrollBarShown());
}

// Items exactly as tall as the list's client area need no bar; a pixel less room and they do.
TEST_F(ListWindow, TheBarComesWhenTheItemsPassTheClientAreaByAPixel) {
    for (int i = 0; i < 5; ++i)
        list_.AddItem(NewItem(static_cast<DWORD>(i) * 10, ("message " + std::to_string(i)).c_str()));
    Play(100);
    const int line = list_.Item(0)->m_height;
    ASSERT_GT(line, 10);
    const int total = list_.TotalHeight();
    ASSERT_EQ(total, 5 * line);
    RECT window{};
    RECT client{};
    GetWindowRect(list_.m_window, &window);
    GetClientRect(list_.m_window, &client);
    const int frame = (window.bottom - window.top) - client.bottom;
    const struct {
        int height;
        bool bar;
    } cases[] = {{total, false}, {total - 1, true}, {total + 1, false}, {total, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        MoveWindow(list_.m_window, 0, 0, 300, c.height + frame, TRUE);
        Play(100);
        GetClientRect(list_.m_window, &client);
        ASSERT_EQ(client.bottom, c.height);
        EXPECT_EQ(list_.ScrollBarShown(), c.bar);
    }
}

// An item laid out again with nothing changed but its indent (as the poll lays its answers out)
// is measured again in the narrower room, and again when the indent goes back.
TEST_F(ListWindow, AnItemWhoseIndentAloneChangesIsMeasuredAgain) {
    list_.AddItem(NewItem(10, "one two three four five six seven eight nine ten eleven twelve thirteen fourteen"));
    Play(100);
    CRVPListItem& item = *list_.Item(0);
    const int plain = item.m_height;
    ASSERT_GT(plain, 10);
    item.m_indent = 180;
    item.m_needsMeasure = 1;
    Play(100);
    const int indented = item.m_height;
    EXPECT_GT(indented, plain);
    item.m_indent = 0;
    item.m_needsMeasure = 1;
    Play(100);
    EXPECT_EQ(item.m_height, plain);
}

TEST_F(ListWindow, OverflowFollowsNewestUntilUserScrollsUp) {
    for (int i = 0; i < 30; ++i)
        list_.AddItem(NewItem(static_cast<DWORD>(i) * 10, ("message number " + std::to_string(i)).c_str()));
    Play(50);
    EXPECT_FALSE(list_.ScrollBarShown());
    EXPECT_EQ(list_.ScrollPos(), 0);
    Play(290);
    ASSERT_TRUE(list_.ScrollBarShown());
    const int bottom = list_.ScrollPos();
    EXPECT_GT(bottom, 0);
    // Dragging the thumb moves to where it is, within the range.
    SendMessageA(list_.m_window, WM_VSCROLL, MAKELONG(SB_THUMBTRACK, 3), 0);
    EXPECT_EQ(list_.ScrollPos(), 3);
    SendMessageA(list_.m_window, WM_VSCROLL, MAKELONG(SB_THUMBTRACK, 60000), 0);
    EXPECT_EQ(list_.ScrollPos(), bottom);
    SendMessageA(list_.m_window, WM_VSCROLL, SB_PAGEUP, 0);
    SendMessageA(list_.m_window, WM_VSCROLL, SB_ENDSCROLL, 0);
    const int up = list_.ScrollPos();
    EXPECT_LT(up, bottom);
    list_.AddItem(NewItem(300, "newest"));
    Play(300);
    EXPECT_EQ(list_.ScrollPos(), up);
    // Keys do nothing while the button is held.
    pd::user::injectMouse(WM_LBUTTONDOWN, Screen(100, 100));
    pd::user::pumpMessages();
    SendMessageA(list_.m_window, WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(list_.ScrollPos(), up);
    pd::user::injectMouse(WM_LBUTTONUP, Screen(100, 100));
    pd::user::pumpMessages();
    SendMessageA(list_.m_window, WM_KEYDOWN, VK_END, 0);
    EXPECT_GT(list_.ScrollPos(), up);
}

}  // namespace

namespace {

struct MenuSeen {
    UINT copy = 0;
    UINT selectAll = 0;
    bool shown = false;
};

TEST_F(ListWindow, ContextMenuGreysWhatCannotBeDone) {
    MenuSeen seen;
    pd::user::setMenuChoiceHandler([&](HMENU menu) -> UINT {
        seen.shown = true;
        seen.copy = GetMenuState(menu, kRVPCmdCopy, MF_BYCOMMAND);
        seen.selectAll = GetMenuState(menu, kRVPCmdSelectAll, MF_BYCOMMAND);
        return (seen.selectAll & MF_GRAYED) ? 0 : kRVPCmdSelectAll;
    });
    SendMessageA(list_.m_window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list_.m_window), 0);
    pd::user::pumpMessages();
    ASSERT_TRUE(seen.shown);
    EXPECT_TRUE(seen.copy & MF_GRAYED);
    EXPECT_TRUE(seen.selectAll & MF_GRAYED);
    EXPECT_EQ(list_.GetSelectedText(), "");

    list_.AddItem(NewItem(0, "only"));
    Play(10);
    seen = {};
    SendMessageA(list_.m_window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list_.m_window), 0);
    pd::user::pumpMessages();
    ASSERT_TRUE(seen.shown);
    EXPECT_TRUE(seen.copy & MF_GRAYED);
    EXPECT_FALSE(seen.selectAll & MF_GRAYED);
    EXPECT_EQ(list_.GetSelectedText(), "only\r\n");  // the menu chose select all
    seen = {};
    SendMessageA(list_.m_window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list_.m_window), 0);
    pd::user::pumpMessages();
    EXPECT_FALSE(seen.copy & MF_GRAYED);
    pd::user::setMenuChoiceHandler(nullptr);
}

}  // namespace

namespace {

TEST_F(ListWindow, DraggingAboveScrollsUpToTheTop) {
    for (int i = 0; i < 40; ++i)
        list_.AddItem(NewItem(static_cast<DWORD>(i), ("line of text " + std::to_string(i)).c_str()));
    Play(100);
    ASSERT_TRUE(list_.ScrollBarShown());
    const int bottom = list_.ScrollPos();
    ASSERT_GT(bottom, 6);
    pd::user::injectMouse(WM_LBUTTONDOWN, Screen(50, 100));
    pd::user::pumpMessages();
    pd::user::injectMouse(WM_MOUSEMOVE, Screen(50, -20));
    // Three lines a tick; a slow round of messages may hold more than one tick.
    pd::user::runMessageLoopUntil([&] { return list_.ScrollPos() != bottom; }, std::chrono::seconds(10));
    EXPECT_LT(list_.ScrollPos(), bottom);
    EXPECT_EQ((bottom - list_.ScrollPos()) % 3, 0) << list_.ScrollPos();
    pd::user::runMessageLoopUntil([&] { return list_.ScrollPos() == 0; }, std::chrono::seconds(20));
    EXPECT_EQ(list_.ScrollPos(), 0);
    // The tick at the top takes the selection to the first item and stops the timer.
    pd::user::runMessageLoop(std::chrono::milliseconds(400));
    EXPECT_EQ(list_.ScrollPos(), 0);
    pd::user::injectMouse(WM_LBUTTONUP, Screen(50, -20));
    pd::user::pumpMessages();
    // The selection reaches from the first item down to the press.
    const std::string text = list_.GetSelectedText();
    EXPECT_EQ(text.rfind("line of text 0", 0), 0u) << text;
}

}  // namespace
