#include <gtest/gtest.h>

#include <string>

#include "chat_mgr.h"
#include "headless_driver.h"
#include "url_opener.h"

namespace {

// The chat list with its drawing open to the test.
class ChatWindowProbe : public CMessageWindow {
public:
    using CMessageWindow::DrawItem;
};

class ChatWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "ChatListPane";
        RegisterClassA(&wc);
        pane_ = CreateWindowExA(0, "ChatListPane", "", WS_POPUP | WS_VISIBLE, 0, 0, 320, 220, nullptr, nullptr, nullptr,
                                nullptr);
        ASSERT_TRUE(list_.InitializeUI(pane_));
        ASSERT_TRUE(IsWindow(list_.m_window));
        MoveWindow(list_.m_window, 0, 0, 300, 200, TRUE);
        auto* item = new MessageItem;
        item->m_timeStamp = 1000;
        item->m_text.SetText("go www.x.org now");
        item->m_links = RVPFindChatLinks(item->Text());
        list_.AddItem(item);
        list_.m_playTime = 5000;
        list_.UpdateWnd(0);
        list_.UpdateWnd(1);
        pd::user::pumpMessages();
    }
    void TearDown() override {
        RVPSetUrlOpener("xdg-open");
        DestroyWindow(pane_);
        pd::user::pumpMessages();
    }
    // The x range of the first line that LinkAt finds a link over, at height y.
    std::pair<int, int> LinkSpan(int y) {
        int first = -1, last = -1;
        for (int x = 0; x < 300; ++x)
            if (list_.LinkAt(x, y)) {
                if (first < 0)
                    first = x;
                last = x;
            }
        return {first, last};
    }
    POINT Screen(int x, int y) {
        POINT pt{x, y};
        ClientToScreen(list_.m_window, &pt);
        return pt;
    }

    HWND pane_ = nullptr;
    ChatWindowProbe list_;
};

TEST_F(ChatWindowTest, LinkUnderThePointAndItsClick) {
    const auto [first, last] = LinkSpan(4);
    ASSERT_GT(first, 5);         // "go " comes before the link
    ASSERT_GT(last, first + 20);  // the link has ten characters
    EXPECT_LT(last, 250);        // " now" is no link
    const CChatLink* link = list_.LinkAt((first + last) / 2, 4);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->address.Std(), "http://www.x.org");
    EXPECT_EQ(list_.LinkAt(first - 3, 4), nullptr);
    EXPECT_EQ(list_.LinkAt(first, 150), nullptr);  // below the item

    // A click over the link opens it; a drag from it opens nothing.
    RVPSetUrlOpener("/bin/true");
    pd::user::injectMouse(WM_LBUTTONDOWN, Screen(first + 2, 4));
    pd::user::injectMouse(WM_LBUTTONUP, Screen(first + 2, 4));
    pd::user::pumpMessages();
    EXPECT_EQ(list_.LastOpened(), "http://www.x.org");
    ChatWindowProbe other;
    EXPECT_EQ(other.LastOpened(), "");
}

// A press on a link opens it when the button comes up on that same link, however the mouse
// moved meanwhile; a drag that ends off the link opens nothing.
TEST_F(ChatWindowTest, ALinkOpensWhenTheClickEndsOnIt) {
    const auto [first, last] = LinkSpan(4);
    ASSERT_GT(first, 0);
    RVPSetUrlOpener("/bin/true");
    pd::user::injectMouse(WM_LBUTTONDOWN, Screen(first + 1, 4));
    pd::user::injectMouse(WM_MOUSEMOVE, Screen(last + 30, 4), MK_LBUTTON);
    pd::user::injectMouse(WM_LBUTTONUP, Screen(last + 30, 4));
    pd::user::pumpMessages();
    EXPECT_EQ(list_.LastOpened(), "");
    // Pressed off the link, released on it: nothing either.
    pd::user::injectMouse(WM_LBUTTONDOWN, Screen(first - 3, 4));
    pd::user::injectMouse(WM_MOUSEMOVE, Screen(first + 5, 4), MK_LBUTTON);
    pd::user::injectMouse(WM_LBUTTONUP, Screen(first + 5, 4));
    pd::user::pumpMessages();
    EXPECT_EQ(list_.LastOpened(), "");
    // Moved along the link and released on it: opened.
    pd::user::injectMouse(WM_LBUTTONDOWN, Screen(first + 1, 4));
    pd::user::injectMouse(WM_MOUSEMOVE, Screen(first + 20, 4), MK_LBUTTON);
    pd::user::injectMouse(WM_LBUTTONUP, Screen(first + 20, 4));
    pd::user::pumpMessages();
    EXPECT_EQ(list_.LastOpened(), "http://www.x.org");
}

// A link of the "ftp:/" form opens, as written, on its click.
TEST_F(ChatWindowTest, AnFtpLinkOpensAsWritten) {
    list_.ClearAll();
    auto* item = new MessageItem;
    item->m_timeStamp = 1000;
    item->m_text.SetText("get ftp:/files/x now");
    item->m_links = RVPFindChatLinks(item->Text());
    list_.AddItem(item);
    list_.m_playTime = 5000;
    list_.UpdateWnd(0);
    list_.UpdateWnd(1);
    pd::user::pumpMessages();
    const auto [first, last] = LinkSpan(4);
    ASSERT_GT(first, 0);
    RVPSetUrlOpener("/bin/true");
    pd::user::injectMouse(WM_LBUTTONDOWN, Screen(first + 2, 4));
    pd::user::injectMouse(WM_LBUTTONUP, Screen(first + 2, 4));
    pd::user::pumpMessages();
    EXPECT_EQ(list_.LastOpened(), "ftp:/files/x");
}

// Over a link the player's link cursor shows; over other text the I-beam; while a drag
// selects over the link, the I-beam too.
TEST_F(ChatWindowTest, ALinkShowsThePlayersLinkCursor) {
    const auto [first, last] = LinkSpan(4);
    ASSERT_GT(first, 0);
    HCURSOR link = list_.LinkCursor();
    ASSERT_NE(link, nullptr);
    EXPECT_NE(link, LoadCursorA(nullptr, IDC_HAND));  // cursor 2100 of the player's resources
    EXPECT_EQ(list_.LinkCursor(), link);
    pd::user::injectMouse(WM_MOUSEMOVE, Screen(first + 2, 4));
    pd::user::pumpMessages();
    EXPECT_EQ(GetCursor(), link);
    pd::user::injectMouse(WM_MOUSEMOVE, Screen(first - 3, 4));
    pd::user::pumpMessages();
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_IBEAM));
    // A drag from the item's start across the link: the link lies in the selection.
    pd::user::injectMouse(WM_LBUTTONDOWN, Screen(6, 4));
    pd::user::injectMouse(WM_MOUSEMOVE, Screen(last - 2, 4), MK_LBUTTON);
    pd::user::pumpMessages();
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_IBEAM));
    pd::user::injectMouse(WM_LBUTTONUP, Screen(last - 2, 4));
    pd::user::pumpMessages();
    // A drag that ends where the link starts: the selection stops before it, so the link
    // lies wholly outside and the link cursor shows.
    pd::user::injectMouse(WM_LBUTTONDOWN, Screen(6, 4));
    pd::user::injectMouse(WM_MOUSEMOVE, Screen(first + 1, 4), MK_LBUTTON);
    pd::user::pumpMessages();
    EXPECT_EQ(list_.GetSelectedText(), "go \r\n");
    EXPECT_EQ(GetCursor(), link);
    pd::user::injectMouse(WM_LBUTTONUP, Screen(first + 1, 4));
    pd::user::pumpMessages();
}

TEST_F(ChatWindowTest, LinksAreDrawnBlueAndUnderlined) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 300, 40);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all{0, 0, 300, 40};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    list_.DrawItem(dc, *list_.Item(0), 0);
    const auto [first, last] = LinkSpan(4);
    int blueInside = 0, blueOutside = 0, underlineRow = -1;
    for (int y = 0; y < 40; ++y) {
        int rowBlue = 0;
        for (int x = 0; x < 300; ++x) {
            if (GetPixel(dc, x, y) != RGB(0, 0, 255))
                continue;
            ++rowBlue;
            (x >= first && x <= last + 1 ? blueInside : blueOutside)++;
        }
        if (rowBlue > (last - first) * 3 / 4)
            underlineRow = y;
    }
    EXPECT_GT(blueInside, 20);
    EXPECT_EQ(blueOutside, 0);
    EXPECT_GT(underlineRow, 5);
    // Partly selected over the link's first half: its second half keeps the link look, the
    // first half shows as selected.
    const auto blueIn = [&](int from, int to) {
        int n = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = from; x < to; ++x)
                n += GetPixel(dc, x, y) == RGB(0, 0, 255);
        return n;
    };
    const int middle = (first + last) / 2;
    const std::string text = list_.Item(0)->Text();
    const int linkStart = static_cast<int>(text.find("www"));
    EXPECT_EQ(linkStart, 3);
    CRVPListItem& item = *list_.Item(0);
    item.m_selState = 2;
    item.m_selStart = 0;
    item.m_selEnd = linkStart + 4;  // "go " and "www."
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    list_.DrawItem(dc, item, 0);
    EXPECT_GT(blueIn(middle, last + 2), 10);
    const int selectedLinkEnd = first + (last - first) * 3 / 9;
    EXPECT_EQ(blueIn(first, selectedLinkEnd), 0);
    // Wholly selected: no link look at all.
    item.m_selState = 1;
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    list_.DrawItem(dc, item, 0);
    EXPECT_EQ(blueIn(0, 300), 0);
    item.m_selState = 0;
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

}  // namespace
