/*
 * Checks popup and resource menus with no user at hand: scripted choices or a handler stand in for
 * the click inside TrackPopupMenu. The first test follows a choice out, either as the return value
 * or as a message to the owner. The second walks a menu loaded from a resource DLL down to its
 * submenu and checks that both are destroyed together.
 */
#include "headless_driver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(Menus, PopupChoiceComesFromTheScript) {
    HWND owner = CreateWindowExA(0, "#32770", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 11, "Copy");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING | MF_GRAYED, 12, "Select All");
    EXPECT_EQ(GetMenuItemCount(menu), 3);
    // Used up in order, one per TrackPopupMenu call; a choice that can't be picked gives 0, the
    // same as no choice.
    pd::user::scriptMenuChoices({11, 12, 99});
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner, nullptr), 11);
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner, nullptr), 0);  // greyed
    EnableMenuItem(menu, 12, MF_BYCOMMAND | MF_ENABLED);
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner, nullptr), 0);  // not in the menu
    // Without TPM_RETURNCMD the choice arrives as WM_COMMAND.
    pd::user::setMenuChoiceHandler([](HMENU m) {
        char text[16];
        // Positions count the separator: Copy is 0, the separator 1, Select All 2.
        GetMenuStringA(m, 1 + 1, text, sizeof text, MF_BYPOSITION);
        return std::string(text) == "Select All" ? 12u : 0u;
    });
    EXPECT_TRUE(TrackPopupMenu(menu, 0, 0, 0, 0, owner, nullptr));
    pd::user::setMenuChoiceHandler(nullptr);
    MSG msg;
    // The command waits in the queue for the owner, so it has to be fetched from there.
    ASSERT_TRUE(PeekMessageA(&msg, owner, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 12u);
    // CheckMenuItem returns the state before the change, so the new one is read separately.
    EXPECT_EQ(CheckMenuItem(menu, 11, MF_CHECKED), static_cast<DWORD>(MF_UNCHECKED));
    EXPECT_EQ(GetMenuState(menu, 11, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
    EXPECT_TRUE(DestroyMenu(menu));
    EXPECT_FALSE(IsMenu(menu));
    DestroyWindow(owner);
}

TEST(Menus, LoadFromTheResourceModule) {
    HMODULE module = LoadLibraryA("pd_user_test_res.dll");
    HMENU bar = LoadMenuA(module, MAKEINTRESOURCEA(30));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(GetMenuItemCount(bar), 2);
    HMENU file = GetSubMenu(bar, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(GetMenuItemCount(file), 3);
    EXPECT_EQ(GetMenuItemID(file, 2), 102u);
    EXPECT_EQ(GetMenuState(file, 1, MF_BYPOSITION) & MF_SEPARATOR, static_cast<UINT>(MF_SEPARATOR));
    char text[16];
    GetMenuStringA(bar, 103, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "Help");
    EXPECT_EQ(LoadMenuA(module, MAKEINTRESOURCEA(31)), nullptr);
    DestroyMenu(bar);
    EXPECT_FALSE(IsMenu(file));  // submenus go with their menu
    FreeLibrary(module);
}

}  // namespace
