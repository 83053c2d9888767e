/*
 * Builds dialogs from templates in a resource module and drives their controls through messages
 * and injected keys, with scroll bars and a trackbar tested on plain windows. The dialog
 * procedures note what they receive in g_seen, and the tests compare it with the results the calls
 * return. A modal dialog runs a handler while it is up, which stands for the user; if the handler
 * ends nothing, the dialog is cancelled. Painting is checked by pumping messages first and then
 * reading pixels back.
 */
#include "headless_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// What the dialog procedures received since the fixture last reset it. They are plain callbacks,
// so they share it through a global.
struct Seen {
    std::vector<UINT> messages;
    std::vector<std::pair<int, int>> commands;  // (id, code)
    LPARAM initParam = 0;
};

Seen g_seen;

// Ends the dialog with 100 for IDOK and 200 for IDCANCEL, so a test can tell from the result which
// command closed it. Other commands are noted and left unhandled.
INT_PTR CALLBACK recordingDialog(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    g_seen.messages.push_back(message);
    switch (message) {
    case WM_INITDIALOG:
        g_seen.initParam = lParam;
        // Replaces the item's text during initialisation; later tests read this text back or type
        // after it.
        SetDlgItemTextA(hwnd, 1001, "from init");
        return TRUE;
    case WM_COMMAND:
        g_seen.commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(hwnd, LOWORD(wParam) == IDOK ? 100 : 200);
            return TRUE;
        }
        return FALSE;
    default: return FALSE;
    }
}

// Resets g_seen and loads the module with the templates. On the way out the handler goes first and
// waiting messages are pumped before the module is freed, so that none is left for the next test.
class Dialogs : public ::testing::Test {
protected:
    void SetUp() override {
        g_seen = Seen{};
        module_ = LoadLibraryA("pd_user_test_res.dll");
        ASSERT_NE(module_, nullptr);
    }
    void TearDown() override {
        pd::user::setModalDialogHandler(nullptr);
        pd::user::pumpMessages();
        FreeLibrary(module_);
    }
    HMODULE module_ = nullptr;
};

TEST_F(Dialogs, ModelessDialogIsBuiltFromItsTemplate) {
    HWND dialog = CreateDialogParamA(module_, MAKEINTRESOURCEA(40), nullptr, recordingDialog, 1234);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(g_seen.initParam, 1234);
    char text[32];
    GetWindowTextA(dialog, text, sizeof text);
    EXPECT_STREQ(text, "Settings");
    HWND ok = GetDlgItem(dialog, IDOK);
    ASSERT_NE(ok, nullptr);
    GetClassNameA(ok, text, sizeof text);
    EXPECT_STREQ(text, "BUTTON");
    EXPECT_EQ(GetDlgItemTextA(dialog, 1001, text, sizeof text), 9u);
    EXPECT_STREQ(text, "from init");
    RECT r;
    GetClientRect(dialog, &r);
    // The expected size is given in dialog units and converted by the dialog itself, so the check
    // holds whatever pixel size its font leads to.
    RECT units{0, 0, 120, 60};
    MapDialogRect(dialog, &units);
    EXPECT_EQ(r.right, units.right);
    EXPECT_EQ(r.bottom, units.bottom);
    EXPECT_FALSE(IsWindowVisible(dialog));  // the template has no WS_VISIBLE
    SetDlgItemInt(dialog, 1001, static_cast<UINT>(-42), TRUE);
    BOOL ok2 = FALSE;
    EXPECT_EQ(static_cast<int>(GetDlgItemInt(dialog, 1001, &ok2, TRUE)), -42);
    EXPECT_TRUE(ok2);
    // The text is still "-42", which has no unsigned reading, so the success flag turns FALSE.
    GetDlgItemInt(dialog, 1001, &ok2, FALSE);
    EXPECT_FALSE(ok2);
    EXPECT_TRUE(DestroyWindow(dialog));
}

TEST_F(Dialogs, ModalDialogReturnsWhatEndDialogGives) {
    // Runs while the dialog is up. The click sends WM_COMMAND with IDOK to the procedure, which
    // calls EndDialog with 100, and that value comes out of DialogBoxParamA.
    pd::user::setModalDialogHandler([](HWND dialog) { SendMessageA(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0); });
    EXPECT_EQ(DialogBoxParamA(module_, MAKEINTRESOURCEA(40), nullptr, recordingDialog, 0), 100);
    ASSERT_FALSE(g_seen.commands.empty());
    EXPECT_EQ(g_seen.commands.back(), std::make_pair(IDOK, static_cast<int>(BN_CLICKED)));
}

TEST_F(Dialogs, ModalDialogNobodyEndsIsCancelledAndOwnerComesBack) {
    HWND owner = CreateWindowExA(0, "#32770", "owner", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr,
                                 nullptr, nullptr);
    bool ownerDisabled = false;
    pd::user::setModalDialogHandler([&](HWND) { ownerDisabled = !IsWindowEnabled(owner); });
    // The handler only looks at the owner and ends nothing. The result 200 is the one the
    // procedure gives for IDCANCEL, so the cancel passes through it as a command.
    EXPECT_EQ(DialogBoxParamA(module_, MAKEINTRESOURCEA(40), owner, recordingDialog, 0), 200);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(IsWindowEnabled(owner));
    // There is no template 999, so no dialog is made and the result is -1.
    EXPECT_EQ(DialogBoxParamA(module_, MAKEINTRESOURCEA(999), owner, recordingDialog, 0), -1);
    DestroyWindow(owner);
}

TEST_F(Dialogs, KeysGoThroughTheDialogManager) {
    HWND dialog = CreateDialogParamA(module_, MAKEINTRESOURCEA(40), nullptr, recordingDialog, 0);
    ShowWindow(dialog, SW_SHOW);
    SetFocus(GetDlgItem(dialog, 1001));
    // End moves the caret behind the existing text; without it the typed letter would not be sure
    // to land there. The X arrives in lower case because Shift is not down.
    pd::user::injectKey(VK_END, true);
    pd::user::injectKey('X', true);
    pd::user::injectKey('X', false);
    pd::user::injectKey(VK_RETURN, true);
    pd::user::injectKey(VK_RETURN, false);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // A message the dialog manager has handled must not be dispatched again, or its key would
        // act twice.
        if (!IsDialogMessageA(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    char text[32];
    GetDlgItemTextA(dialog, 1001, text, sizeof text);
    EXPECT_STREQ(text, "from initx");
    // Enter pressed the default button.
    EXPECT_NE(std::find(g_seen.commands.begin(), g_seen.commands.end(), std::make_pair(IDOK, 0)),
              g_seen.commands.end());
    DestroyWindow(dialog);
}

// Notes commands like the other procedure but neither ends the dialog nor changes an item, so the
// controls keep the state the test gives them.
INT_PTR CALLBACK quietDialog(HWND, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_COMMAND) {
        g_seen.commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
    }
    return message == WM_INITDIALOG;
}

TEST_F(Dialogs, ButtonsAndListsBehaveAsControls) {
    HWND dialog = CreateDialogParamA(module_, MAKEINTRESOURCEA(41), nullptr, quietDialog, 0);
    ASSERT_NE(dialog, nullptr);
    // Check box and radio buttons.
    EXPECT_EQ(IsDlgButtonChecked(dialog, 2001), BST_UNCHECKED);
    SendDlgItemMessageA(dialog, 2001, BM_CLICK, 0, 0);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 2001), BST_CHECKED);
    // The two radio buttons form a group: clicking the second one clears the first.
    SendDlgItemMessageA(dialog, 2002, BM_CLICK, 0, 0);
    SendDlgItemMessageA(dialog, 2003, BM_CLICK, 0, 0);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 2002), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 2003), BST_CHECKED);
    CheckRadioButton(dialog, 2002, 2003, 2002);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 2002), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 2003), BST_UNCHECKED);
    // List box: sorted strings, selection with notification when the user picks.
    HWND list = GetDlgItem(dialog, 2004);
    // Added out of order; the list sorts them to apple, fig, pear, and the indexes below follow
    // that order.
    for (const char* s : {"pear", "apple", "fig"}) {
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    }
    EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 3);
    char text[16];
    SendMessageA(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "apple");
    // Starting at -1 searches from the first item. Case is ignored, so "FIG" finds index 1.
    EXPECT_EQ(SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("FIG")), 1);
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), LB_ERR);
    EXPECT_EQ(SendMessageA(list, LB_SETCURSEL, 2, 0), 2);
    // An index past the last item is refused with LB_ERR.
    EXPECT_EQ(SendMessageA(list, LB_SETCURSEL, 7, 0), LB_ERR);
    SendMessageA(list, LB_SETITEMDATA, 1, 99);
    EXPECT_EQ(SendMessageA(list, LB_GETITEMDATA, 1, 0), 99);
    // Cleared here so that the last command seen can only come from the click below, not from the
    // selections made by message.
    g_seen.commands.clear();
    RECT item;
    SendMessageA(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
    // Aims one pixel below the top of item 1, in the list's client coordinates, so the click does
    // not depend on the item height.
    SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(2, item.top + 1));
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(g_seen.commands.back(), std::make_pair(2004, LBN_SELCHANGE));
    // The result is the number of items left.
    EXPECT_EQ(SendMessageA(list, LB_DELETESTRING, 0, 0), 2);
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 0);  // the selection moved with its item
    // Combo box: the chosen item's text shows in the box.
    HWND combo = GetDlgItem(dialog, 2005);
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Low"));
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("High"));
    EXPECT_EQ(SendMessageA(combo, CB_SETCURSEL, 1, 0), 1);
    GetWindowTextA(combo, text, sizeof text);
    EXPECT_STREQ(text, "High");
    g_seen.commands.clear();
    // Up moves from item 1 to item 0, and as a user's action it notifies the parent, unlike
    // CB_SETCURSEL.
    SendMessageA(combo, WM_KEYDOWN, VK_UP, 0);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(g_seen.commands.front(), std::make_pair(2005, static_cast<int>(CBN_SELCHANGE)));
    // Progress bar.
    HWND progress = GetDlgItem(dialog, 2006);
    // The result is the previous range, 0 to 100, packed with its low end in the low word.
    EXPECT_EQ(SendMessageA(progress, PBM_SETRANGE, 0, MAKELONG(0, 50)), MAKELONG(0, 100));
    // Beyond the range's end at 50, so the position is cut to 50.
    SendMessageA(progress, PBM_SETPOS, 60, 0);
    EXPECT_EQ(SendMessageA(progress, PBM_GETPOS, 0, 0), 50);
    SendMessageA(progress, PBM_SETSTEP, 20, 0);
    SendMessageA(progress, PBM_SETPOS, 40, 0);
    // 40 + 20 = 60 passes the end at 50, and the 10 left over are counted from the start again.
    SendMessageA(progress, PBM_STEPIT, 0, 0);
    EXPECT_EQ(SendMessageA(progress, PBM_GETPOS, 0, 0), 10);  // wraps past the end
    DestroyWindow(dialog);
}

TEST_F(Dialogs, ControlsPaintInTheirDialog) {
    HWND dialog = CreateDialogParamA(module_, MAKEINTRESOURCEA(41), nullptr, quietDialog, 0);
    ShowWindow(dialog, SW_SHOW);
    HWND progress = GetDlgItem(dialog, 2006);
    // Half of the default range, so the left end of the bar must show the filled colour and the
    // right end the background.
    SendMessageA(progress, PBM_SETPOS, 50, 0);
    pd::user::pumpMessages();
    RECT r;
    GetClientRect(progress, &r);
    EXPECT_EQ(pd::user::windowPixel(progress, 1, r.bottom / 2), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(pd::user::windowPixel(progress, r.right - 2, r.bottom / 2), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(pd::user::windowPixel(dialog, 1, 1), GetSysColor(COLOR_3DFACE));
    DestroyWindow(dialog);
}

TEST(ScrollBars, PositionStaysInsideRangeAndPage) {
    HWND w = CreateWindowExA(0, "#32770", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // The last position still showing a full page is 99 - 10 + 1 = 90, so the requested 95 is cut
    // to 90.
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 95, 0};
    EXPECT_EQ(SetScrollInfo(w, SB_VERT, &si, FALSE), 90);
    // Returns the position before the call, 90; the new one, -5, is cut to the minimum 0.
    EXPECT_EQ(SetScrollPos(w, SB_VERT, -5, FALSE), 90);
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 0);
    int lo = -1;
    int hi = -1;
    GetScrollRange(w, SB_VERT, &lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 99);
    EXPECT_EQ(GetScrollPos(w, SB_HORZ), 0);
    HWND bar = CreateWindowExA(0, "SCROLLBAR", "", WS_CHILD | SBS_VERT, 0, 0, 16, 100, w, nullptr, nullptr, nullptr);
    SendMessageA(bar, SBM_SETRANGE, 0, 20);
    SendMessageA(bar, SBM_SETPOS, 30, FALSE);
    // Without a page the position may go up to the maximum itself, so 30 becomes 20.
    EXPECT_EQ(SendMessageA(bar, SBM_GETPOS, 0, 0), 20);
    DestroyWindow(w);
}

}  // namespace

namespace {

std::vector<std::pair<int, int>> g_scrolls;  // (code, position)

// On WM_HSCROLL lParam is the slider's window. Its position is asked for at once, so each entry
// holds the value as it was when the notice came.
LRESULT CALLBACK sliderParent(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_HSCROLL) {
        g_scrolls.emplace_back(LOWORD(wParam), static_cast<int>(SendMessageA(reinterpret_cast<HWND>(lParam), TBM_GETPOS, 0, 0)));
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

TEST(Trackbars, DraggingToTheEndStopsAtTheMinimum) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = sliderParent;
    wc.lpszClassName = "SliderParent";
    RegisterClassA(&wc);
    HWND parent = CreateWindowExA(0, "SliderParent", "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                                  nullptr, nullptr);
    HWND slider = CreateWindowExA(0, TRACKBAR_CLASSA, "", WS_CHILD | WS_VISIBLE | 0x2009, 0, 0, 110, 30, parent,
                                  reinterpret_cast<HMENU>(77), nullptr, nullptr);
    ASSERT_NE(slider, nullptr);
    SendMessageA(slider, TBM_SETRANGE, TRUE, MAKELONG(0, 100));
    // Raises just the lower end, which leaves 1 to 100; a drag to the left must then stop at 1,
    // not at 0.
    SendMessageA(slider, TBM_SETRANGEMIN, TRUE, 1);
    SendMessageA(slider, TBM_SETPOS, TRUE, 50);
    EXPECT_EQ(SendMessageA(slider, TBM_GETPOS, 0, 0), 50);
    g_scrolls.clear();
    SendMessageA(slider, WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(55, 10));
    // The cast keeps -20 within the low word without disturbing y; the slider has to read it back
    // as a signed value, a point left of its edge.
    SendMessageA(slider, WM_MOUSEMOVE, MK_LBUTTON, MAKELONG(static_cast<WORD>(-20), 10));
    SendMessageA(slider, WM_LBUTTONUP, 0, MAKELONG(static_cast<WORD>(-20), 10));
    ASSERT_FALSE(g_scrolls.empty());
    EXPECT_EQ(g_scrolls.back(), std::make_pair(static_cast<int>(TB_ENDTRACK), 1));
    EXPECT_EQ(g_scrolls[1], std::make_pair(static_cast<int>(TB_THUMBTRACK), 1));
    // Past the maximum, so the position is cut to 100.
    SendMessageA(slider, TBM_SETPOS, TRUE, 500);
    EXPECT_EQ(SendMessageA(slider, TBM_GETPOS, 0, 0), 100);
    DestroyWindow(parent);
}

}  // namespace
