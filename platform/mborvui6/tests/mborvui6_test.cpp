// The user-interface library as its callers meet it: loaded by its Windows name, entries
// found by ordinal, every handler declining, every call logged.
#include <windows.h>

#include <gtest/gtest.h>

#include <mborvui6.h>

#include <win32/image_list.h>

#include <vector>

namespace {

// Exercises the loaded library through a fixture that opens it before a test body and closes it
// afterwards. A test resolves an entry to a typed function pointer, calls it with local objects
// standing for the parts, then drains the call log and compares ordinals and arguments. The log is
// shared by the whole module and taking it empties it, so a test takes it once, after the calls it
// wants to check. The image button test goes further: it attaches a part to a real window and
// reads back the painted pixels.
template <typename Entry>
Entry UiEntry(HMODULE module, LPCSTR name) {
    // The step through void (*)() is the neutral function type that compilers accept for such
    // casts without a mismatch warning. Nothing checks the signature, so Entry must match the real
    // one; a failed lookup stays null through both casts.
    return reinterpret_cast<Entry>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

class UiLibrary : public testing::Test {
protected:
    void SetUp() override {
        m_module = LoadLibraryA(mbui::kLibraryName);
        // A fatal failure in SetUp skips the test body, but TearDown still runs, which is why it
        // tests m_module before freeing it.
        ASSERT_NE(m_module, nullptr) << GetLastError();
        m_take = UiEntry<mbui::TakeCalls>(m_module, mbui::kTakeCallsName);
        ASSERT_NE(m_take, nullptr);
        // Drops whatever the log already holds, so tests that expect an exact number of calls
        // count just their own.
        Calls();
    }
    void TearDown() override {
        if (m_module) {
            FreeLibrary(m_module);
        }
    }

    template <typename Entry>
    Entry Ordinal(WORD ordinal) {
        // MAKEINTRESOURCEA puts the ordinal in the low word of an otherwise zero pointer, which is
        // how GetProcAddress tells an ordinal from a name.
        return UiEntry<Entry>(m_module, MAKEINTRESOURCEA(ordinal));
    }

    std::vector<mbui::Call> Calls() {
        std::vector<mbui::Call> calls;
        mbui::Call batch[3];
        // Taken in small batches, so taking part of the log is shown to keep the rest.
        while (int taken = m_take(batch, 3)) {
            // Only the first taken elements of batch are fresh. Four logged calls can arrive as
            // three and then one; an answer of 0 ends the loop.
            calls.insert(calls.end(), batch, batch + taken);
        }
        return calls;
    }

    HMODULE m_module = nullptr;
    mbui::TakeCalls m_take = nullptr;
};

TEST_F(UiLibrary, EveryEntryTheDialogsUseIsFoundByOrdinal) {
    std::vector<WORD> ordinals = {3,    41,   96,   104,  143,  145,  193,  215,  238,  239,
                                  263,  1220, 1266, 1547, 1691, 1920, 1968, 1970,
                                  97,   106,  216,  218,  1972, 1974, 1975, 1976};
    // The routes come from the library's own table, so a route added there is checked here without
    // touching the list above.
    for (const mbui::FrameRoute& route : mbui::kFrameRoutes) {
        ordinals.push_back(route.ordinal);
    }
    for (WORD ordinal : ordinals) {
        EXPECT_NE(GetProcAddress(m_module, MAKEINTRESOURCEA(ordinal)), nullptr) << ordinal;
    }
    // Different ordinals are different entries.
    EXPECT_NE(GetProcAddress(m_module, MAKEINTRESOURCEA(238)), GetProcAddress(m_module, MAKEINTRESOURCEA(239)));
}

TEST_F(UiLibrary, AnOrdinalTheLibraryLacksIsNotFound) {
    // Near misses and limits: 42 and 1548 directly follow the existing 41 and 1547, and 0xFFFF is
    // the largest value a WORD holds.
    for (WORD ordinal : {0, 1, 2, 42, 1548, 0xFFFF}) {
        // Without this reset, the error left by the previous round could satisfy the check below.
        SetLastError(0);
        EXPECT_EQ(GetProcAddress(m_module, MAKEINTRESOURCEA(ordinal)), nullptr) << ordinal;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND)) << ordinal;
    }
    // The library's own named entries are still found by name.
    EXPECT_NE(GetProcAddress(m_module, mbui::kGetResourceModuleName), nullptr);
}

TEST_F(UiLibrary, AModuleWithoutAnOrdinalTableAnswersNoOrdinal) {
    HMODULE kernelUser = LoadLibraryA("MBPACK.DLL");
    ASSERT_NE(kernelUser, nullptr);
    // The packer uses the same libraries as this one, but has no table of its own.
    EXPECT_EQ(GetProcAddress(kernelUser, MAKEINTRESOURCEA(41)), nullptr);
    // Finding a named entry shows the module itself is usable, so the null for 41, an ordinal the
    // user-interface library does have, comes from the missing table.
    EXPECT_NE(GetProcAddress(kernelUser, "Compress"), nullptr);
    FreeLibrary(kernelUser);
}

TEST_F(UiLibrary, HandlersLeaveEveryMessageUnhandledAndSkinningIsInactive) {
    mbui::Part part;
    const WORD handlers[] = {1220, 1266, 1497, 1476, 1407};
    for (WORD ordinal : handlers) {
        auto handle = Ordinal<mbui::HandleMessage>(ordinal);
        ASSERT_NE(handle, nullptr) << ordinal;
        // Starts as TRUE so that the handler has to write FALSE itself; one that left the flag
        // alone would fail.
        BOOL handled = TRUE;
        EXPECT_EQ(handle(&part, nullptr, WM_ERASEBKGND, 1, 2, &handled), 0) << ordinal;
        EXPECT_FALSE(handled) << ordinal;
    }
    auto active = Ordinal<mbui::IsSkinActive>(mbui::kFrameSkinActive);
    ASSERT_NE(active, nullptr);
    EXPECT_FALSE(active(&part, nullptr));
}

TEST_F(UiLibrary, CallsAreLoggedInOrderWithTheirArguments) {
    mbui::Part background;
    mbui::Part frame;
    Ordinal<mbui::ConstructOneColour>(mbui::kConstructBackground)(&background, &frame, 0xE7E7E7);
    Ordinal<mbui::ConstructTwoColours>(mbui::kConstructFrame)(&frame, &frame, 0xCC6600, 0x123456);
    Ordinal<mbui::SetControlValue>(mbui::kButtonSetStyle)(&frame, 3);
    Ordinal<mbui::DestroyPart>(mbui::kDestroyBackground)(&background);
    const std::vector<mbui::Call> calls = Calls();
    // Fatal because the loop below indexes expected, which has four elements, by the size of
    // calls.
    ASSERT_EQ(calls.size(), 4u);
    const uintptr_t b = reinterpret_cast<uintptr_t>(&background);
    const uintptr_t f = reinterpret_cast<uintptr_t>(&frame);
    // A record has three argument slots, the object's address first and unused slots 0. The frame
    // constructor takes four arguments, so its second one, also &frame here, is not in the record:
    // f is followed directly by the two colours.
    const mbui::Call expected[] = {
        {145, {b, f, 0xE7E7E7}},
        {143, {f, 0xCC6600, 0x123456}},
        {1920, {f, 3, 0}},
        {239, {b, 0, 0}},
    };
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].ordinal, expected[i].ordinal) << i;
        for (int a = 0; a < 3; ++a) {
            EXPECT_EQ(calls[i].args[a], expected[i].args[a]) << i << " " << a;
        }
    }
    EXPECT_TRUE(Calls().empty());
}

TEST_F(UiLibrary, TheResourceModuleGivenByOrdinal41IsKept) {
    auto get = UiEntry<mbui::GetResourceModule>(m_module, mbui::kGetResourceModuleName);
    ASSERT_NE(get, nullptr);
    auto set = Ordinal<mbui::SetModule>(mbui::kSetResourceModule);
    ASSERT_NE(set, nullptr);
    HMODULE resources = LoadLibraryA("mbres.dll");
    ASSERT_NE(resources, nullptr);
    set(resources);
    EXPECT_EQ(get(), resources);
    set(nullptr);
    // Null is stored like any other value, so the library no longer holds the handle when the
    // module is freed below.
    EXPECT_EQ(get(), nullptr);
    const std::vector<mbui::Call> calls = Calls();
    // Two calls to set and two to get leave two records: the named getter is not logged.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].ordinal, 41);
    EXPECT_EQ(calls[0].args[0], reinterpret_cast<uintptr_t>(resources));
    FreeLibrary(resources);
}

// A list of two 2 x 2 images: image i is colour + i, its top-left pixel magenta (transparent).
HIMAGELIST UiTwoImageList(COLORREF colour) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 4;
    // A negative height makes the bitmap top-down, so px[y * 4 + x] with y = 0 is the top row.
    info.bmiHeader.biHeight = -2;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* px = static_cast<uint32_t*>(bits);
    // COLORREF keeps red in the low byte, while a 32-bit DIB pixel keeps blue there, so red and
    // blue trade places: RGB(10, 0, 0) is 0x00000A as a COLORREF and 0x0A0000 as a pixel.
    const uint32_t rgb = (uint32_t{GetRValue(colour)} << 16) | (uint32_t{GetGValue(colour)} << 8) | GetBValue(colour);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            // x / 2 is the image index: columns 0 and 1 add nothing, columns 2 and 3 add one to
            // blue. A blue of 255 would carry into green, so callers pass less.
            px[y * 4 + x] = rgb + uint32_t(x / 2);
        }
    }
    px[0] = 0xFF00FF;
    px[2] = 0xFF00FF;
    HIMAGELIST list = ImageList_Create(2, 2, ILC_COLOR24 | ILC_MASK, 2, 0);
    // The 4-pixel strip is cut into two images of width 2, and magenta pixels become the mask. The
    // list keeps its own copy, so the bitmap can go at once; the caller owns the list.
    ImageList_AddMasked(list, bitmap, RGB(255, 0, 255));
    DeleteObject(bitmap);
    return list;
}

// The colour of image 1 of a list made from colour: one more blue.
COLORREF UiSecondImage(COLORREF c) {
    return RGB(GetRValue(c), GetGValue(c), GetBValue(c) + 1);
}

TEST_F(UiLibrary, ImageButtonDrawsTheListOfItsStateAndIndex) {
    auto construct = Ordinal<mbui::ConstructControl>(mbui::kConstructImageButton);
    auto destroy = Ordinal<mbui::DestroyPart>(mbui::kDestroyImageButton);
    auto attach = Ordinal<mbui::AttachControl>(mbui::kImageButtonAttach);
    auto setLists = Ordinal<mbui::SetImageLists>(mbui::kImageButtonSetImageLists);
    auto hasLists = Ordinal<mbui::HasImageLists>(mbui::kImageButtonHasImageLists);
    ASSERT_TRUE(construct && destroy && attach && setLists && hasLists);

    HWND parent = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 10, 10, 40, 30, nullptr, nullptr, nullptr,
                                  nullptr);
    // The button is 2 x 2 like the images, so client pixel (x, y) is image pixel (x, y).
    HWND button = CreateWindowExA(0, "BUTTON", "b", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 5, 5, 2, 2, parent,
                                  reinterpret_cast<HMENU>(7), nullptr, nullptr);
    ASSERT_NE(button, nullptr);
    mbui::Part part;
    construct(&part);
    ASSERT_TRUE(attach(&part, button));
    EXPECT_FALSE(attach(&part, button));  // once only
    EXPECT_FALSE(hasLists(&part));
    const COLORREF colours[mbui::kImageButtonStates] = {RGB(10, 0, 0), RGB(20, 0, 0), RGB(30, 0, 0), RGB(40, 0, 0)};
    HIMAGELIST lists[mbui::kImageButtonStates] = {};
    HIMAGELIST partial[mbui::kImageButtonStates] = {};
    for (int i = 0; i < mbui::kImageButtonStates; ++i) {
        lists[i] = UiTwoImageList(colours[i]);
        // Shares three handles with lists, so the refused call must leave them intact for the
        // accepted one that follows.
        partial[i] = i == 2 ? nullptr : lists[i];
    }
    EXPECT_FALSE(setLists(&part, partial));  // all four or none
    EXPECT_FALSE(hasLists(&part));
    ASSERT_TRUE(setLists(&part, lists));
    EXPECT_TRUE(hasLists(&part));

    // RDW_UPDATENOW paints before RedrawWindow returns, so GetPixel sees the current state without
    // a message loop.
    const auto shown = [button](int x, int y) {
        RedrawWindow(button, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        HDC dc = GetDC(button);
        const COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(button, dc);
        return c;
    };
    EXPECT_EQ(shown(1, 1), colours[0]);
    EXPECT_NE(shown(0, 0), RGB(255, 0, 255));  // transparent: the parent's background
    // The chosen index outlives the state changes below: the expected colour goes from RGB(10, 0,
    // 0) to RGB(10, 0, 1), then RGB(20, 0, 1) on hover.
    SendMessageA(button, mbui::kImageButtonIndex, 1, 0);
    EXPECT_EQ(shown(1, 1), UiSecondImage(colours[0]));
    // The position is packed with y in the high word and x in the low word, here (1, 1), inside
    // the button.
    SendMessageA(button, WM_MOUSEMOVE, 0, (1 << 16) | 1);
    EXPECT_EQ(shown(1, 1), UiSecondImage(colours[1]));
    // The mouse is still over the button, so this also shows that pressed wins over hover;
    // disabling it next shows that disabled wins over pressed.
    SendMessageA(button, BM_SETSTATE, TRUE, 0);
    EXPECT_EQ(shown(1, 1), UiSecondImage(colours[2]));
    EnableWindow(button, FALSE);
    EXPECT_EQ(shown(1, 1), UiSecondImage(colours[3]));
    EnableWindow(button, TRUE);
    SendMessageA(button, BM_SETSTATE, FALSE, 0);
    SendMessageA(button, WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(shown(1, 1), UiSecondImage(colours[0]));
    // Lit, it shows the hover image without the mouse, and stays enabled.
    SendMessageA(button, mbui::kImageButtonLit, 7, 1);
    EXPECT_EQ(shown(1, 1), UiSecondImage(colours[1]));
    EXPECT_TRUE(IsWindowEnabled(button));
    SendMessageA(button, mbui::kImageButtonLit, 7, 0);
    EXPECT_EQ(shown(1, 1), UiSecondImage(colours[0]));

    const std::vector<mbui::Call> calls = Calls();
    // Looks for the ordinal together with this part's address, whatever the order or number of the
    // calls.
    const auto logged = [&](WORD ordinal) {
        for (const mbui::Call& c : calls) {
            if (c.ordinal == ordinal && c.args[0] == reinterpret_cast<uintptr_t>(&part)) {
                return true;
            }
        }
        return false;
    };
    for (WORD ordinal : {mbui::kConstructImageButton, mbui::kImageButtonAttach, mbui::kImageButtonSetImageLists,
                         mbui::kImageButtonHasImageLists}) {
        EXPECT_TRUE(logged(ordinal)) << ordinal;
    }
    // The window goes first: the button lets go of it, then the part frees its lists.
    DestroyWindow(parent);
    destroy(&part);
    EXPECT_EQ(ImageList_GetImageCount(lists[0]), 0);  // destroyed with the part
}

}  // namespace
