// The dialogs' shared look: group boxes skinned, messages offered to the skin parts, and
// the dotted focus frame of OK and Cancel.
#include "skin_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "headless_driver.h"

namespace {

// Tests the dialogs' shared look against a skin library that records the calls made to it. A test
// empties the record with TakeSkinCalls, acts on a dialog of plain windows, then takes the record
// again and compares ordinals or first arguments. The focus frame is tested without the record, by
// reading single pixels of a button after a forced repaint.
std::vector<mbui::Call> TakeSkinCalls() {
    HMODULE library = LoadLibraryA(mbui::kLibraryName);
    auto take = library ? reinterpret_cast<mbui::TakeCalls>(reinterpret_cast<void (*)()>(
                              GetProcAddress(library, mbui::kTakeCallsName)))
                        : nullptr;
    // Room for 256 calls, cut down to the number the library reports. Without the library or its
    // export the list is empty, which looks the same as no calls made.
    std::vector<mbui::Call> calls(256);
    calls.resize(take ? static_cast<size_t>(take(calls.data(), static_cast<int>(calls.size()))) : 0);
    if (library) {
        // Gives back only the reference taken above; the library stays loaded as long as someone
        // else holds one.
        FreeLibrary(library);
    }
    return calls;
}

std::vector<uintptr_t> SkinCallArgs(const std::vector<mbui::Call>& calls, WORD ordinal) {
    std::vector<uintptr_t> firsts;
    for (const mbui::Call& c : calls) {
        if (c.ordinal == ordinal) {
            // Keeps the first argument of each matching call, in call order. For kSkinGroupBox the
            // tests expect it to be the window handle.
            firsts.push_back(c.args[0]);
        }
    }
    return firsts;
}

HWND SkinTestChild(HWND parent, const char* cls, DWORD style, int id, int y) {
    return CreateWindowExA(0, cls, "x", WS_CHILD | WS_VISIBLE | style, 5, y, 60, 20, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
}

TEST(SkinDialog, GroupBoxesAloneTakeTheButtonSkin) {
    // This reference is kept, so the FreeLibrary in TakeSkinCalls cannot unload the library and
    // lose its record between calls.
    ASSERT_NE(LoadLibraryA(mbui::kLibraryName), nullptr);
    HWND dialog = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(dialog, nullptr);
    const HWND first = SkinTestChild(dialog, "BUTTON", BS_GROUPBOX, 1, 0);
    SkinTestChild(dialog, "BUTTON", BS_PUSHBUTTON, 2, 20);
    SkinTestChild(dialog, "BUTTON", BS_AUTORADIOBUTTON, 3, 40);  // 9: shares bit 0 only
    // 7 is also the value of BS_GROUPBOX, so the style number alone does not make a group box; the
    // window class has to count too.
    SkinTestChild(dialog, "STATIC", 7, 4, 60);                    // a black frame, not a button
    // WS_GROUP lies outside the button type bits, so the type must be masked out before it is
    // compared.
    const HWND second = SkinTestChild(dialog, "BUTTON", BS_GROUPBOX | WS_GROUP, 5, 80);
    // Drops whatever was recorded while the windows were created.
    TakeSkinCalls();
    EXPECT_EQ(ApplyGroupBoxSkin(dialog), 2);
    std::vector<uintptr_t> skinned = SkinCallArgs(TakeSkinCalls(), mbui::kSkinGroupBox);
    // Both lists are sorted because the order in which the children are visited does not matter
    // here.
    std::sort(skinned.begin(), skinned.end());
    std::vector<uintptr_t> expected{reinterpret_cast<uintptr_t>(first), reinterpret_cast<uintptr_t>(second)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(skinned, expected);
    EXPECT_EQ(ApplyGroupBoxSkin(nullptr), 0);
    DestroyWindow(dialog);
}

TEST(SkinDialog, MessagesReachTheirSkinPart) {
    HWND dialog = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(dialog, nullptr);
    const HWND box = SkinTestChild(dialog, "BUTTON", BS_GROUPBOX, 1, 0);
    CPHSkinParts skin;
    struct Case {
        UINT message;
        std::vector<WORD> ordinals;  // the library entries the message reaches, in order
    };
    const Case cases[] = {
        {WM_ERASEBKGND, {mbui::kBackgroundErase}},
        {WM_CTLCOLORSTATIC, {mbui::kControlColourMessage}},
        {WM_CTLCOLORBTN, {mbui::kControlColourMessage}},
        {WM_CTLCOLOREDIT, {}},
        // The frame part is asked whether it skins before a routed message goes to it.
        {WM_SIZE, {mbui::kFrameSkinActive}},
        {WM_COMMAND, {}},
        {WM_INITDIALOG, {mbui::kSkinGroupBox}},
    };
    for (const Case& c : cases) {
        TakeSkinCalls();
        // An arbitrary mark: if it is still 77 afterwards, Process left the result alone.
        LRESULT result = 77;
        // The library declines everything: the dialog's own handling goes on.
        EXPECT_FALSE(skin.Process(dialog, c.message, 0, 0, result)) << c.message;
        EXPECT_EQ(result, 77) << c.message;
        std::vector<WORD> reached;
        for (const mbui::Call& call : TakeSkinCalls()) {
            reached.push_back(call.ordinal);
        }
        EXPECT_EQ(reached, c.ordinals) << c.message;
    }
    TakeSkinCalls();
    LRESULT ignored = 0;
    // The loop compared ordinals only; this run checks that the group box's own handle was passed.
    skin.Process(dialog, WM_INITDIALOG, 0, 0, ignored);
    EXPECT_EQ(SkinCallArgs(TakeSkinCalls(), mbui::kSkinGroupBox),
              std::vector<uintptr_t>{reinterpret_cast<uintptr_t>(box)});
    DestroyWindow(dialog);
}

TEST(SkinDialog, FocusedButtonShowsADottedFrameFourPixelsIn) {
    HWND top = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr, nullptr,
                               nullptr);
    ASSERT_NE(top, nullptr);
    HWND button = CreateWindowExA(0, "BUTTON", "", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 10, 60, 20, top,
                                  reinterpret_cast<HMENU>(2), nullptr, nullptr);
    HWND other = CreateWindowExA(0, "BUTTON", "", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 100, 10, 60, 20, top,
                                 reinterpret_cast<HMENU>(3), nullptr, nullptr);
    ASSERT_TRUE(button && other);
    ASSERT_TRUE(PHAddFocusFrame(button));
    // A second call on the same button is refused.
    EXPECT_FALSE(PHAddFocusFrame(button));  // once only
    const auto repaintAndRead = [&](int x, int y) {
        // The parent's own pending paint first, then the button's.
        pd::user::pumpMessages();
        // RDW_UPDATENOW paints before the call returns, so GetPixel sees the button's current
        // state.
        RedrawWindow(button, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        HDC dc = GetDC(button);
        const COLORREF pixel = GetPixel(dc, x, y);
        ReleaseDC(button, dc);
        return pixel;
    };
    const COLORREF black = RGB(0, 0, 0);
    SetFocus(button);
    // The frame runs from (4, 4) to (55, 15), a dot on every second pixel.
    struct Dot {
        int x;
        int y;
        bool black;
    };
    // The button is 60 by 20, so four pixels in gives columns 4 and 55 and rows 4 and 15. Dots are
    // counted along each side from 4: at even x on the rows, at even y on the columns. That is why
    // (55, 4) and (4, 15) are black despite an odd coordinate. The others lie in gaps, just
    // outside the frame or inside it.
    const Dot dots[] = {
        {4, 4, true},    {5, 4, false},  {6, 4, true},   {3, 4, false},   {4, 3, false},  {4, 6, true},
        {4, 5, false},   {4, 15, true},  {6, 15, true},  {4, 16, false},  {55, 4, true},  {56, 4, false},
        {55, 6, true},   {55, 5, false}, {10, 10, false},
    };
    for (const Dot& d : dots) {
        EXPECT_EQ(repaintAndRead(d.x, d.y) == black, d.black) << d.x << "," << d.y;
    }
    // Without the focus the frame goes with the next paint.
    SetFocus(other);
    // Both points were dots while the button had the focus, one on the top row and one on the
    // bottom.
    EXPECT_NE(repaintAndRead(4, 4), black);
    EXPECT_NE(repaintAndRead(6, 15), black);
    // The frame must come back with the focus, without being added again.
    SetFocus(button);
    EXPECT_EQ(repaintAndRead(4, 4), black);
    // Destroys both buttons along with their parent.
    DestroyWindow(top);
}

}  // namespace
